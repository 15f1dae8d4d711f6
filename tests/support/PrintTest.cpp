#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/Print.h"
#include "tests/common/LibraryFixture.h"

namespace {

using testkit::Widen;

constexpr UINT8 kGuard = 0xA5;
constexpr UINTN kAllOnes = ~(UINTN)0;
constexpr UINTN kMaxBuffer = 1000000;
constexpr int kSlotCount = 6;

UINT64 Slot(const void* Pointer) { return (UINT64)(UINTN)Pointer; }

std::u16string LowBytes(std::u16string Text) {
  for (char16_t& Character : Text) Character = (UINT8)Character;
  return Text;
}

// Reads Count output characters of BytesPerChar bytes each, low byte first.
std::u16string Decode(const UINT8* Bytes, UINTN Count, UINTN BytesPerChar) {
  std::u16string Text;
  for (UINTN Index = 0; Index < Count; ++Index, Bytes += BytesPerChar)
    Text.push_back(BytesPerChar == 2 ? (char16_t)(Bytes[0] | Bytes[1] << 8) : Bytes[0]);
  return Text;
}

bool AllGuard(const UINT8* Bytes, UINTN Count) {
  return std::all_of(Bytes, Bytes + Count, [](UINT8 Byte) { return Byte == kGuard; });
}

struct Mode {
  const char* Name;
  UINTN Flags;
};
const Mode kModes[] = {
    {"ascii format, ascii output", 0},
    {"ascii format, wide output", FORMAT_WIDE_OUTPUT},
    {"wide format, ascii output", FORMAT_WIDE_FORMAT},
    {"wide format, wide output", FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT},
};

struct Case {
  int line;
  const char* Format;
  UINT64 Args[kSlotCount];
  const char* Expected;
};

// The print engine of each backend. Every call goes through the variadic EFIAPI entry with
// six 64-bit slots; a format uses the leading ones and leaves the rest unread.
class FormatTest : public LibraryTest {
 protected:
  UINTN Call(void* Buffer, UINTN Size, UINTN Flags, const void* Format, const UINT64* Args) {
    return Library->FormatWithFlags(Buffer, Size, Flags, Format, Args[0], Args[1], Args[2], Args[3], Args[4],
                                    Args[5]);
  }

  // Measures, then prints into buffers of one character, one too few, the exact size and more
  // than enough; checks the text, the result, the terminator and the untouched bytes after it.
  void ExpectFormat(const void* Format, UINTN Flags, const UINT64* Args, const std::u16string& Wanted) {
    UINTN BytesPerChar = (Flags & FORMAT_WIDE_OUTPUT) ? 2 : 1;
    std::u16string Expected = BytesPerChar == 2 ? Wanted : LowBytes(Wanted);
    UINTN Length = Expected.size();
    EXPECT_EQ(Call(NULL, 0, Flags | FORMAT_MEASURE_ONLY, Format, Args), Length) << "measured";
    std::vector<UINTN> Sizes = {1, Length + 1, Length + 9};
    if (Length > 1) Sizes.push_back(Length);
    for (UINTN Size : Sizes) {
      SCOPED_TRACE(testing::Message() << "buffer of " << Size);
      UINTN Fits = std::min(Length, Size - 1);
      std::vector<UINT8> Buffer((Size + 4) * BytesPerChar, kGuard);
      EXPECT_EQ(Call(Buffer.data(), Size, Flags, Format, Args), Fits);
      EXPECT_EQ(Decode(Buffer.data(), Fits, BytesPerChar), Expected.substr(0, Fits));
      EXPECT_EQ(Decode(Buffer.data() + Fits * BytesPerChar, 1, BytesPerChar), std::u16string(1, u'\0'));
      UINTN Tail = (Fits + 1) * BytesPerChar;
      EXPECT_TRUE(AllGuard(Buffer.data() + Tail, Buffer.size() - Tail)) << "written past the terminator";
    }
  }

  // Runs an ASCII-written case with every format and output width.
  void ExpectCases(const Case* Cases, UINTN Count) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      const Case& c = Cases[Index];
      SCOPED_TRACE(c.line);
      std::u16string WideFormat = Widen(c.Format);
      for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        const void* Format = (mode.Flags & FORMAT_WIDE_FORMAT) ? (const void*)WideFormat.c_str() : c.Format;
        ExpectFormat(Format, mode.Flags, c.Args, Widen(c.Expected));
      }
    }
  }

  template <UINTN N>
  void ExpectCases(const Case (&Cases)[N]) {
    ExpectCases(Cases, N);
  }
};

class FormatNumberTest : public FormatTest {};
class FormatStringTest : public FormatTest {};
class FormatRecordTest : public FormatTest {};
class FormatWideTest : public FormatTest {};
class FormatBufferTest : public FormatTest {};
class FormatRefusalTest : public FormatTest {};

