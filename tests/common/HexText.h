// Bytes written as hexadecimal and back, little-endian fields and GUIDs as bytes, and the
// narrow and wide texts the tests compare: the one hex formatter of the test programs.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

namespace testkit {

// "01 01 06 00" or "01010600" -> bytes; blanks (and anything not a digit) are ignored.
inline std::vector<UINT8> Hex(const std::string& Text) {
  std::vector<UINT8> Bytes;
  int High = -1;
  for (char Character : Text) {
    int Value;
    if (Character >= '0' && Character <= '9') Value = Character - '0';
    else if (Character >= 'a' && Character <= 'f') Value = Character - 'a' + 10;
    else if (Character >= 'A' && Character <= 'F') Value = Character - 'A' + 10;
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

// Two upper-case digits a byte, nothing between.
inline std::string HexOf(const std::vector<UINT8>& Bytes) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Text;
  for (UINT8 Byte : Bytes) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

// Upper-case digits without leading zeros, as the library writes a number after "0x".
inline std::string HexNumber(UINT64 Value) {
  std::string Text;
  do {
    Text.insert(Text.begin(), "0123456789ABCDEF"[Value & 15]);
    Value >>= 4;
  } while (Value != 0);
  return Text;
}

// Appends the Width low bytes of Value, least significant first, as node and load option
// fields hold them.
inline void PutLittleEndian(std::vector<UINT8>* Bytes, UINT64 Value, unsigned Width) {
  for (unsigned Index = 0; Index < Width; ++Index) Bytes->push_back((UINT8)(Value >> (8 * Index)));
}

// The EFI_GUID bytes of a GUID written 8-4-4-4-12: the first three fields little-endian,
// then eight bytes in text order.
inline std::vector<UINT8> GuidBytes(const std::string& Text) {
  std::vector<UINT8> Digits = Hex(Text);
  std::vector<UINT8> Bytes = {Digits.at(3), Digits[2], Digits[1], Digits[0], Digits[5], Digits[4], Digits[7], Digits[6]};
  Bytes.insert(Bytes.end(), Digits.begin() + 8, Digits.end());
  return Bytes;
}

inline std::string Narrow(const CHAR16* Text) {
  std::string Out;
  for (; Text != NULL && *Text != 0; ++Text) Out += (char)*Text;
  return Out;
}

// Each byte as one character, so bytes above 0x7F stay below 0x100.
inline std::u16string Widen(const std::string& Text) {
  std::u16string Wide;
  for (char Character : Text) Wide.push_back((UINT8)Character);
  return Wide;
}

}  // namespace testkit
