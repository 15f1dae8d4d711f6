#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NumberParse.h"
#include "tests/common/ZeroedHexCases.h"

namespace {

constexpr UINTN kAllOnes = 0xFFFFFFFFFFFFFFFFull;
constexpr UINTN kUntouchedValue = 0x5A5A5A5A5A5A5A5Aull;
constexpr INTN kNotWritten = -1;

std::u16string Repeat(char16_t Character, UINTN Count) { return std::u16string(Count, Character); }

struct ParseCase {
  int line;
  std::u16string Text;
  EFI_STATUS Status;
  UINTN Value;
  INTN End;  // offset of the end pointer, or kNotWritten
};

using Parser = EFI_STATUS(EFIAPI*)(const CHAR16*, const CHAR16**, UINTN*);

// Runs a parser with and without an end pointer and checks status, value and end.
void CheckParse(Parser Parse, const ParseCase& c) {
  const CHAR16* Text = (const CHAR16*)c.Text.c_str();
  const CHAR16 Sentinel[] = u"?";
  const CHAR16* End = Sentinel;
  UINTN Value = kUntouchedValue;
  EXPECT_EQ(Parse(Text, &End, &Value), c.Status);
  if (c.End == kNotWritten) {
    EXPECT_EQ(Value, kUntouchedValue);
    EXPECT_EQ(End, Sentinel);
  } else {
    EXPECT_EQ(Value, c.Value);
    EXPECT_EQ(End - Text, c.End);
  }
  UINTN ValueWithoutEnd = kUntouchedValue;
  EXPECT_EQ(Parse(Text, NULL, &ValueWithoutEnd), c.Status);
  EXPECT_EQ(ValueWithoutEnd, c.End == kNotWritten ? kUntouchedValue : c.Value);
}

TEST(HexDigitValueTest, GivesTheValueOfEveryHexDigit) {
  const char16_t Digits[] = u"0123456789ABCDEF";
  for (UINTN Value = 0; Value < 16; ++Value) {
    SCOPED_TRACE(Value);
    for (CHAR16 Digit : {(CHAR16)Digits[Value], (CHAR16)(Value >= 10 ? Digits[Value] + (u'a' - u'A') : Digits[Value])}) {
      EXPECT_EQ(HexDigitValue(Digit), Value);
      EXPECT_TRUE(IsHexCharacter(Digit));
    }
  }
}

TEST(HexDigitValueTest, GivesSixteenForEveryOtherCharacter) {
  // Among them the neighbours of the digit ranges and the characters that differ from a
  // digit letter in bit 5 or in a bit above the low byte.
  for (UINTN Character = 0; Character <= 0xFFFF; ++Character) {
    bool Digit = (Character >= u'0' && Character <= u'9') || (Character >= u'A' && Character <= u'F') ||
                 (Character >= u'a' && Character <= u'f');
    if (Digit) continue;
    ASSERT_EQ(HexDigitValue((CHAR16)Character), 16u) << Character;
    ASSERT_FALSE(IsHexCharacter((CHAR16)Character)) << Character;
  }
}

TEST(BoundedLengthTest, StopsAtTheNulOrTheBound) {
  struct Case {
    int line;
    const CHAR16* Text;
    UINTN MaxSize;
    UINTN Length;
  };
  const Case kCases[] = {
      {__LINE__, u"abc", 2, 2}, {__LINE__, u"abc", 3, 3}, {__LINE__, u"abc", 4, 3},
      {__LINE__, u"a", 1, 1},   {__LINE__, u"", 5, 0},    {__LINE__, NULL, 5, 0},
      {__LINE__, u"a\0b", 3, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(BoundedLength(c.Text, c.MaxSize), c.Length);
  }
}

TEST(BoundedLengthTest, ReadsNoMoreThanTheBound) {
  // No terminator anywhere: a read past the bound would leave the vector (ASan).
  std::vector<CHAR16> Unterminated(MAX_TEXT_BOUND, u'7');
  EXPECT_EQ(BoundedLength(Unterminated.data(), MAX_TEXT_BOUND), (UINTN)MAX_TEXT_BOUND);
  std::vector<CHAR16> Short(33, u'7');
  EXPECT_EQ(BoundedLength(Short.data(), 33), 33u);
}

TEST(AsciiBoundedLengthTest, CapsAtOneBeyondTheLongestText) {
  struct Case {
    int line;
    UINTN TextLength;
    UINTN Length;
  };
  const Case kCases[] = {
      {__LINE__, 0, 0},
      {__LINE__, 3, 3},
      {__LINE__, MAX_TEXT_LENGTH, MAX_TEXT_LENGTH},
      {__LINE__, MAX_TEXT_LENGTH + 1, MAX_TEXT_BOUND},
      {__LINE__, MAX_TEXT_LENGTH + 7, MAX_TEXT_BOUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Text(c.TextLength, 'q');
    EXPECT_EQ(AsciiBoundedLength(Text.c_str()), c.Length);
  }
  EXPECT_EQ(AsciiBoundedLength(NULL), 0u);
  std::vector<CHAR8> Unterminated(MAX_TEXT_BOUND, 'q');
  EXPECT_EQ(AsciiBoundedLength(Unterminated.data()), (UINTN)MAX_TEXT_BOUND);
}

TEST(ParseDecimalTest, Conversions) {
  const ParseCase kCases[] = {
      {__LINE__, u"", EFI_SUCCESS, 0, 0},
      {__LINE__, u"0", EFI_SUCCESS, 0, 1},
      {__LINE__, u"7", EFI_SUCCESS, 7, 1},
      {__LINE__, u"   0042abc", EFI_SUCCESS, 42, 7},
      {__LINE__, u"\t0042abc", EFI_SUCCESS, 42, 5},
      {__LINE__, u" \t 19,2", EFI_SUCCESS, 19, 5},
      {__LINE__, u"   ", EFI_SUCCESS, 0, 3},          // blanks only: end after them
      {__LINE__, u"000", EFI_SUCCESS, 0, 3},
      {__LINE__, u"0 5", EFI_SUCCESS, 0, 1},          // no blanks after the zeros
      {__LINE__, u"0x1F", EFI_SUCCESS, 0, 1},         // no prefix in decimal
      {__LINE__, u"x5", EFI_SUCCESS, 0, 0},
      {__LINE__, u"-5", EFI_SUCCESS, 0, 0},
      {__LINE__, u"\n5", EFI_SUCCESS, 0, 0},          // only space and tab are blanks
      {__LINE__, u"\u00A05", EFI_SUCCESS, 0, 0},
      {__LINE__, u"18446744073709551615", EFI_SUCCESS, kAllOnes, 20},
      {__LINE__, u"0000018446744073709551615", EFI_SUCCESS, kAllOnes, 25},
      {__LINE__, u"18446744073709551614", EFI_SUCCESS, kAllOnes - 1, 20},
      {__LINE__, u"18446744073709551616", EFI_UNSUPPORTED, kAllOnes, 19},
      {__LINE__, u"18446744073709551620", EFI_UNSUPPORTED, kAllOnes, 19},
      {__LINE__, u"99999999999999999999", EFI_UNSUPPORTED, kAllOnes, 19},
      {__LINE__, u"  184467440737095516150", EFI_UNSUPPORTED, kAllOnes, 22},
      {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH - 1) + u"7", EFI_SUCCESS, 7, MAX_TEXT_LENGTH},
      {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH) + u"7", EFI_INVALID_PARAMETER, 0, kNotWritten},
      {__LINE__, Repeat(u' ', MAX_TEXT_LENGTH + 1), EFI_INVALID_PARAMETER, 0, kNotWritten},
      // The text after where the number stops still counts towards the length.
      {__LINE__, u"7" + Repeat(u',', MAX_TEXT_LENGTH - 1), EFI_SUCCESS, 7, 1},
      {__LINE__, u"7" + Repeat(u',', MAX_TEXT_LENGTH), EFI_INVALID_PARAMETER, 0, kNotWritten},
      {__LINE__, u"99999999999999999999" + Repeat(u',', MAX_TEXT_LENGTH - 20), EFI_UNSUPPORTED, kAllOnes, 19},
      {__LINE__, u"99999999999999999999" + Repeat(u',', MAX_TEXT_LENGTH - 19), EFI_INVALID_PARAMETER, 0, kNotWritten},
      {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH - 1) + u"12", EFI_INVALID_PARAMETER, 0, kNotWritten},
  };
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.line);
    CheckParse(ParseDecimal, c);
    // The scan without the length test agrees wherever that test passes.
    if (c.Status != EFI_INVALID_PARAMETER) CheckParse(ScanDecimal, c);
  }
}