TEST_P(FormatNumberTest, DecimalWidthPrecisionAndSigns) {
  const Case kCases[] = {
      {__LINE__, "%d", {0}, "0"},
      {__LINE__, "%d", {42}, "42"},
      {__LINE__, "%d", {(UINT64)-42}, "-42"},
      {__LINE__, "%2d", {12345}, "12345"},
      {__LINE__, "%5d", {42}, "   42"},
      {__LINE__, "%-5d|", {42}, "42   |"},
      {__LINE__, "%05d", {(UINT64)-42}, "-0042"},
      {__LINE__, "%-05d|", {(UINT64)-42}, "-42  |"},
      {__LINE__, "%5.3d", {7}, "  007"},
      {__LINE__, "%05.3d", {7}, "  007"},
      {__LINE__, "%-5.3d|", {7}, "007  |"},
      {__LINE__, "%.3d", {(UINT64)-7}, "-007"},
      {__LINE__, "%0d", {5}, "5"},
      {__LINE__, "%+d", {5}, "+5"},
      {__LINE__, "%+d", {(UINT64)-5}, "-5"},
      {__LINE__, "% d", {5}, " 5"},
      {__LINE__, "%+ d", {5}, "+5"},
      {__LINE__, "%+04d", {1}, "+001"},
      {__LINE__, "% 05d", {(UINT64)-5}, "-0005"},
      {__LINE__, "%+.3d", {5}, "+005"},
      {__LINE__, "%u", {5}, "5"},
      {__LINE__, "%+u", {5}, "5"},
      {__LINE__, "% u", {5}, " 5"},
      {__LINE__, "%+ u", {5}, " 5"},
      {__LINE__, "%.d", {0}, ""},
      {__LINE__, "%.0d", {0}, ""},
      {__LINE__, "%5.0d|", {0}, "     |"},
      {__LINE__, "%+.d", {0}, "+"},
      {__LINE__, "%.0d", {5}, "5"},
      {__LINE__, "%.05d", {5}, "00005"},
      {__LINE__, "%.d|%d", {0, 9}, "|9"},
  };
  ExpectCases(kCases);
}

TEST_P(FormatNumberTest, ThirtyTwoBitFormsUseTheLowHalf) {
  const Case kCases[] = {
      {__LINE__, "%d", {0x80000000}, "-2147483648"},
      {__LINE__, "%d", {0xFFFFFFFF}, "-1"},
      {__LINE__, "%d", {0x100000007}, "7"},
      {__LINE__, "%d", {0x7FFFFFFF}, "2147483647"},
      {__LINE__, "%u", {kAllOnes}, "4294967295"},
      {__LINE__, "%u", {0x100000000}, "0"},
      {__LINE__, "%x", {kAllOnes}, "FFFFFFFF"},
      {__LINE__, "%x", {0x1000000FF}, "FF"},
      {__LINE__, "%ld", {0xFFFFFFFF}, "4294967295"},
      {__LINE__, "%ld", {0x8000000000000000}, "-9223372036854775808"},
      {__LINE__, "%Ld", {(UINT64)-1}, "-1"},
      {__LINE__, "%lu", {kAllOnes}, "18446744073709551615"},
      {__LINE__, "%lx", {kAllOnes}, "FFFFFFFFFFFFFFFF"},
      {__LINE__, "%LX", {0x123456789A}, "123456789A"},
      {__LINE__, "%lld", {(UINT64)-3}, "-3"},
  };
  ExpectCases(kCases);
}

TEST_P(FormatNumberTest, HexadecimalAndPointers) {
  const Case kCases[] = {
      {__LINE__, "%x", {0}, "0"},
      {__LINE__, "%x", {0xabcdef}, "ABCDEF"},
      {__LINE__, "%x", {0x1F}, "1F"},
      {__LINE__, "%5x", {0x1F}, "   1F"},
      {__LINE__, "%05x", {0x1F}, "0001F"},
      {__LINE__, "%.4x", {0x1F}, "001F"},
      {__LINE__, "%.x", {0}, ""},
      {__LINE__, "%+x", {0x1F}, "+1F"},
      {__LINE__, "% x", {0x1F}, " 1F"},
      {__LINE__, "%,x", {0x1234567}, "1234567"},
      {__LINE__, "%,08x", {0x1F}, "0000001F"},
      {__LINE__, "%X", {0x1F}, "1F"},
      {__LINE__, "%8X", {0x1F}, "0000001F"},
      {__LINE__, "%-8X|", {0x1F}, "1F      |"},
      {__LINE__, "%8.3X", {0x1F}, "     01F"},
      {__LINE__, "%08X", {0xDEADBEEF}, "DEADBEEF"},
      {__LINE__, "%016lx", {0x1234}, "0000000000001234"},
      {__LINE__, "%p", {0x1234}, "1234"},
      {__LINE__, "%16p", {0x1234}, "0000000000001234"},
      {__LINE__, "%-16p|", {0x1234}, "1234            |"},
      {__LINE__, "%p", {0xFFFFFFFF00000000}, "FFFFFFFF00000000"},
      {__LINE__, "%+ p", {0x1234}, "1234"},
      {__LINE__, "%,p", {0x1234567}, "1234567"},
      {__LINE__, "Pci(0x%x,0x%x)", {0x1C, 2}, "Pci(0x1C,0x2)"},
  };
  ExpectCases(kCases);
}

TEST_P(FormatNumberTest, GroupingByThrees) {
  const Case kCases[] = {
      {__LINE__, "%,d", {0}, "0"},
      {__LINE__, "%,d", {999}, "999"},
      {__LINE__, "%,d", {1000}, "1,000"},
      {__LINE__, "%,d", {1234567}, "1,234,567"},
      {__LINE__, "%,d", {(UINT64)-1234567}, "-1,234,567"},
      {__LINE__, "%,d", {(UINT64)-100}, "-100"},
      {__LINE__, "%,010d", {1234567}, " 1,234,567"},
      {__LINE__, "%0,10d", {(UINT64)-1234}, "    -1,234"},
      {__LINE__, "%-,8d|", {1234}, "1,234   |"},
      {__LINE__, "%,.6d", {12}, "12"},
      {__LINE__, "%,.0d", {0}, "0"},
      {__LINE__, "%+,d", {1000}, "+1,000"},
      {__LINE__, "%,u", {kAllOnes}, "4,294,967,295"},
      {__LINE__, "%,lu", {kAllOnes}, "18,446,744,073,709,551,615"},
      {__LINE__, "%,ld", {0x8000000000000000}, "-9,223,372,036,854,775,808"},
  };
  ExpectCases(kCases);
}

