#include "host/devpath-tool/SafeText.h"

#include <cstdio>

#include "host/devpath-tool/Lanes.h"
#include "host/devpath-tool/ToolText.h"

namespace {

struct POINT_RANGE {
  UINT32 First;
  UINT32 Last;
};

// Characters that show nothing, or change how the characters around them show.
constexpr POINT_RANGE kInvisible[] = {
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian selectors and vowel separator
    {0x200B, 0x200F},    // zero-width space, joiners, direction marks
    {0x2028, 0x202E},    // line and paragraph separators, embeddings and overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, isolates, deprecated formats
    {0x3164, 0x3164},    // Hangul filler
    {0xD800, 0xDFFF},    // surrogates (reached only alone)
    {0xFDD0, 0xFDEF},    // noncharacters
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFEFF, 0xFEFF},    // byte order mark, zero-width no-break space
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFFB},    // interlinear annotations
    {0xFFFE, 0xFFFF},    // noncharacters
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical formatting
    {0xE0000, 0xE0FFF},  // tags, variation selectors supplement
};
static_assert(sizeof(kInvisible) / sizeof(kInvisible[0]) == 20, "invisible ranges");

void AppendVisible(std::string* Out, UINT32 Point) {
  if (!IsUnsafeCodePoint(Point)) {
    AppendUtf8(Out, Point);
    return;
  }
  char Escape[16];
  const char* Form = Point < 0xA0 ? "\\x%02X" : Point < 0x10000 ? "\\u%04X" : "\\U%08X";
  std::snprintf(Escape, sizeof(Escape), Form, (unsigned)Point);
  *Out += Escape;
}

}  // namespace

bool IsUnsafeCodePoint(UINT32 Point) {
  if (Point < 0x20 || (Point >= 0x7F && Point < 0xA0)) return true;
  for (const POINT_RANGE& Range : kInvisible) {
    if (Point >= Range.First && Point <= Range.Last) return true;
  }
  return false;
}

namespace {

bool IsPrintableAscii(UINT32 Point) { return Point >= 0x20 && Point < 0x7F; }

// Eight units at Text, when all of them are printable ASCII, as their characters at Out.
bool EightPrintable(const char16_t* Text, char* Out) {
  UNIT_LANES Units;
  std::memcpy(&Units, Text, sizeof Units);
  if (AnyLaneSet((BYTE_LANES)((Units - 0x20) >= 0x5F))) return false;
  HALF_BYTE_LANES Characters = __builtin_convertvector(Units, HALF_BYTE_LANES);
  std::memcpy(Out, &Characters, sizeof Characters);
  return true;
}

// Printable ASCII, most of any path text, always shows as itself: the run of it from
// Index is copied eight units a step, into room for the whole rest, then cut to what it took.
size_t AppendPrintableRun(std::string* Out, const char16_t* Text, size_t Size, size_t Index) {
  size_t At = Out->size();
  Out->resize(At + (Size - Index));
  char* Write = &(*Out)[At];
  size_t End = Index;
  for (; End + 8 <= Size && EightPrintable(Text + End, Write); End += 8) Write += 8;
  for (; End < Size && IsPrintableAscii(Text[End]); ++End) *Write++ = (char)Text[End];
  Out->resize(At + (End - Index));
  return End - Index;
}

void AppendVisibleCharacters(std::string* Out, const char16_t* Text, size_t Size) {
  Out->reserve(Out->size() + Size);
  for (size_t Index = 0; Index < Size;) {
    Index += AppendPrintableRun(Out, Text, Size, Index);
    if (Index == Size) break;
    UINT32 Point = 0;
    Index += DecodeUtf16(Text, Size, Index, &Point);
    AppendVisible(Out, Point);
  }
}

}  // namespace

std::string VisibleText(const std::u16string& Text) {
  std::string Out;
  AppendVisibleCharacters(&Out, Text.data(), Text.size());
  return Out;
}

void AppendVisibleText(std::string* Out, const CHAR16* Text) {
  // Four units a step, each looked at only when those before it are not the terminator.
  size_t Size = 0;
  while (Text[Size] != 0 && Text[Size + 1] != 0 && Text[Size + 2] != 0 && Text[Size + 3] != 0) Size += 4;
  while (Text[Size] != 0) ++Size;
  AppendVisibleCharacters(Out, (const char16_t*)Text, Size);
}

std::string VisibleText(const CHAR16* Text) {
  std::string Out;
  AppendVisibleText(&Out, Text);
  return Out;
}

std::string VisibleUtf8(const std::string& Bytes) {
  std::string Out;
  Out.reserve(Bytes.size());
  for (size_t Index = 0; Index < Bytes.size();) {
    UINT32 Point = 0;
    size_t Length = DecodeUtf8(Bytes, Index, &Point);
    if (Length == 0) {
      char Escape[8];
      std::snprintf(Escape, sizeof(Escape), "\\x%02X", (unsigned char)Bytes[Index]);
      Out += Escape;
      ++Index;
      continue;
    }
    AppendVisible(&Out, Point);
    Index += Length;
  }
  return Out;
}
