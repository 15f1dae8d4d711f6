#include "host/devpath-tool/ToolText.h"

#include <cstdio>

#include "host/devpath-tool/Lanes.h"

namespace {

struct HEX_VALUES {
  signed char Of[256];
};

constexpr HEX_VALUES MakeHexValues() {
  HEX_VALUES Values = {};
  for (int Character = 0; Character < 256; ++Character) {
    int Value = -1;
    if (Character >= '0' && Character <= '9') Value = Character - '0';
    if (Character >= 'a' && Character <= 'f') Value = Character - 'a' + 10;
    if (Character >= 'A' && Character <= 'F') Value = Character - 'A' + 10;
    Values.Of[Character] = (signed char)Value;
  }
  return Values;
}

constexpr HEX_VALUES kHexValues = MakeHexValues();

// One table read a character: long hexadecimal lines are the tool's bulk input.
int HexValue(char Character) { return kHexValues.Of[(unsigned char)Character]; }

bool IsSpace(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r' || Character == '\v' ||
         Character == '\f';
}

// Sixteen digits at Text as eight bytes at Out, all at once; FALSE when one of them is no
// digit. A digit's value is its low four bits, and 9 more for a letter of either case.
bool SixteenDigits(const char* Text, UINT8* Out) {
  BYTE_LANES Characters;
  std::memcpy(&Characters, Text, sizeof Characters);
  BYTE_LANES Digit = (BYTE_LANES)((Characters - '0') < 10);
  BYTE_LANES Letter = (BYTE_LANES)(((Characters | 0x20) - 'a') < 6);
  if (AnyLaneSet(~(Digit | Letter))) return false;
  // Two digits are one 16-bit lane, the first in its low byte.
  UNIT_LANES Pairs = (UNIT_LANES)((Characters & 0xF) + (Letter & 9));
  HALF_BYTE_LANES Bytes = __builtin_convertvector((Pairs << 4) | (Pairs >> 8), HALF_BYTE_LANES);
  std::memcpy(Out, &Bytes, sizeof Bytes);
  return true;
}

// Bytes of the leading run of digit pairs, the whole of a line the tool wrote itself:
// each pair is one byte, with no blank or odd digit to track.
size_t DigitPairs(const std::string& Text, UINT8* Out) {
  size_t Count = 0;
  while (2 * Count + 16 <= Text.size() && SixteenDigits(&Text[2 * Count], Out + Count)) Count += 8;
  for (size_t Index = 2 * Count; Index + 1 < Text.size(); Index += 2) {
    int High = HexValue(Text[Index]);
    int Low = HexValue(Text[Index + 1]);
    if ((High | Low) < 0) break;
    Out[Count++] = (UINT8)(High * 16 + Low);
  }
  return Count;
}

// Eight ASCII bytes at Text as their units at Out, all at once; FALSE when one of them is
// not ASCII.
bool EightAscii(const char* Text, char16_t* Out) {
  UINT64 Bytes;
  std::memcpy(&Bytes, Text, sizeof Bytes);
  if ((Bytes & 0x8080808080808080ull) != 0) return false;
  HALF_BYTE_LANES Characters;
  std::memcpy(&Characters, Text, sizeof Characters);
  UNIT_LANES Units = __builtin_convertvector(Characters, UNIT_LANES);
  std::memcpy(Out, &Units, sizeof Units);
  return true;
}

}  // namespace

bool ParseHexText(const std::string& Text, std::vector<UINT8>* Bytes, size_t* BadOffset, std::string* Why) {
  // Sized for the most bytes the digits can make: with no blanks among them, exactly.
  std::vector<UINT8> Out(Text.size() / 2);
  size_t Count = DigitPairs(Text, Out.data());
  int High = -1;
  size_t HighOffset = 0;
  for (size_t Index = 2 * Count; Index < Text.size(); ++Index) {
    int Value = HexValue(Text[Index]);
    if (Value < 0 && IsSpace(Text[Index])) continue;
    if (Value < 0) {
      *BadOffset = Index;
      *Why = "not a hexadecimal digit";
      return false;
    }
    if (High < 0) {
      High = Value;
      HighOffset = Index;
    } else {
      Out[Count++] = (UINT8)(High * 16 + Value);
      High = -1;
    }
  }
  if (High >= 0) {
    *BadOffset = HighOffset;
    *Why = "unpaired hexadecimal digit (odd digit count)";
    return false;
  }
  Out.resize(Count);
  *Bytes = std::move(Out);
  return true;
}

