#include "host/devpath-tool/ToolText.h"

#include <cstdio>

namespace {

int HexValue(char Character) {
  if (Character >= '0' && Character <= '9') return Character - '0';
  if (Character >= 'a' && Character <= 'f') return Character - 'a' + 10;
  if (Character >= 'A' && Character <= 'F') return Character - 'A' + 10;
  return -1;
}

bool IsSpace(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r' || Character == '\v' ||
         Character == '\f';
}

// Continuation bytes 10xxxxxx after a lead byte.
bool Continuations(const std::string& Text, size_t At, size_t Count) {
  if (Text.size() - At < Count) return false;
  for (size_t Index = 0; Index < Count; ++Index) {
    if (((unsigned char)Text[At + Index] & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

bool ParseHexText(const std::string& Text, std::vector<UINT8>* Bytes, size_t* BadOffset, std::string* Why) {
  std::vector<UINT8> Out;
  int High = -1;
  size_t HighOffset = 0;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    if (IsSpace(Text[Index])) continue;
    int Value = HexValue(Text[Index]);
    if (Value < 0) {
      *BadOffset = Index;
      *Why = "not a hexadecimal digit";
      return false;
    }
    if (High < 0) {
      High = Value;
      HighOffset = Index;
    } else {
      Out.push_back((UINT8)(High * 16 + Value));
      High = -1;
    }
  }
  if (High >= 0) {
    *BadOffset = HighOffset;
    *Why = "unpaired hexadecimal digit (odd digit count)";
    return false;
  }
  *Bytes = Out;
  return true;
}

std::string HexText(const UINT8* Bytes, size_t Count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Text;
  Text.reserve(2 * Count);
  for (size_t Index = 0; Index < Count; ++Index) {
    Text += kDigits[Bytes[Index] >> 4];
    Text += kDigits[Bytes[Index] & 15];
  }
  return Text;
}

bool Utf8ToUtf16(const std::string& Text, std::u16string* Wide, size_t* BadOffset) {
  std::u16string Out;
  for (size_t Index = 0; Index < Text.size();) {
    unsigned char Lead = (unsigned char)Text[Index];
    size_t Extra;
    unsigned Point;
    if (Lead < 0x80) {
      Extra = 0;
      Point = Lead;
    } else if (Lead >= 0xC2 && Lead < 0xE0) {
      Extra = 1;
      Point = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead < 0xF0) {
      Extra = 2;
      Point = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead < 0xF5) {
      Extra = 3;
      Point = Lead & 0x07;
    } else {
      *BadOffset = Index;
      return false;
    }
    if (!Continuations(Text, Index + 1, Extra)) {
      *BadOffset = Index;
      return false;
    }
    for (size_t Step = 1; Step <= Extra; ++Step) Point = (Point << 6) | ((unsigned char)Text[Index + Step] & 0x3F);
    // Overlong forms, surrogates and points past U+10FFFF are not text.
    static const unsigned kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (Point < kSmallest[Extra] || (Point >= 0xD800 && Point < 0xE000) || Point > 0x10FFFF) {
      *BadOffset = Index;
      return false;
    }
    if (Point >= 0x10000) {
      Point -= 0x10000;
      Out += (char16_t)(0xD800 + (Point >> 10));
      Out += (char16_t)(0xDC00 + (Point & 0x3FF));
    } else {
      Out += (char16_t)Point;
    }
    Index += 1 + Extra;
  }
  *Wide = Out;
  return true;
}

// A lone surrogate (a node may hold any 16-bit units) is written as U+FFFD.
std::string Utf16ToUtf8(const CHAR16* Text) {
  std::string Out;
  for (const CHAR16* Unit = Text; *Unit != 0; ++Unit) {
    unsigned Point = *Unit;
    if (Point >= 0xD800 && Point < 0xDC00 && Unit[1] >= 0xDC00 && Unit[1] < 0xE000) {
      Point = 0x10000 + ((Point - 0xD800) << 10) + (Unit[1] - 0xDC00);
      ++Unit;
    } else if (Point >= 0xD800 && Point < 0xE000) {
      Point = 0xFFFD;
    }
    if (Point < 0x80) {
      Out += (char)Point;
    } else if (Point < 0x800) {
      Out += (char)(0xC0 | (Point >> 6));
      Out += (char)(0x80 | (Point & 0x3F));
    } else if (Point < 0x10000) {
      Out += (char)(0xE0 | (Point >> 12));
      Out += (char)(0x80 | ((Point >> 6) & 0x3F));
      Out += (char)(0x80 | (Point & 0x3F));
    } else {
      Out += (char)(0xF0 | (Point >> 18));
      Out += (char)(0x80 | ((Point >> 12) & 0x3F));
      Out += (char)(0x80 | ((Point >> 6) & 0x3F));
      Out += (char)(0x80 | (Point & 0x3F));
    }
  }
  return Out;
}

std::string ReadStandardInput() {
  std::string Text;
  char Chunk[4096];
  size_t Got;
  while ((Got = std::fread(Chunk, 1, sizeof(Chunk), stdin)) > 0) Text.append(Chunk, Got);
  return Text;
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