TEST(ScanDecimalTest, SkipsTheLengthTest) {
  const ParseCase c = {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH) + u"7", EFI_SUCCESS, 7, MAX_TEXT_BOUND};
  CheckParse(ScanDecimal, c);
}

TEST(ParseHexTest, Conversions) {
  const ParseCase kCases[] = {
      {__LINE__, u"", EFI_SUCCESS, 0, 0},
      {__LINE__, u"0x1F", EFI_SUCCESS, 31, 4},
      {__LINE__, u"0X1f", EFI_SUCCESS, 31, 4},
      {__LINE__, u"1F", EFI_SUCCESS, 31, 2},
      {__LINE__, u"001f", EFI_SUCCESS, 31, 4},
      {__LINE__, u"00x1F", EFI_SUCCESS, 31, 5},
      {__LINE__, u"  0x1Fz", EFI_SUCCESS, 31, 6},
      {__LINE__, u"\t0xaBcD,", EFI_SUCCESS, 0xABCD, 7},
      {__LINE__, u"x1F", EFI_SUCCESS, 0, 0},          // x with no '0' before it
      {__LINE__, u"X1F", EFI_SUCCESS, 0, 0},
      {__LINE__, u" x1F", EFI_SUCCESS, 0, 0},         // end at the start, not after the blank
      {__LINE__, u"0x", EFI_SUCCESS, 0, 2},
      {__LINE__, u"0xg", EFI_SUCCESS, 0, 2},
      {__LINE__, u"0xx1", EFI_SUCCESS, 0, 2},         // one prefix only
      {__LINE__, u"0x0x1", EFI_SUCCESS, 0, 3},
      {__LINE__, u"1x5", EFI_SUCCESS, 1, 1},
      {__LINE__, u"   ", EFI_SUCCESS, 0, 3},
      {__LINE__, u"0 5", EFI_SUCCESS, 0, 1},
      {__LINE__, u"g", EFI_SUCCESS, 0, 0},
      {__LINE__, u"FFFFFFFFFFFFFFFF", EFI_SUCCESS, kAllOnes, 16},
      {__LINE__, u"0xffffffffffffffff", EFI_SUCCESS, kAllOnes, 18},
      {__LINE__, u"000000000000000000FFFFFFFFFFFFFFFE", EFI_SUCCESS, kAllOnes - 1, 34},
      {__LINE__, u"1" + Repeat(u'0', 16), EFI_UNSUPPORTED, kAllOnes, 16},
      {__LINE__, u"0x10000000000000000", EFI_UNSUPPORTED, kAllOnes, 18},
      {__LINE__, u"FFFFFFFFFFFFFFFF0", EFI_UNSUPPORTED, kAllOnes, 16},
      {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH - 2) + u"x7", EFI_SUCCESS, 7, MAX_TEXT_LENGTH},
      {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH - 1) + u"x7", EFI_INVALID_PARAMETER, 0, kNotWritten},
      {__LINE__, u"0x1F" + Repeat(u'-', MAX_TEXT_LENGTH - 4), EFI_SUCCESS, 31, 4},
      {__LINE__, u"0x1F" + Repeat(u'-', MAX_TEXT_LENGTH - 3), EFI_INVALID_PARAMETER, 0, kNotWritten},
      {__LINE__, u" x1F" + Repeat(u'-', MAX_TEXT_LENGTH - 4), EFI_SUCCESS, 0, 0},
      {__LINE__, u" x1F" + Repeat(u'-', MAX_TEXT_LENGTH - 3), EFI_INVALID_PARAMETER, 0, kNotWritten},
      {__LINE__, u"1" + Repeat(u'0', 16) + Repeat(u'-', MAX_TEXT_LENGTH - 17), EFI_UNSUPPORTED, kAllOnes, 16},
      {__LINE__, u"1" + Repeat(u'0', 16) + Repeat(u'-', MAX_TEXT_LENGTH - 16), EFI_INVALID_PARAMETER, 0, kNotWritten},
      {__LINE__, u"8" + Repeat(u'0', 15), EFI_SUCCESS, 0x8000000000000000ull, 16},
  };
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.line);
    CheckParse(ParseHex, c);
  }
}

