// Conversions between the tool's byte and text forms and the library's.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

// Hex digits of either case, whitespace ignored. FALSE with the character offset of the
// first other character, or of the end for an odd digit count.
bool ParseHexText(const std::string& Text, std::vector<UINT8>* Bytes, size_t* BadOffset, std::string* Why);
std::string HexText(const UINT8* Bytes, size_t Count);
// The same, added to the end of Out: a string kept from line to line keeps its room.
void AppendHexText(std::string* Out, const UINT8* Bytes, size_t Count);

// UTF-8 to UTF-16 and back. FALSE with the byte offset of the first bad sequence.
bool Utf8ToUtf16(const std::string& Text, std::u16string* Wide, size_t* BadOffset);
std::string Utf16ToUtf8(const CHAR16* Text);
// The UTF-16 units of the text and its terminator, little-endian.
std::vector<UINT8> Utf16Bytes(const std::u16string& Text);
// The code point of the UTF-8 sequence at Bytes[Index] and its byte count; 0 for a bad
// sequence (overlong, a surrogate, past U+10FFFF, cut short).
size_t DecodeUtf8(const std::string& Bytes, size_t Index, UINT32* Point);
void AppendUtf8(std::string* Out, UINT32 Point);
// The code point of the UTF-16 units at Text[Index] (Index < Size) and their count: 2 for a
// surrogate pair, else 1 with the unit itself, a surrogate without its partner as well.
size_t DecodeUtf16(const char16_t* Text, size_t Size, size_t Index, UINT32* Point);

// "0x%08X" of a 32-bit value.
std::string Hex32(UINT32 Value);

// Names of attribute bits, for texts like "0x00000007 (non-volatile, boot service, runtime)".
struct BIT_NAME {
  UINT32 Bit;
  const char* Name;
};
// Adds Name to a ", "-separated list.
void AddName(std::string* Names, const std::string& Name);
// Adds the name of every set bit of Value that has a row, in row order; returns the set
// bits that have none.
UINT32 AddBitNames(std::string* Names, UINT32 Value, const BIT_NAME* Rows, size_t RowCount);
