// Converter tests on every backend: one node through its NodeToTextTable row, or one
// keyword's parameter text through its TextToNodeTable row, in the backend's own tables and
// pool, compared as whole results.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/Tables.h"
#include "tests/common/LibraryFixture.h"

class NodeTest : public LibraryTest {
 protected:
  const NODE_TO_TEXT_ROW* FindRow(UINT8 Type, UINT8 SubType) {
    for (const NODE_TO_TEXT_ROW* Row = Library->NodeToTextTable; Row->Converter != NULL; ++Row) {
      if (Row->Type == Type && Row->SubType == SubType) return Row;
    }
    return NULL;
  }

  TEXT_TO_NODE_CONVERTER FindKeyword(const std::string& Keyword) {
    for (const TEXT_TO_NODE_ROW* Row = Library->TextToNodeTable; Row->Keyword != NULL; ++Row) {
      if (testkit::Narrow(Row->Keyword) == Keyword) return Row->Converter;
    }
    return NULL;
  }

  // Runs the node's row converter into Buffer; FALSE for a node without a row. The node bytes
  // are copied into an exactly sized heap block, so the sanitizer build catches any read past
  // Length.
  bool Convert(TEXT_BUFFER* Buffer, const std::vector<UINT8>& NodeBytes, bool DisplayOnly = false,
               bool AllowShortcuts = false) {
    const NODE_TO_TEXT_ROW* Row = FindRow(NodeBytes.at(0), NodeBytes.at(1));
    if (Row == NULL) return false;
    std::vector<UINT8> Exact(NodeBytes);
    Exact.shrink_to_fit();
    Row->Converter(Buffer, (const EFI_DEVICE_PATH_PROTOCOL*)Exact.data(), DisplayOnly, AllowShortcuts);
    return true;
  }

  // The buffer's text, "<spent>" for a spent buffer; the text goes back to its pool and the
  // buffer is fresh again.
  std::string TakeBuffer(TEXT_BUFFER* Buffer) {
    std::string Text = TextBufferSpent(Buffer) ? "<spent>" : testkit::Narrow(Buffer->Text);
    if (Buffer->Text != NULL) Library->FreeResult(Buffer->Text);
    *Buffer = {};
    return Text;
  }

  // The text the node's row appends to a fresh buffer; "<no row>" for a node without a row
  // and "<spent>" when the buffer ended spent.
  std::string ToText(const std::vector<UINT8>& NodeBytes, bool DisplayOnly = false, bool AllowShortcuts = false) {
    TEXT_BUFFER Buffer = {};
    if (!Convert(&Buffer, NodeBytes, DisplayOnly, AllowShortcuts)) return "<no row>";
    return TakeBuffer(&Buffer);
  }

  // The same text whatever DisplayOnly and AllowShortcuts say.
  void ExpectTextUnderEveryFlag(const std::vector<UINT8>& NodeBytes, const std::string& Text) {
    for (int Flags = 0; Flags < 4; ++Flags) {
      SCOPED_TRACE(Flags);
      EXPECT_EQ(ToText(NodeBytes, (Flags & 1) != 0, (Flags & 2) != 0), Text);
    }
  }

  // The node bytes (Length of them) that the keyword's converter builds from the parameter
  // text, which it receives as a writable copy in an exactly sized heap block (so the
  // sanitizer build sees any read past its terminator); empty when the converter returns NULL.
  std::vector<UINT8> FromText(const std::string& Keyword, const std::u16string& Parameters) {
    TEXT_TO_NODE_CONVERTER Converter = FindKeyword(Keyword);
    EXPECT_NE(Converter, nullptr) << "no keyword " << Keyword;
    if (Converter == NULL) return {};
    std::vector<CHAR16> Writable(Parameters.begin(), Parameters.end());
    Writable.push_back(0);
    Writable.shrink_to_fit();
    EFI_DEVICE_PATH_PROTOCOL* Node = Converter(Writable.data());
    if (Node == NULL) return {};
    const UINT8* Bytes = (const UINT8*)Node;
    std::vector<UINT8> Result(Bytes, Bytes + Node->Length);
    Library->FreeResult(Node);
    return Result;
  }
  std::vector<UINT8> FromText(const std::string& Keyword, const std::string& Parameters) {
    return FromText(Keyword, testkit::Widen(Parameters));
  }

  // The node that "Keyword(parameters)" stands for, through the keyword's row.
  std::vector<UINT8> NodeFromText(const std::string& Text) {
    size_t Open = Text.find('(');
    if (Open == std::string::npos || Text.back() != ')') {
      ADD_FAILURE() << "not Keyword(parameters): " << Text;
      return {};
    }
    return FromText(Text.substr(0, Open), Text.substr(Open + 1, Text.size() - Open - 2));
  }

  // Every allocation that building the node of "Keyword(parameters)" makes, failed in turn:
  // no node and no leak, until the node comes out whole.
  void ExpectEveryAllocationFailureFromText(const std::string& Text) {
    SCOPED_TRACE(Text);
    const std::string Node = testkit::HexOf(NodeFromText(Text));
    ASSERT_NE(Node, "");
    ExpectEveryAllocationFailure([&] { return testkit::HexOf(NodeFromText(Text)); }, Node, "");
  }

  // Every allocation that writing the node's text makes, failed in turn: a spent buffer and no
  // leak, until Text comes out whole. Returns how many allocations the text takes.
  UINTN ExpectEveryAllocationFailureToText(const std::vector<UINT8>& Node, const std::string& Text,
                                           bool DisplayOnly = false, bool AllowShortcuts = false) {
    return ExpectEveryAllocationFailure([&] { return ToText(Node, DisplayOnly, AllowShortcuts); }, Text, "<spent>");
  }

  // "Keyword(parameters)" built into a node and written back as text; "<null>" when no node.
  std::string ReadBack(const std::string& Text, bool DisplayOnly = false, bool AllowShortcuts = false) {
    std::vector<UINT8> Node = NodeFromText(Text);
    if (Node.empty()) return "<null>";
    return ToText(Node, DisplayOnly, AllowShortcuts);
  }
};

namespace testkit {

// The generic form of a node of types 0x01 to 0x05, written independently of the library:
// Name(0xSUBTYPE) or Name(0xSUBTYPE,DATA).
inline std::string GenericText(const char* Name, const std::vector<UINT8>& Node) {
  std::string Text = std::string(Name) + "(0x" + HexNumber(Node.at(1));
  if (Node.size() > 4) Text += "," + HexOf(std::vector<UINT8>(Node.begin() + 4, Node.end()));
  return Text + ")";
}

}  // namespace testkit