// Every reader over the hexadecimal scan: the status-returning ones with their end
// pointer, the value-only ones with the value alone.
TEST(ParseHexTest, ZerosAfterThePrefixAreDigitsOfValueZero) {
  for (const testkit::ZeroedHexCase& z : testkit::ZeroedHexCases()) {
    SCOPED_TRACE(z.line);
    const ParseCase c = {z.line, z.Text, z.Status, z.Value, (INTN)z.End};
    CheckParse(ParseHex, c);
    CheckParse(ScanHex, c);
    CheckParse(ScanNumber, c);
    const CHAR16* Text = (const CHAR16*)z.Text.c_str();
    EXPECT_EQ(HexTextValue(Text), z.Value);
    EXPECT_EQ(NumberTextValue(Text), z.Value);
  }
}

// Without a prefix the zeros are skipped before the digits, in both radixes, and decimal
// overflow stops at its digit however many zeros lead.
TEST(NumberParseTest, LeadingZerosNeverCountTowardsOverflow) {
  const std::u16string kZeros(24, u'0');
  const ParseCase kHexCases[] = {
      {__LINE__, kZeros + u"FFFFFFFFFFFFFFFF", EFI_SUCCESS, kAllOnes, 40},
      {__LINE__, kZeros + u"1" + Repeat(u'0', 15), EFI_SUCCESS, 0x1000000000000000ull, 40},
      {__LINE__, kZeros + u"1" + Repeat(u'0', 16), EFI_UNSUPPORTED, kAllOnes, 40},
  };
  for (const ParseCase& c : kHexCases) {
    SCOPED_TRACE(c.line);
    CheckParse(ParseHex, c);
    EXPECT_EQ(HexTextValue((const CHAR16*)c.Text.c_str()), c.Value);
  }
  const ParseCase kDecimalCases[] = {
      {__LINE__, kZeros + u"18446744073709551615", EFI_SUCCESS, kAllOnes, 44},
      {__LINE__, kZeros + u"18446744073709551616", EFI_UNSUPPORTED, kAllOnes, 43},
      {__LINE__, kZeros + u"00000000000000000001", EFI_SUCCESS, 1, 44},
  };
  for (const ParseCase& c : kDecimalCases) {
    SCOPED_TRACE(c.line);
    CheckParse(ParseDecimal, c);
    CheckParse(ScanNumber, c);
    EXPECT_EQ(NumberTextValue((const CHAR16*)c.Text.c_str()), c.Value);
  }
}