TEST_P(FormatNumberTest, StarTakesAFullSlot) {
  const Case kCases[] = {
      {__LINE__, "%*d", {5, 42}, "   42"},
      {__LINE__, "%-*d|", {5, 42}, "42   |"},
      {__LINE__, "%0*d", {5, (UINT64)-42}, "-0042"},
      {__LINE__, "%.*d", {4, 7}, "0007"},
      {__LINE__, "%*.*d", {6, 3, 7}, "   007"},
      {__LINE__, "%.*d", {0, 0}, ""},
      {__LINE__, "%*d%d", {3, 1, 2}, "  12"},
      {__LINE__, "%-*.*s|", {6, 2, Slot(u"wide")}, "wi    |"},
  };
  ExpectCases(kCases);
}

TEST_P(FormatStringTest, StringsCharactersAndPlaceholders) {
  const Case kCases[] = {
      {__LINE__, "%a", {Slot("hello")}, "hello"},
      {__LINE__, "%a", {Slot("")}, ""},
      {__LINE__, "%3a|", {Slot("")}, "   |"},
      {__LINE__, "%0a|", {Slot("")}, "|"},
      {__LINE__, "%0s|", {Slot(u"")}, "|"},
      {__LINE__, "%.8a", {Slot("hello")}, "   hello"},
      {__LINE__, "%.2a", {Slot("hello")}, "he"},
      {__LINE__, "%.5a", {Slot("hello")}, "hello"},
      {__LINE__, "%8a", {Slot("hello")}, "   hello"},
      {__LINE__, "%2a", {Slot("hello")}, "hello"},
      {__LINE__, "%-8a|", {Slot("hello")}, "hello   |"},
      {__LINE__, "%10.8a", {Slot("hello")}, "     hello"},
      {__LINE__, "%-10.8a|", {Slot("hello")}, "   hello  |"},
      {__LINE__, "%-10.3a|", {Slot("hello")}, "hel       |"},
      {__LINE__, "%.a|", {Slot("hello")}, "|"},
      {__LINE__, "%5.a|", {Slot("hello")}, "     |"},
      {__LINE__, "%05a", {Slot("ab")}, "   ab"},
      {__LINE__, "%+a", {Slot("ab")}, "ab"},
      {__LINE__, "%.*a", {3, Slot("hello")}, "hel"},
      {__LINE__, "%*a", {7, Slot("hello")}, "  hello"},
      {__LINE__, "%s", {Slot(u"wide")}, "wide"},
      {__LINE__, "%S", {Slot(u"wide")}, "wide"},
      {__LINE__, "%.2s", {Slot(u"wide")}, "wi"},
      {__LINE__, "%.6S", {Slot(u"wide")}, "  wide"},
      {__LINE__, "%-6s|", {Slot(u"wide")}, "wide  |"},
      {__LINE__, "%5.s|", {Slot(u"wide")}, "     |"},
      {__LINE__, "%ls", {Slot(u"wide")}, "wide"},
      {__LINE__, "%a", {0}, "<null string>"},
      {__LINE__, "%s", {0}, "<null string>"},
      {__LINE__, "%S", {0}, "<null string>"},
      {__LINE__, "%.4s", {0}, "<nul"},
      {__LINE__, "%15a", {0}, "  <null string>"},
      {__LINE__, "%a%d", {0, 5}, "<null string>5"},
      {__LINE__, "%s", {Slot(u"a\nb\rc")}, "a\nb\rc"},
      {__LINE__, "%c", {'A'}, "A"},
      {__LINE__, "%c", {0}, " "},
      {__LINE__, "%3c", {'A'}, "  A"},
      {__LINE__, "%-3c|", {'A'}, "A  |"},
      {__LINE__, "%.0c|", {'A'}, "|"},
      {__LINE__, "%.3c", {'A'}, "  A"},
      {__LINE__, "%c%c", {0x123450041, 'B'}, "AB"},
      {__LINE__, "%c", {'\n'}, "\n"},
  };
  ExpectCases(kCases);
}

// Strings are copied several characters at a time: every NUL position against every room.
TEST_P(FormatStringTest, StringsOfEveryLengthAndEveryBuffer) {
  const char kLetters[] = "abcdefghijklm";
  for (UINTN Length = 0; Length + 1 < sizeof kLetters; ++Length) {
    SCOPED_TRACE(testing::Message() << "length " << Length);
    std::string Ascii(kLetters, Length);
    std::u16string Wide = Widen(Ascii.c_str());
    struct StringCase {
      int line;
      const char* Format;
      std::string Expected;
    };
    const StringCase kCases[] = {
        {__LINE__, "%a", Ascii},
        {__LINE__, "<%a>", "<" + Ascii + ">"},
        {__LINE__, "%-10a|", Ascii + std::string(Length < 10 ? 10 - Length : 0, ' ') + "|"},
        {__LINE__, "%10a|", std::string(Length < 10 ? 10 - Length : 0, ' ') + Ascii + "|"},
        {__LINE__, "%.9a|", std::string(Length < 9 ? 9 - Length : 0, ' ') + Ascii.substr(0, 9) + "|"},
    };
    for (const StringCase& c : kCases) {
      SCOPED_TRACE(c.line);
      // The same case with a UTF-16 argument: %s in place of %a.
      std::string WideFormat = c.Format;
      std::replace(WideFormat.begin(), WideFormat.end(), 'a', 's');
      const UINT64 AsciiArgs[kSlotCount] = {Slot(Ascii.c_str())};
      const UINT64 WideArgs[kSlotCount] = {Slot(Wide.c_str())};
      std::u16string WideFormatText = Widen(WideFormat.c_str());
      for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.Name);
        bool WideFormatMode = (mode.Flags & FORMAT_WIDE_FORMAT) != 0;
        std::u16string AsciiFormatText = Widen(c.Format);
        ExpectFormat(WideFormatMode ? (const void*)AsciiFormatText.c_str() : (const void*)c.Format, mode.Flags,
                     AsciiArgs, Widen(c.Expected.c_str()));
        ExpectFormat(WideFormatMode ? (const void*)WideFormatText.c_str() : (const void*)WideFormat.c_str(),
                     mode.Flags, WideArgs, Widen(c.Expected.c_str()));
      }
    }
  }
}