namespace {

// The two digits of every byte value, one table read a byte.
struct HEX_PAIRS {
  char Of[256][2];
};

constexpr HEX_PAIRS MakeHexPairs() {
  HEX_PAIRS Pairs = {};
  const char kDigits[] = "0123456789ABCDEF";
  for (int Byte = 0; Byte < 256; ++Byte) {
    Pairs.Of[Byte][0] = kDigits[Byte >> 4];
    Pairs.Of[Byte][1] = kDigits[Byte & 15];
  }
  return Pairs;
}

constexpr HEX_PAIRS kHexPairs = MakeHexPairs();

// Eight bytes at Bytes as their sixteen digits at Out, all at once: each byte is one 16-bit
// lane that holds its high digit's value in its low byte, then each value its digit.
void EightBytesHex(const UINT8* Bytes, char* Out) {
  HALF_BYTE_LANES Values;
  std::memcpy(&Values, Bytes, sizeof Values);
  UNIT_LANES Units = __builtin_convertvector(Values, UNIT_LANES);
  BYTE_LANES Nibbles = (BYTE_LANES)((Units >> 4) | ((Units & 15) << 8));
  BYTE_LANES Digits = Nibbles + '0' + ((BYTE_LANES)(Nibbles > 9) & 7);
  std::memcpy(Out, &Digits, sizeof Digits);
}

}  // namespace

void AppendHexText(std::string* Out, const UINT8* Bytes, size_t Count) {
  size_t At = Out->size();
  Out->resize(At + 2 * Count);
  char* Digits = &(*Out)[At];
  size_t Index = 0;
  for (; Index + 8 <= Count; Index += 8) EightBytesHex(Bytes + Index, Digits + 2 * Index);
  // Fewer than eight left: the last eight again, where there are eight, as each byte's
  // digits land where they stand.
  if (Index < Count && Count >= 8) {
    EightBytesHex(Bytes + Count - 8, Digits + 2 * (Count - 8));
    Index = Count;
  }
  for (; Index < Count; ++Index) std::memcpy(Digits + 2 * Index, kHexPairs.Of[Bytes[Index]], 2);
}

std::string HexText(const UINT8* Bytes, size_t Count) {
  std::string Text;
  AppendHexText(&Text, Bytes, Count);
  return Text;
}

size_t DecodeUtf8(const std::string& Bytes, size_t Index, UINT32* Point) {
  unsigned char Lead = (unsigned char)Bytes[Index];
  size_t Extra;
  if (Lead < 0x80) {
    Extra = 0;
  } else if (Lead >= 0xC2 && Lead < 0xE0) {
    Extra = 1;
  } else if (Lead >= 0xE0 && Lead < 0xF0) {
    Extra = 2;
  } else if (Lead >= 0xF0 && Lead < 0xF5) {
    Extra = 3;
  } else {
    return 0;
  }
  if (Bytes.size() - Index <= Extra) return 0;
  static const UINT32 kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
  UINT32 Value = Lead & kLeadBits[Extra];
  for (size_t Step = 1; Step <= Extra; ++Step) {
    unsigned char Next = (unsigned char)Bytes[Index + Step];
    if ((Next & 0xC0) != 0x80) return 0;
    Value = (Value << 6) | (Next & 0x3F);
  }
  // Overlong forms, surrogates and points past U+10FFFF are not text.
  static const UINT32 kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (Value < kSmallest[Extra] || (Value >= 0xD800 && Value < 0xE000) || Value > 0x10FFFF) return 0;
  *Point = Value;
  return Extra + 1;
}