TEST(NumberParseTest, NullArgumentsWriteNothing) {
  for (Parser Parse : {ParseDecimal, ParseHex}) {
    const CHAR16 Sentinel[] = u"?";
    const CHAR16* End = Sentinel;
    UINTN Value = kUntouchedValue;
    EXPECT_EQ(Parse(NULL, &End, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Value, kUntouchedValue);
    EXPECT_EQ(End, Sentinel);
    EXPECT_EQ(Parse(u"12", &End, NULL), EFI_INVALID_PARAMETER);
    EXPECT_EQ(End, Sentinel);
  }
}

TEST(NumberParseTest, UnterminatedOverlongTextIsRefusedWithinTheBound) {
  // Digits that overflow, and blanks or zeros that the scan skips up to the bound; no
  // terminator anywhere, so a read past the bound would leave the vector (ASan).
  for (CHAR16 Fill : {u'1', u' ', u'0'}) {
    SCOPED_TRACE((int)Fill);
    std::vector<CHAR16> Unterminated(MAX_TEXT_BOUND, Fill);
    UINTN Value = kUntouchedValue;
    EXPECT_EQ(ParseDecimal(Unterminated.data(), NULL, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(ParseHex(Unterminated.data(), NULL, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Value, kUntouchedValue);
    EXPECT_EQ(HexTextValue(Unterminated.data()), 0u);
    EXPECT_EQ(NumberTextValue(Unterminated.data()), 0u);
  }
}

TEST(HexTextValueTest, GivesTheValueOfParseHexWithoutStatus) {
  struct Case {
    int line;
    std::u16string Text;
    UINTN Value;
  };
  const Case kCases[] = {
      {__LINE__, u"0x1F", 31},
      {__LINE__, u"1f,2", 31},
      {__LINE__, u" 00X2a", 42},
      {__LINE__, u"x1F", 0},
      {__LINE__, u"", 0},
      {__LINE__, u"FFFFFFFFFFFFFFFF", kAllOnes},
      {__LINE__, u"123456789ABCDEF01", kAllOnes},  // overflow stops the scan at all ones
      {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH - 1) + u"9", 9},
      {__LINE__, Repeat(u'0', MAX_TEXT_LENGTH) + u"9", 0},  // over-long reads as 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexTextValue((const CHAR16*)c.Text.c_str()), c.Value);
  }
  EXPECT_EQ(HexTextValue(NULL), 0u);
}

}  // namespace