// A string argument is read at most 1000001 characters, the bound of every accepted text.
TEST_P(FormatStringTest, StringArgumentsAreReadToABound) {
  std::string Ascii(kMaxBuffer + 5, 'y');
  std::u16string Wide(kMaxBuffer + 5, u'y');
  const UINT64 AsciiArgs[kSlotCount] = {Slot(Ascii.c_str())};
  const UINT64 WideArgs[kSlotCount] = {Slot(Wide.c_str())};
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%a", AsciiArgs), kMaxBuffer + 1);
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%s", WideArgs), kMaxBuffer + 1);
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%3a!", AsciiArgs), kMaxBuffer + 2);
  // A precision past the bound still pads: 1000001 characters and two blanks.
  const UINT64 PreciseArgs[kSlotCount] = {kMaxBuffer + 3, Slot(Wide.c_str())};
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%.*s", PreciseArgs), kMaxBuffer + 3);
  std::vector<UINT8> Buffer(kMaxBuffer + 1, kGuard);
  EXPECT_EQ(Call(Buffer.data(), kMaxBuffer, 0, "%a", AsciiArgs), kMaxBuffer - 1);
  EXPECT_EQ(Buffer[kMaxBuffer - 2], 'y');
  EXPECT_EQ(Buffer[kMaxBuffer - 1], 0);
  EXPECT_EQ(Buffer[kMaxBuffer], kGuard);
  // With a larger precision the text counts 1000001 characters, so nine blanks go first.
  const UINT64 PaddedArgs[kSlotCount] = {kMaxBuffer + 10, Slot(Wide.c_str())};
  EXPECT_EQ(Call(Buffer.data(), kMaxBuffer, 0, "%.*s", PaddedArgs), kMaxBuffer - 1);
  EXPECT_EQ(std::string((const char*)Buffer.data(), 10), "         y");
}

TEST_P(FormatStringTest, UnknownConversionsAndCutShortDirectives) {
  const Case kCases[] = {
      {__LINE__, "%i", {7}, "i"},
      {__LINE__, "%i%d", {7}, "i7"},
      {__LINE__, "%5i", {}, "    i"},
      {__LINE__, "%-3i|", {}, "i  |"},
      {__LINE__, "%D", {}, "D"},
      {__LINE__, "%%", {}, "%"},
      {__LINE__, "100%%%d", {3}, "100%3"},
      {__LINE__, "%5%", {}, "    %"},
      {__LINE__, "%.0%|", {}, "|"},
      {__LINE__, "%l", {}, ""},
      {__LINE__, "abc%", {}, "abc"},
      {__LINE__, "abc%5", {}, "abc     "},
      {__LINE__, "abc%-5", {}, "abc     "},
      {__LINE__, "abc%05", {}, "abc     "},
      {__LINE__, "abc%5.3", {}, "abc     "},
      {__LINE__, "abc%.3", {}, "abc"},
      {__LINE__, "abc%+ ,-l", {}, "abc"},
      {__LINE__, "%*", {4}, "    "},
      {__LINE__, "%d%", {12}, "12"},
  };
  ExpectCases(kCases);
}

// Every character but NUL, '%', LF and CR stands for itself, including those whose low
// byte is one of them.
TEST_P(FormatStringTest, EveryOtherCharacterPrintsItself) {
  std::string Ascii;
  for (int Character = 1; Character < 256; ++Character)
    if (Character != '%' && Character != '\n' && Character != '\r') Ascii.push_back((char)Character);
  std::u16string Wide;
  for (UINT32 Character = 1; Character < 0x10000; ++Character)
    if (Character != u'%' && Character != u'\n' && Character != u'\r') Wide.push_back((char16_t)Character);
  const UINT64 NoArgs[kSlotCount] = {};
  std::u16string AsciiAsWide;
  for (char Character : Ascii) AsciiAsWide.push_back((UINT8)Character);
  ExpectFormat(Ascii.c_str(), 0, NoArgs, AsciiAsWide);
  ExpectFormat(Ascii.c_str(), FORMAT_WIDE_OUTPUT, NoArgs, AsciiAsWide);
  ExpectFormat(Wide.c_str(), FORMAT_WIDE_FORMAT, NoArgs, Wide);
  ExpectFormat(Wide.c_str(), FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT, NoArgs, Wide);
}

TEST_P(FormatStringTest, LineEndsBecomeCrLf) {
  const Case kCases[] = {
      {__LINE__, "a\nb", {}, "a\r\nb"},
      {__LINE__, "a\n\rb", {}, "a\r\nb"},
      {__LINE__, "a\r\nb", {}, "a\r\nb"},
      {__LINE__, "a\rb", {}, "a\rb"},
      {__LINE__, "a\r", {}, "a\r"},
      {__LINE__, "\n", {}, "\r\n"},
      {__LINE__, "\n\n", {}, "\r\n\r\n"},
      {__LINE__, "\n\r\n", {}, "\r\n\r\n"},
      {__LINE__, "\r\r\n", {}, "\r\r\n"},
      {__LINE__, "\n\r\r", {}, "\r\n\r"},
      {__LINE__, "%\n", {}, "\r\n"},
      {__LINE__, "%\n\rx", {}, "\r\nx"},
      {__LINE__, "%\r", {}, "\r"},
      {__LINE__, "%\r\n", {}, "\r\n"},
      {__LINE__, "%4\n", {}, "  \r\n"},
      {__LINE__, "%.1\n", {}, "\r"},
      {__LINE__, "%d\n%d", {1, 2}, "1\r\n2"},
  };
  ExpectCases(kCases);
}

