// Helpers for converter tests: run one node through its NodeToTextTable row, or one
// keyword's parameter text through its TextToNodeTable row, and compare whole results.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/DevicePath.h"
#include "support/Memory.h"
#include "tests/common/HostPoolFixture.h"

namespace nodetest {

// "01 01 06 00" or "01010600" -> bytes; blanks are ignored.
inline std::vector<UINT8> Hex(const char* Text) {
  std::vector<UINT8> Bytes;
  int High = -1;
  for (const char* P = Text; *P != 0; ++P) {
    int Value;
    if (*P >= '0' && *P <= '9') Value = *P - '0';
    else if (*P >= 'a' && *P <= 'f') Value = *P - 'a' + 10;
    else if (*P >= 'A' && *P <= 'F') Value = *P - 'A' + 10;
    else continue;
    if (High < 0) {
      High = Value;
    } else {
      Bytes.push_back((UINT8)(High * 16 + Value));
      High = -1;
    }
  }
  return Bytes;
}

inline std::string HexOf(const std::vector<UINT8>& Bytes) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Text;
  for (UINT8 Byte : Bytes) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

inline std::string Narrow(const CHAR16* Text) {
  std::string Out;
  for (; Text != NULL && *Text != 0; ++Text) Out += (char)*Text;
  return Out;
}

inline std::u16string Widen(const std::string& Text) { return std::u16string(Text.begin(), Text.end()); }

inline const NODE_TO_TEXT_ROW* FindRow(UINT8 Type, UINT8 SubType) {
  for (const NODE_TO_TEXT_ROW* Row = NodeToTextTable; Row->Converter != NULL; ++Row) {
    if (Row->Type == Type && Row->SubType == SubType) return Row;
  }
  return NULL;
}

inline TEXT_TO_NODE_CONVERTER FindKeyword(const std::string& Keyword) {
  for (const TEXT_TO_NODE_ROW* Row = TextToNodeTable; Row->Keyword != NULL; ++Row) {
    if (Narrow(Row->Keyword) == Keyword) return Row->Converter;
  }
  return NULL;
}

// The text the node's table row appends to a fresh buffer, as ASCII; "<no row>" for a node
// without a row and "<spent>" when the buffer ended spent. The node bytes are copied into
// an exactly sized heap block, so the sanitizer build catches any read past Length.
inline std::string ToText(const std::vector<UINT8>& NodeBytes, bool DisplayOnly = false,
                          bool AllowShortcuts = false) {
  const NODE_TO_TEXT_ROW* Row = FindRow(NodeBytes.at(0), NodeBytes.at(1));
  if (Row == NULL) return "<no row>";
  std::vector<UINT8> Exact(NodeBytes);
  Exact.shrink_to_fit();
  TEXT_BUFFER Buffer = {};
  Row->Converter(&Buffer, (const EFI_DEVICE_PATH_PROTOCOL*)Exact.data(), DisplayOnly, AllowShortcuts);
  if (TextBufferSpent(&Buffer)) return "<spent>";
  std::string Text = Narrow(Buffer.Text);
  if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
  return Text;
}

// The same text whatever DisplayOnly and AllowShortcuts say.
inline void ExpectTextUnderEveryFlag(const std::vector<UINT8>& NodeBytes, const std::string& Text) {
  for (int Flags = 0; Flags < 4; ++Flags) {
    SCOPED_TRACE(Flags);
    EXPECT_EQ(ToText(NodeBytes, (Flags & 1) != 0, (Flags & 2) != 0), Text);
  }
}

// The node bytes (Length of them) that the keyword's converter builds from the parameter
// text, which it receives as a writable copy; empty when the converter returns NULL.
inline std::vector<UINT8> FromText(const std::string& Keyword, const std::string& Parameters) {
  TEXT_TO_NODE_CONVERTER Converter = FindKeyword(Keyword);
  EXPECT_NE(Converter, nullptr) << "no keyword " << Keyword;
  if (Converter == NULL) return {};
  std::u16string Writable = Widen(Parameters);
  EFI_DEVICE_PATH_PROTOCOL* Node = Converter(&Writable[0]);
  if (Node == NULL) return {};
  const UINT8* Bytes = (const UINT8*)Node;
  std::vector<UINT8> Result(Bytes, Bytes + Node->Length);
  FreeBuffer(Node);
  return Result;
}

}  // namespace nodetest