void AppendUtf8(std::string* Out, UINT32 Point) {
  if (Point < 0x80) {
    *Out += (char)Point;
  } else if (Point < 0x800) {
    *Out += (char)(0xC0 | (Point >> 6));
    *Out += (char)(0x80 | (Point & 0x3F));
  } else if (Point < 0x10000) {
    *Out += (char)(0xE0 | (Point >> 12));
    *Out += (char)(0x80 | ((Point >> 6) & 0x3F));
    *Out += (char)(0x80 | (Point & 0x3F));
  } else {
    *Out += (char)(0xF0 | (Point >> 18));
    *Out += (char)(0x80 | ((Point >> 12) & 0x3F));
    *Out += (char)(0x80 | ((Point >> 6) & 0x3F));
    *Out += (char)(0x80 | (Point & 0x3F));
  }
}

bool Utf8ToUtf16(const std::string& Text, std::u16string* Wide, size_t* BadOffset) {
  // Never more units than bytes: they go into room for that many, cut to their count.
  std::u16string Out(Text.size(), u'\0');
  size_t Size = Text.size();
  // ASCII, most of any text, is one unit of the same value: eight bytes a step, and the
  // last eight again where fewer are left and every byte before them was ASCII.
  size_t Index = 0;
  while (Index + 8 <= Size && EightAscii(&Text[Index], &Out[Index])) Index += 8;
  if (Index < Size && Index + 8 > Size && Size >= 8 && EightAscii(&Text[Size - 8], &Out[Size - 8])) Index = Size;
  size_t Count = Index;
  while (Index < Size) {
    if (Index + 8 <= Size && EightAscii(&Text[Index], &Out[Count])) {
      Index += 8;
      Count += 8;
      continue;
    }
    UINT32 Point = (unsigned char)Text[Index];
    size_t Length = Point < 0x80 ? 1 : DecodeUtf8(Text, Index, &Point);
    if (Length == 0) {
      *BadOffset = Index;
      return false;
    }
    if (Point >= 0x10000) {
      Point -= 0x10000;
      Out[Count++] = (char16_t)(0xD800 + (Point >> 10));
      Out[Count++] = (char16_t)(0xDC00 + (Point & 0x3FF));
    } else {
      Out[Count++] = (char16_t)Point;
    }
    Index += Length;
  }
  Out.resize(Count);
  *Wide = std::move(Out);
  return true;
}

size_t DecodeUtf16(const char16_t* Text, size_t Size, size_t Index, UINT32* Point) {
  UINT32 Unit = Text[Index];
  bool High = Unit >= 0xD800 && Unit < 0xDC00;
  if (High && Index + 1 < Size && Text[Index + 1] >= 0xDC00 && Text[Index + 1] < 0xE000) {
    *Point = 0x10000 + ((Unit - 0xD800) << 10) + (Text[Index + 1] - 0xDC00);
    return 2;
  }
  *Point = Unit;
  return 1;
}

std::vector<UINT8> Utf16Bytes(const std::u16string& Text) {
  std::vector<UINT8> Bytes;
  for (char16_t Unit : Text + u'\0') {
    Bytes.push_back((UINT8)(Unit & 0xFF));
    Bytes.push_back((UINT8)(Unit >> 8));
  }
  return Bytes;
}

// A lone surrogate (a node may hold any 16-bit units) is written as U+FFFD.
std::string Utf16ToUtf8(const CHAR16* Text) {
  size_t Size = 0;
  while (Text[Size] != 0) ++Size;
  std::string Out;
  for (size_t Index = 0; Index < Size;) {
    UINT32 Point = 0;
    Index += DecodeUtf16(Text, Size, Index, &Point);
    AppendUtf8(&Out, Point >= 0xD800 && Point < 0xE000 ? 0xFFFD : Point);
  }
  return Out;
}

std::string Hex32(UINT32 Value) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "0x%08X", Value);
  return Text;
}

void AddName(std::string* Names, const std::string& Name) {
  if (!Names->empty()) *Names += ", ";
  *Names += Name;
}

UINT32 AddBitNames(std::string* Names, UINT32 Value, const BIT_NAME* Rows, size_t RowCount) {
  UINT32 Rest = Value;
  for (size_t Index = 0; Index < RowCount; ++Index) {
    if ((Value & Rows[Index].Bit) == 0) continue;
    AddName(Names, Rows[Index].Name);
    Rest &= ~Rows[Index].Bit;
  }
  return Rest;
}