#pragma pack(push, 1)
struct UNALIGNED_RECORDS {
  UINT8 Pad;
  EFI_GUID Guid;
  UINT8 Pad2;
  EFI_TIME Time;
};
#pragma pack(pop)
static_assert(sizeof(UNALIGNED_RECORDS) == 34, "packed test records");
static_assert(__builtin_offsetof(UNALIGNED_RECORDS, Guid) == 1, "GUID at an odd address");
static_assert(__builtin_offsetof(UNALIGNED_RECORDS, Time) == 18, "time at an unaligned address");

TEST_P(FormatRecordTest, GuidsAndTimes) {
  const EFI_GUID Guid = {0xA7201441, 0x57B1, 0x4F69, {0x83, 0x56, 0xA5, 0x44, 0x4F, 0x3F, 0x9F, 0x6B}};
  const EFI_GUID Zero = {};
  const EFI_GUID Ones = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  const EFI_TIME Time = {2024, 3, 7, 9, 5, 59, 0, 0, 0, 0, 0};
  const EFI_TIME Widest = {65535, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
  static UNALIGNED_RECORDS Packed;
  Packed.Guid = Guid;
  Packed.Time = Time;
  const Case kCases[] = {
      {__LINE__, "%g", {Slot(&Guid)}, "A7201441-57B1-4F69-8356-A5444F3F9F6B"},
      {__LINE__, "%g", {Slot(&Zero)}, "00000000-0000-0000-0000-000000000000"},
      {__LINE__, "%g", {Slot(&Ones)}, "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
      {__LINE__, "%g", {Slot(&Packed.Guid)}, "A7201441-57B1-4F69-8356-A5444F3F9F6B"},
      {__LINE__, "%40g", {Slot(&Guid)}, "    A7201441-57B1-4F69-8356-A5444F3F9F6B"},
      {__LINE__, "%-38g|", {Slot(&Guid)}, "A7201441-57B1-4F69-8356-A5444F3F9F6B  |"},
      {__LINE__, "%.8g", {Slot(&Guid)}, "A7201441"},
      {__LINE__, "%g", {0}, "<null guid>"},
      {__LINE__, "%12g", {0}, " <null guid>"},
      {__LINE__, "%g%d", {0, 4}, "<null guid>4"},
      {__LINE__, "%t", {Slot(&Time)}, "03/07/2024  09:05"},
      {__LINE__, "%t", {Slot(&Packed.Time)}, "03/07/2024  09:05"},
      {__LINE__, "%t", {Slot(&Widest)}, "255/255/65535  255:255"},
      {__LINE__, "%.10t", {Slot(&Time)}, "03/07/2024"},
      {__LINE__, "%19t", {Slot(&Time)}, "  03/07/2024  09:05"},
      {__LINE__, "%t", {0}, "<null time>"},
      {__LINE__, "%t|%g", {Slot(&Time), Slot(&Guid)}, "03/07/2024  09:05|A7201441-57B1-4F69-8356-A5444F3F9F6B"},
  };
  ExpectCases(kCases);
}

// The ends of both runs of named statuses (the warnings from 0, the errors from 1), the
// codes just past them, and the hexadecimal fallback for every other code.
TEST_P(FormatRecordTest, StatusTexts) {
  const Case kCases[] = {
      {__LINE__, "%r", {0}, "Success"},
      {__LINE__, "%r", {1}, "Warning Unknown Glyph"},
      {__LINE__, "%r", {5}, "Warning Stale Data"},
      {__LINE__, "%r", {6}, "00000006"},
      {__LINE__, "%r", {0x100000005}, "00000005"},
      {__LINE__, "%r", {0x8000000000000000}, "00000000"},
      {__LINE__, "%r", {0x8000000000000001}, "Load Error"},
      {__LINE__, "%r", {0x8000000000000002}, "Invalid Parameter"},
      {__LINE__, "%r", {0x8000000000000003}, "Unsupported"},
      {__LINE__, "%r", {0x8000000000000005}, "Buffer Too Small"},
      {__LINE__, "%r", {0x800000000000000D}, "Media changed"},
      {__LINE__, "%r", {0x8000000000000011}, "No mapping"},
      {__LINE__, "%r", {0x800000000000001D}, "Reserved (29)"},
      {__LINE__, "%r", {0x8000000000000020}, "Invalid Language"},
      {__LINE__, "%r", {0x8000000000000021}, "Compromised Data"},
      {__LINE__, "%r", {0x8000000000000022}, "00000022"},
      {__LINE__, "%r", {0x80000000DEADBEEF}, "DEADBEEF"},
      {__LINE__, "%r", {0x0000000100000003}, "00000003"},
      {__LINE__, "%12r", {0}, "     Success"},
      {__LINE__, "%-12r|", {0}, "Success     |"},
      {__LINE__, "%.3r", {0x8000000000000003}, "Uns"},
      {__LINE__, "%10r", {6}, "  00000006"},
      {__LINE__, "%r%d", {0x8000000000000003, 1}, "Unsupported1"},
  };
  ExpectCases(kCases);
}

// Texts that only a UTF-16 format or argument can hold.
TEST_P(FormatWideTest, WideCharactersAndLowBytes) {
  struct WideCase {
    int line;
    const CHAR16* Format;
    UINT64 Args[kSlotCount];
    const CHAR16* Expected;  // UTF-16 output; ASCII output keeps the low bytes
  };
  const WideCase kCases[] = {
      {__LINE__, u"%s", {Slot(u"\u4142\u00E9z")}, u"\u4142\u00E9z"},
      {__LINE__, u"%c", {0x263A}, u"\u263A"},
      {__LINE__, u"%c", {0xFFFF263A}, u"\u263A"},
      {__LINE__, u"\u00E9%d\u4E2D", {5}, u"\u00E95\u4E2D"},
      // Only a whole 16-bit '%' starts a directive.
      {__LINE__, u"\u0125d\u250A", {}, u"\u0125d\u250A"},
      {__LINE__, u"%\u0125", {}, u"\u0125"},
      {__LINE__, u"%3\u263A", {}, u"  \u263A"},
      {__LINE__, u"\u010A\u010D", {}, u"\u010A\u010D"},
      {__LINE__, u"%.1s", {Slot(u"\u4142\u4344")}, u"\u4142"},
  };
  for (const WideCase& c : kCases) {
    SCOPED_TRACE(c.line);
    for (UINTN Flags : {(UINTN)FORMAT_WIDE_FORMAT, (UINTN)(FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT)}) {
      SCOPED_TRACE(Flags);
      ExpectFormat(c.Format, Flags, c.Args, c.Expected);
    }
  }
}

TEST_P(FormatWideTest, FormatUnicodeTakesBytes) {
  CHAR16 Buffer[8];
  std::fill(std::begin(Buffer), std::end(Buffer), (CHAR16)0xA5A5);
  // Seven bytes hold three characters: two and the terminator.
  EXPECT_EQ(Library->FormatUnicode(Buffer, 7, u"%d", 1234), 2u);
  EXPECT_EQ(std::u16string(Buffer, 4), std::u16string(u"12\0\xA5A5", 4));

  std::fill(std::begin(Buffer), std::end(Buffer), (CHAR16)0xA5A5);
  EXPECT_EQ(Library->FormatUnicode(Buffer, sizeof Buffer, u"%s-%x", u"ab", 0x1F), 5u);
  EXPECT_EQ(std::u16string(Buffer, 7), std::u16string(u"ab-1F\0\xA5A5", 7));

  // One byte is no character at all: refused, not even a terminator.
  std::fill(std::begin(Buffer), std::end(Buffer), (CHAR16)0xA5A5);
  EXPECT_EQ(Library->FormatUnicode(Buffer, 1, u"x"), 0u);
  EXPECT_EQ(Buffer[0], 0xA5A5);
  EXPECT_EQ(Library->FormatUnicode(Buffer, 2, u"x"), 0u);
  EXPECT_EQ(Buffer[0], 0);
  EXPECT_EQ(Buffer[1], 0xA5A5);
}

TEST_P(FormatWideTest, WideOutputNeedsNoAlignment) {
  UINT8 Bytes[12];
  std::fill(std::begin(Bytes), std::end(Bytes), kGuard);
  EXPECT_EQ(Library->FormatWithFlags(Bytes + 1, 5, FORMAT_WIDE_OUTPUT | FORMAT_WIDE_FORMAT, u"%c%x", 0x263A, 0xAB), 3u);
  const UINT8 kExpected[12] = {kGuard, 0x3A, 0x26, 'A', 0, 'B', 0, 0, 0, kGuard, kGuard, kGuard};
  EXPECT_TRUE(std::equal(std::begin(Bytes), std::end(Bytes), std::begin(kExpected)));
}

// A field cut by a full buffer: the count goes on, the writes stop.
TEST_P(FormatBufferTest, TruncatesInsideAField) {
  struct BufferCase {
    int line;
    const char* Format;
    UINT64 Args[kSlotCount];
    UINTN Size;
    const char* Expected;
  };
  const BufferCase kCases[] = {
      {__LINE__, "%10d", {42}, 5, "    "},
      {__LINE__, "%,d", {1234567}, 4, "1,2"},
      {__LINE__, "%-6d|", {42}, 5, "42  "},
      {__LINE__, "%05d", {(UINT64)-42}, 3, "-0"},
      {__LINE__, "%+d", {5}, 2, "+"},
      {__LINE__, "a\nb", {}, 3, "a\r"},
      {__LINE__, "%.8a", {Slot("hello")}, 5, "   h"},
      {__LINE__, "%g", {0}, 6, "<null"},
      {__LINE__, "%r", {0x8000000000000003}, 4, "Uns"},
      {__LINE__, "%*d", {(UINT64)1 << 40, 1}, 8, "       "},
  };
  for (const BufferCase& c : kCases) {
    SCOPED_TRACE(c.line);
    for (UINTN Flags : {(UINTN)0, (UINTN)FORMAT_WIDE_OUTPUT}) {
      SCOPED_TRACE(Flags);
      UINTN BytesPerChar = Flags ? 2 : 1;
      std::vector<UINT8> Buffer((c.Size + 4) * BytesPerChar, kGuard);
      UINTN Written = Call(Buffer.data(), c.Size, Flags, c.Format, c.Args);
      EXPECT_EQ(Written, c.Size - 1);
      EXPECT_EQ(Decode(Buffer.data(), c.Size, BytesPerChar), Widen(c.Expected) + u'\0');
      EXPECT_TRUE(AllGuard(Buffer.data() + c.Size * BytesPerChar, 4 * BytesPerChar));
    }
  }
}

TEST_P(FormatBufferTest, MeasuresTextsLargerThanAnyBuffer) {
  // Widths and precisions are full 64-bit values, not cut to their low half.
  const UINT64 Huge[kSlotCount] = {(UINT64)1 << 40, 1};
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%*d", Huge), (UINTN)1 << 40);
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%.*d", Huge), (UINTN)1 << 40);
  const UINT64 Text[kSlotCount] = {(UINT64)1 << 40, Slot("abc")};
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY | FORMAT_WIDE_OUTPUT, "%.*a", Text), (UINTN)1 << 40);
  // The count saturates instead of wrapping to a small length.
  const UINT64 Widest[kSlotCount] = {kAllOnes, 1, kAllOnes, 2};
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%*d%*dabc", Widest), kAllOnes);
  const UINT64 WidestThenText[kSlotCount] = {kAllOnes, 1, Slot("abc"), Slot(u"abc")};
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%*d%a%s", WidestThenText), kAllOnes);
  const UINT64 None[kSlotCount] = {};
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%99999999999999999999999d", None), kAllOnes);
  EXPECT_EQ(Call(NULL, 0, FORMAT_MEASURE_ONLY, "%+.*d", Widest), kAllOnes);
}

TEST_P(FormatBufferTest, MeasuringNeverWrites) {
  char Buffer[8];
  std::fill(std::begin(Buffer), std::end(Buffer), (char)kGuard);
  const UINT64 Args[kSlotCount] = {42};
  EXPECT_EQ(Call(Buffer, sizeof Buffer, FORMAT_MEASURE_ONLY, "value %d", Args), 8u);
  EXPECT_EQ(Call(Buffer, 0, FORMAT_MEASURE_ONLY | FORMAT_WIDE_OUTPUT, "value %d", Args), 8u);
  EXPECT_TRUE(AllGuard((const UINT8*)Buffer, sizeof Buffer));
}

TEST_P(FormatBufferTest, IgnoresOtherFlagBits) {
  char Buffer[8];
  const UINT64 Args[kSlotCount] = {42};
  EXPECT_EQ(Call(Buffer, sizeof Buffer, 0x1 | 0x80 | 0x1000 | 0x4000, "<%d>", Args), 4u);
  EXPECT_STREQ(Buffer, "<42>");
  EXPECT_EQ(Call(NULL, 0, ~(UINTN)(FORMAT_WIDE_OUTPUT | FORMAT_WIDE_FORMAT), "<%d>", Args), 4u);
}

// A string with a precision is not read past it, so it needs no terminator.
TEST_P(FormatBufferTest, PrecisionBoundsTheStringRead) {
  std::unique_ptr<char[]> Ascii(new char[3]{'a', 'b', 'c'});
  std::unique_ptr<CHAR16[]> Wide(new CHAR16[3]{u'x', u'y', u'z'});
  char Buffer[16];
  EXPECT_EQ(Library->FormatWithFlags(Buffer, sizeof Buffer, 0, "%.3a|%.2a", Ascii.get(), Ascii.get()), 6u);
  EXPECT_STREQ(Buffer, "abc|ab");
  EXPECT_EQ(Library->FormatWithFlags(Buffer, sizeof Buffer, 0, "%.3s|%.*s", Wide.get(), (UINT64)0, Wide.get()), 4u);
  EXPECT_STREQ(Buffer, "xyz|");
}

TEST_P(FormatRefusalTest, InvalidInputWritesNothing) {
  struct RefusalCase {
    int line;
    bool GiveBuffer;
    UINTN Size;
    UINTN Flags;
    bool GiveFormat;
  };
  const RefusalCase kCases[] = {
      {__LINE__, false, 10, 0, true},
      {__LINE__, false, 10, FORMAT_WIDE_OUTPUT | FORMAT_WIDE_FORMAT, true},
      {__LINE__, true, 0, 0, true},
      {__LINE__, true, 0, FORMAT_WIDE_OUTPUT, true},
      {__LINE__, true, 10, 0, false},
      {__LINE__, true, 10, FORMAT_MEASURE_ONLY, false},
      {__LINE__, true, kMaxBuffer + 1, 0, true},
      {__LINE__, true, kMaxBuffer + 1, FORMAT_WIDE_OUTPUT | FORMAT_WIDE_FORMAT, true},
      {__LINE__, false, kMaxBuffer + 1, FORMAT_MEASURE_ONLY, true},
      {__LINE__, true, kAllOnes, 0, true},
  };
  std::vector<UINT8> Buffer(2 * (kMaxBuffer + 1), kGuard);
  const UINT64 Args[kSlotCount] = {};
  for (const RefusalCase& c : kCases) {
    SCOPED_TRACE(c.line);
    const void* Format = (c.Flags & FORMAT_WIDE_FORMAT) ? (const void*)u"abc" : (const void*)"abc";
    EXPECT_EQ(Call(c.GiveBuffer ? Buffer.data() : NULL, c.Size, c.Flags, c.GiveFormat ? Format : NULL, Args), 0u);
    EXPECT_TRUE(AllGuard(Buffer.data(), Buffer.size()));
  }
}

TEST_P(FormatRefusalTest, SizeLimitsOfBufferAndFormat) {
  std::vector<UINT8> Buffer(2 * (kMaxBuffer + 1), kGuard);
  const UINT64 Args[kSlotCount] = {};
  // The largest buffer is accepted.
  EXPECT_EQ(Call(Buffer.data(), kMaxBuffer, 0, "abc", Args), 3u);
  EXPECT_EQ(std::string((const char*)Buffer.data(), 5), std::string("abc\0\xA5", 5));

  std::string Ascii(kMaxBuffer, 'x');
  std::u16string Wide(kMaxBuffer, u'x');
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.Name);
    bool WideFormat = (mode.Flags & FORMAT_WIDE_FORMAT) != 0;
    UINTN BytesPerChar = (mode.Flags & FORMAT_WIDE_OUTPUT) ? 2 : 1;
    const void* Format = WideFormat ? (const void*)Wide.c_str() : (const void*)Ascii.c_str();
    // 1000000 characters of format: accepted, and cut by the largest buffer.
    std::fill(Buffer.begin(), Buffer.end(), kGuard);
    EXPECT_EQ(Call(NULL, 0, mode.Flags | FORMAT_MEASURE_ONLY, Format, Args), kMaxBuffer);
    EXPECT_EQ(Call(Buffer.data(), kMaxBuffer, mode.Flags, Format, Args), kMaxBuffer - 1);
    EXPECT_EQ(Decode(Buffer.data() + (kMaxBuffer - 2) * BytesPerChar, 2, BytesPerChar), std::u16string(u"x\0", 2));
    EXPECT_TRUE(AllGuard(Buffer.data() + kMaxBuffer * BytesPerChar, Buffer.size() - kMaxBuffer * BytesPerChar));
  }
  Ascii.push_back('x');
  Wide.push_back(u'x');
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.Name);
    bool WideFormat = (mode.Flags & FORMAT_WIDE_FORMAT) != 0;
    const void* Format = WideFormat ? (const void*)Wide.c_str() : (const void*)Ascii.c_str();
    std::fill(Buffer.begin(), Buffer.end(), kGuard);
    EXPECT_EQ(Call(NULL, 0, mode.Flags | FORMAT_MEASURE_ONLY, Format, Args), 0u);
    EXPECT_EQ(Call(Buffer.data(), 16, mode.Flags, Format, Args), 0u);
    EXPECT_TRUE(AllGuard(Buffer.data(), Buffer.size()));
  }
}

// FillChars is not exported by the image: host build only.
TEST(FillCharsHostOnlyTest, WritesWhileBelowEnd) {
  struct FillCase {
    int line;
    INTN Count;
    UINTN Room;  // bytes between Position and End
    UINTN BytesPerCharacter;
    UINTN Written;  // bytes
  };
  const FillCase kCases[] = {
      {__LINE__, 3, 8, 1, 3},  {__LINE__, 3, 2, 1, 2},  {__LINE__, 0, 8, 1, 0}, {__LINE__, -4, 8, 1, 0},
      {__LINE__, 3, 8, 2, 6},  {__LINE__, 5, 6, 2, 6},  {__LINE__, 2, 0, 2, 0}, {__LINE__, -1, 8, 2, 0},
  };
  for (const FillCase& c : kCases) {
    SCOPED_TRACE(c.line);
    UINT8 Bytes[10];
    std::fill(std::begin(Bytes), std::end(Bytes), kGuard);
    UINT8* End = FillChars(Bytes, Bytes + c.Room, c.Count, 0x1234, c.BytesPerCharacter);
    EXPECT_EQ((UINTN)(End - Bytes), c.Written);
    for (UINTN Index = 0; Index < sizeof Bytes; ++Index) {
      UINT8 Expected = Index >= c.Written ? kGuard : c.BytesPerCharacter == 1 ? 0x34 : Index % 2 ? 0x12 : 0x34;
      EXPECT_EQ(Bytes[Index], Expected) << "byte " << Index;
    }
  }
}

UINTN EFIAPI CountedList(void* Buffer, UINTN Size, UINTN Flags, const void* Format, ...) {
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  UINTN Length = FormatCounted(Buffer, Size, Flags, Format, Arguments);
  VA_END(Arguments);
  return Length;
}

// A counted print leaves every byte as the plain print does (a cut text, its terminator, the
// bytes after it untouched) and returns the measured length, however small the buffer.
TEST(FormatCountedHostOnlyTest, WritesWhatThePlainPrintWritesAndCountsTheWhole) {
  struct CountedCase {
    int line;
    const char* Format;
    UINT64 Args[3];
    UINTN Flags;
  };
  static const char kText[] = "PciRoot(0x0)";
  static const EFI_GUID kGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  const CountedCase kCases[] = {
      {__LINE__, "Pci(0x%x,0x%x)", {0x1F, 2}, 0},
      {__LINE__, "%a/%a", {Slot(kText), Slot(kText)}, 0},
      {__LINE__, "%-20a|", {Slot(kText)}, FORMAT_WIDE_OUTPUT},
      {__LINE__, "%20a|", {Slot(kText)}, 0},
      {__LINE__, "[%08x] %,d", {0xBEEF, 1234567}, FORMAT_WIDE_OUTPUT},
      {__LINE__, "%g\n%r", {Slot(&kGuid), EFI_ERROR_BIT | 3}, 0},
      {__LINE__, "abc%5", {0}, FORMAT_WIDE_OUTPUT},
  };
  for (const CountedCase& c : kCases) {
    SCOPED_TRACE(c.line);
    UINTN BytesPerChar = (c.Flags & FORMAT_WIDE_OUTPUT) ? 2 : 1;
    UINTN Length = FormatWithFlags(NULL, 0, c.Flags | FORMAT_MEASURE_ONLY, c.Format, c.Args[0], c.Args[1], c.Args[2]);
    ASSERT_GT(Length, 4u);
    EXPECT_EQ(CountedList(NULL, 0, c.Flags | FORMAT_MEASURE_ONLY, c.Format, c.Args[0], c.Args[1], c.Args[2]), Length);
    for (UINTN Size : {(UINTN)1, (UINTN)4, Length, Length + 1, Length + 7}) {
      SCOPED_TRACE(testing::Message() << "buffer of " << Size);
      std::vector<UINT8> Plain((Length + 8) * BytesPerChar, kGuard);
      std::vector<UINT8> Counted = Plain;
      FormatWithFlags(Plain.data(), Size, c.Flags, c.Format, c.Args[0], c.Args[1], c.Args[2]);
      EXPECT_EQ(CountedList(Counted.data(), Size, c.Flags, c.Format, c.Args[0], c.Args[1], c.Args[2]), Length);
      EXPECT_EQ(Counted, Plain);
    }
  }
}

RUN_ON_EVERY_BACKEND(FormatNumberTest);
RUN_ON_EVERY_BACKEND(FormatStringTest);
RUN_ON_EVERY_BACKEND(FormatRecordTest);
RUN_ON_EVERY_BACKEND(FormatWideTest);
RUN_ON_EVERY_BACKEND(FormatBufferTest);
RUN_ON_EVERY_BACKEND(FormatRefusalTest);

}  // namespace
