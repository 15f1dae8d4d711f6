// The number, parameter and address readers against their plain twins (tests/twins), and the
// properties every reading of a number keeps, checked on the fast and the plain reader alike.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devpath/Params.h"
#include "support/AddressParse.h"
#include "support/NumberParse.h"
#include "tests/twins/FastMatchesPlain.h"
#include "tests/twins/PlainAddresses.h"
#include "tests/twins/PlainNumbers.h"

namespace {

constexpr UINTN kAllOnes = 0xFFFFFFFFFFFFFFFFull;
constexpr UINTN kUntouched = 0x5A5A5A5A5A5A5A5Aull;

using READER = EFI_STATUS(EFIAPI*)(const CHAR16*, const CHAR16**, UINTN*);
using PLAIN_READER = EFI_STATUS (*)(const CHAR16*, const CHAR16**, UINTN*);

// A reader and its twin, both held to one expected reading.
struct READER_PAIR {
  const char* Name;
  READER Fast;
  PLAIN_READER Plain;
};
const READER_PAIR kHexReaders[] = {
    {"ParseHex", ParseHex, plain::ParseHex},
    {"ScanHex", ScanHex, plain::ScanHex},
};
const READER_PAIR kDecimalReaders[] = {
    {"ParseDecimal", ParseDecimal, plain::ParseDecimal},
    {"ScanDecimal", ScanDecimal, plain::ScanDecimal},
};
// ParseUint's reading with its status and end: it takes the hexadecimal path behind an x.
const READER_PAIR kNumberReaders[] = {
    {"ScanNumber", ScanNumber, plain::ScanNumber},
};

template <typename Reader>
void ExpectReading(const char* Name, Reader Read, const std::u16string& Text, EFI_STATUS Status, UINTN Value,
                   UINTN End) {
  SCOPED_TRACE(Name);
  const CHAR16* EndPointer = NULL;
  UINTN Result = kUntouched;
  EXPECT_EQ(Read(Text.c_str(), &EndPointer, &Result), Status);
  EXPECT_EQ(Result, Value);
  EXPECT_EQ(EndPointer - Text.c_str(), (INTN)End);
}

template <UINTN Count>
void ExpectEveryReader(const READER_PAIR (&Readers)[Count], const std::u16string& Text, EFI_STATUS Status,
                       UINTN Value, UINTN End) {
  for (const READER_PAIR& Reader : Readers) {
    ExpectReading(Reader.Name, Reader.Fast, Text, Status, Value, End);
    ExpectReading(Reader.Name, Reader.Plain, Text, Status, Value, End);
  }
}

// What ParseUint64 stores, fast and plain, in a field one byte off its alignment.
void ExpectStoredValue(const std::u16string& Text, UINTN Value) {
  UINT8 Fast[9] = {};
  UINT8 Plain[9] = {};
  ParseUint64(Text.c_str(), (UNALIGNED_UINT64*)(Fast + 1));
  plain::ParseUint64(Text.c_str(), Plain + 1);
  UINT64 FastValue = 0;
  UINT64 PlainValue = 0;
  for (int Index = 8; Index >= 1; --Index) {
    FastValue = FastValue << 8 | Fast[Index];
    PlainValue = PlainValue << 8 | Plain[Index];
  }
  EXPECT_EQ(FastValue, Value) << "ParseUint64";
  EXPECT_EQ(PlainValue, Value) << "plain ParseUint64";
}

// ParseUint, ParseUint64, HexTextValue and NextUintParam give only a value.
void ExpectNumberValue(const std::u16string& Text, UINTN Value) {
  ExpectStoredValue(Text, Value);
  EXPECT_EQ(ParseUint(Text.c_str()), Value);
  EXPECT_EQ(plain::ParseUint(Text.c_str()), Value);
  std::u16string Parameters = Text + u",7";
  CHAR16* Cursor = &Parameters[0];
  EXPECT_EQ(NextUintParam(&Cursor), Value);
  EXPECT_EQ(Cursor - Parameters.c_str(), (INTN)Text.size() + 1) << "the cursor stops past the comma";
  EXPECT_EQ(NextUintParam(&Cursor), 7u);
}

void ExpectHexValue(const std::u16string& Text, UINTN Value) {
  EXPECT_EQ(HexTextValue(Text.c_str()), Value);
  EXPECT_EQ(plain::HexTextValue(Text.c_str()), Value);
}

std::string HexDigits(UINTN Value) {
  std::string Digits;
  do {
    Digits.insert(Digits.begin(), "0123456789ABCDEF"[Value & 15]);
    Value >>= 4;
  } while (Value != 0);
  return Digits;
}

std::u16string Wide(const std::string& Text) { return std::u16string(Text.begin(), Text.end()); }

// Values at the edges of every digit count and of the 64-bit field.
const UINTN kFittingValues[] = {
    0, 1, 0xF, 0x10, 0x1F, 0xABCDEF, 0x0123456789ABCDEF, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000,
    0xFFFFFFFFFFFFFFFE, kAllOnes,
};

TEST(NumberPropertiesTest, BlanksAndZerosAroundThePrefixNeverChangeAValueThatFits) {
  const char* const kBlanks[] = {"", " ", "\t", " \t  "};
  const UINTN kZerosBefore[] = {0, 1, 2, 7};
  const UINTN kZerosAfter[] = {0, 1, 15, 16, 17, 40};
  const char* const kPrefixes[] = {"x", "X", ""};  // "" : no prefix, the zeros lead the digits
  for (UINTN Value : kFittingValues) {
    for (const char* Blank : kBlanks) {
      for (const char* Prefix : kPrefixes) {
        for (UINTN Before : kZerosBefore) {
          // An x counts as a prefix only behind a '0'.
          if (*Prefix != 0 && Before == 0) continue;
          for (UINTN After : kZerosAfter) {
            if (*Prefix == 0 && After != 0) continue;
            std::string Number = std::string(Blank) + std::string(Before, '0') + Prefix + std::string(After, '0') +
                                 HexDigits(Value);
            SCOPED_TRACE(Number);
            std::u16string Text = Wide(Number);
            for (const char16_t* After : {u"", u",", u")", u"g"}) {
              ExpectEveryReader(kHexReaders, Text + After, EFI_SUCCESS, Value, Text.size());
            }
            ExpectHexValue(Text, Value);
            // ParseUint takes the hexadecimal path only behind spaces; a tab makes it decimal.
            if (*Prefix != 0 && std::string(Blank).find('\t') == std::string::npos) {
              ExpectNumberValue(Text, Value);
              ExpectEveryReader(kNumberReaders, Text, EFI_SUCCESS, Value, Text.size());
            }
          }
        }
      }
      // The same value in decimal behind the blanks and any number of zeros.
      for (UINTN Before : kZerosBefore) {
        std::string Number = std::string(Blank) + std::string(Before, '0') + std::to_string(Value);
        SCOPED_TRACE(Number);
        std::u16string Text = Wide(Number);
        ExpectEveryReader(kDecimalReaders, Text + u",", EFI_SUCCESS, Value, Text.size());
        ExpectNumberValue(Text, Value);
        ExpectEveryReader(kNumberReaders, Text, EFI_SUCCESS, Value, Text.size());
      }
    }
  }
}

TEST(NumberPropertiesTest, UpperAndLowerCaseHexDigitsReadTheSame) {
  struct Case {
    int line;
    const char* Upper;  // every letter upper case; the readings of its lower and mixed forms must equal its own
  };
  const Case kCases[] = {
      {__LINE__, "0XABCDEF"},
      {__LINE__, "0X0000DEADBEEF"},
      {__LINE__, "FFFFFFFFFFFFFFFF"},
      {__LINE__, "0X00000000000000000000FEDCBA9876543210"},
      {__LINE__, "0X1FFFFFFFFFFFFFFFF"},  // overflow at the same digit in every case
      {__LINE__, "000X000000000FFFFFFFFFFFFFFFF"},
      {__LINE__, "ABCDEFG"},
      {__LINE__, "X1F"},
      {__LINE__, "  0XC0FFEE,1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Lower = c.Upper;
    std::string Mixed = c.Upper;
    for (size_t Index = 0; Index < Lower.size(); ++Index) {
      if (Lower[Index] >= 'A' && Lower[Index] <= 'Z') Lower[Index] = (char)(Lower[Index] - 'A' + 'a');
      if (Index % 2 == 1) Mixed[Index] = Lower[Index];
    }
    std::u16string Upper = Wide(c.Upper);
    for (const std::string& Other : {Lower, Mixed}) {
      SCOPED_TRACE(Other);
      std::u16string Text = Wide(Other);
      for (const READER_PAIR& Reader : kHexReaders) {
        for (bool Plain : {false, true}) {
          const CHAR16* UpperEnd = NULL;
          const CHAR16* OtherEnd = NULL;
          UINTN UpperValue = kUntouched;
          UINTN OtherValue = kUntouched;
          EFI_STATUS UpperStatus = Plain ? Reader.Plain(Upper.c_str(), &UpperEnd, &UpperValue)
                                         : Reader.Fast(Upper.c_str(), &UpperEnd, &UpperValue);
          EFI_STATUS OtherStatus = Plain ? Reader.Plain(Text.c_str(), &OtherEnd, &OtherValue)
                                         : Reader.Fast(Text.c_str(), &OtherEnd, &OtherValue);
          EXPECT_EQ(OtherStatus, UpperStatus) << Reader.Name << (Plain ? " (plain)" : "");
          EXPECT_EQ(OtherValue, UpperValue) << Reader.Name << (Plain ? " (plain)" : "");
          EXPECT_EQ(OtherEnd - Text.c_str(), UpperEnd - Upper.c_str()) << Reader.Name << (Plain ? " (plain)" : "");
        }
      }
      EXPECT_EQ(HexTextValue(Text.c_str()), HexTextValue(Upper.c_str()));
      EXPECT_EQ(ParseUint(Text.c_str()), ParseUint(Upper.c_str()));
      EXPECT_EQ(plain::ParseUint(Text.c_str()), plain::ParseUint(Upper.c_str()));
    }
  }
}

// What a byte reader leaves in a 16-byte output that starts as 0xA5 everywhere, after its status.
template <typename Read>
std::vector<UINT8> ReadBytes(Read Reader) {
  std::vector<UINT8> Bytes(17, 0xA5);
  Bytes[16] = (UINT8)Reader(Bytes.data());
  return Bytes;
}

TEST(NumberPropertiesTest, UpperAndLowerCaseHexDigitsReadTheSameBytesGuidsAndAddresses) {
  struct Case {
    int line;
    const char16_t* Upper;
    const char16_t* Lower;
  };
  const Case kCases[] = {
      {__LINE__, u"0AFFBC", u"0affbc"},
      {__LINE__, u"12345678-9ABC-DEF0-1122-334455667788", u"12345678-9abc-def0-1122-334455667788"},
      {__LINE__, u"FE80::ABCD:EF01/64", u"fe80::abcd:ef01/64"},
      {__LINE__, u"0XFF::", u"0xff::"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    for (bool Plain : {false, true}) {
      SCOPED_TRACE(Plain ? "plain" : "fast");
      auto Bytes = [&](const char16_t* Text) {
        return ReadBytes([&](UINT8* Out) {
          return Plain ? plain::ParseHexBytes(Text, 6, Out, 16) : ParseHexBytes(Text, 6, Out, 16);
        });
      };
      auto Guid = [&](const char16_t* Text) {
        return ReadBytes([&](UINT8* Out) {
          return Plain ? plain::ParseGuid(Text, (EFI_GUID*)Out) : ParseGuid(Text, (EFI_GUID*)Out);
        });
      };
      auto Address = [&](const char16_t* Text) {
        return ReadBytes([&](UINT8* Out) {
          return Plain ? plain::ParseIpv6Address(Text, (EFI_IPv6_ADDRESS*)Out)
                       : ParseIpv6Address(Text, (EFI_IPv6_ADDRESS*)Out);
        });
      };
      EXPECT_EQ(Bytes(c.Lower), Bytes(c.Upper));
      EXPECT_EQ(Guid(c.Lower), Guid(c.Upper));
      EXPECT_EQ(Address(c.Lower), Address(c.Upper));
    }
  }
}

TEST(NumberPropertiesTest, AValueThatFitsNeverReadsAsOverflow) {
  // Every count of significant digits up to the field's, behind zeros on either side of x.
  for (UINTN Digits = 1; Digits <= 16; ++Digits) {
    UINTN Value = Digits == 16 ? kAllOnes : ((UINTN)1 << (4 * Digits)) - 1;
    for (UINTN ZerosAfter : {0, 1, 2, 15, 16, 17, 30}) {
      for (UINTN ZerosBefore : {1, 3, 20}) {
        std::string Number = std::string(ZerosBefore, '0') + "x" + std::string(ZerosAfter, '0') + std::string(Digits, 'f');
        SCOPED_TRACE(Number);
        std::u16string Text = Wide(Number);
        ExpectEveryReader(kHexReaders, Text, EFI_SUCCESS, Value, Text.size());
        ExpectEveryReader(kNumberReaders, Text, EFI_SUCCESS, Value, Text.size());
        ExpectHexValue(Text, Value);
        ExpectNumberValue(Text, Value);
      }
    }
  }
  // The largest decimal value and its neighbours of one digit fewer.
  for (const char* Number : {"18446744073709551615", "00000000000000000000018446744073709551615",
                             "9999999999999999999", "18446744073709551614"}) {
    SCOPED_TRACE(Number);
    std::u16string Text = Wide(Number);
    UINTN Value = std::stoull(Number);
    ExpectEveryReader(kDecimalReaders, Text, EFI_SUCCESS, Value, Text.size());
    ExpectEveryReader(kNumberReaders, Text, EFI_SUCCESS, Value, Text.size());
    ExpectNumberValue(Text, Value);
  }
}

TEST(NumberPropertiesTest, AValueOnePastTheFieldReadsAllOnesWithTheEndAtTheDigitThatOverflowed) {
  struct Case {
    int line;
    const char16_t* Text;
    bool Hex;
    UINTN End;  // the digit that does not fit
  };
  const std::u16string kFortyZeros(40, u'0');
  const Case kCases[] = {
      {__LINE__, u"18446744073709551616", false, 19},
      {__LINE__, u"0018446744073709551616", false, 21},
      {__LINE__, u" \t18446744073709551620", false, 21},
      {__LINE__, u"184467440737095516150", false, 20},  // the largest value, then one more digit
      {__LINE__, u"0x10000000000000000", true, 18},
      {__LINE__, u"0x010000000000000000", true, 19},
      {__LINE__, u"000x0000000000000000000010000000000000000", true, 40},
      {__LINE__, u"  0X1FFFFFFFFFFFFFFFF", true, 20},
      {__LINE__, u"0xFFFFFFFFFFFFFFFF0", true, 18},
      {__LINE__, u"000x0EC31242A7cF89aBedc8Cc08e", true, 21},
      {__LINE__, u"0x080000000000000000", true, 19},
      {__LINE__, u"0x000000000000000000008000000000000000F", true, 38},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::u16string Text = c.Text;
    ExpectEveryReader(c.Hex ? kHexReaders : kDecimalReaders, Text, EFI_UNSUPPORTED, kAllOnes, c.End);
    ExpectEveryReader(kNumberReaders, Text, EFI_UNSUPPORTED, kAllOnes, c.End);
    ExpectNumberValue(Text, kAllOnes);
    if (c.Hex) ExpectHexValue(Text, kAllOnes);
    ExpectHexValue(kFortyZeros + u"10000000000000000", kAllOnes);
  }
}

// Each reader and its twin give the same status, value, end pointer, bytes and cut text on
// texts at the edges of their steps, the cases of the issue and examples of the readers.
TEST(FastMatchesPlainTest, NumberAndParameterReaders) {
  const std::u16string kTexts[] = {
      u"", u"0", u"x", u"0x", u"0xg", u"0xx1", u"00x1F", u" x1F", u"\t0x10", u"0\t5", u"   0042abc",
      u"18446744073709551615", u"18446744073709551616", u"0x00000000000000000001", u"0x08000000000000000",
      u"000x000000000FfffFFffFfFfFFFf", u"000x0EC31242A7cF89aBedc8Cc08e", u"0x0000000000000000FFFFFFFFFFFFFFFF",
      u"0x0584223720368655555555555555", u"a,,b", u"a,", u",", u" 1 , 2", u"0x10,010,x10,,12abc,0x1Fg",
      u"0000000000000000000000000000000000000000", u"  0", u"0 x1", u"1x5", u"0x0x1",
      // Where the common shapes' short reading hands over to the general one: 16 and 17
      // hexadecimal digits, 19 and 20 decimal ones, each a number or one that overflows.
      u"0x123456789aBcDeF0", u"0X123456789ABCDEF0,1", u"0x123456789ABCDEF01", u"0xFFFFFFFFFFFFFFFF",
      u"0XFFFFFFFFFFFFFFFFF", u"0x1FFFFFFFFFFFFFFFF", u"9999999999999999999", u"9999999999999999999,0x1",
      u"18446744073709551615,", u"99999999999999999999", u"1234567890123456789x", u"7x1", u"0X", u"9",
  };
  for (const std::u16string& Text : kTexts) {
    SCOPED_TRACE(twins::Printable(Text));
    EXPECT_EQ(twins::CompareNumberReaders(Text), "");
  }
}

TEST(FastMatchesPlainTest, AddressReaders) {
  const std::u16string kTexts[] = {
      u"0aFF", u"0G12", u"AB", u"12345678-9ABC-DEF0-1122-334455667788xyz", u"12345678-9ABC-DEF0-1122+334455667788",
      u"12345678-9ABC-DEF0-1122-33445566778", u"1.2.3.4", u"01.02.03.004", u"1.2.3", u"256.1.1.1", u"1..2.3.4",
      u" 1.2.3.4", u"1.2.3.4abc", u"1.2.3.4.5", u"1.2.3.4/32", u"1.2.3.4/", u"1.2.3.4/33", u"1.2.3.4/24/16",
      u"1.2.3.4/24/99", u"99999999999999999999.1.1.1", u"::", u"::1", u"1::", u"1:2:3:4:5:6:7:8", u"1:2:3:4:5:6:7",
      u"1::2:3:4:5:6:7:8", u"1:2:3:4:5:6:7::8", u"1::2::3", u":1", u"12345::", u"fe80::1/129", u"fe80::1/",
      u"fe80::1/64", u"1::/64", u"1:2:3:4:5:6:7:8:", u"1:2:3:4:5:6:7:8::", u"1:::2", u"0x1::", u"::ffff:1.2.3.4",
      u"::/64", u"::/a", u"0000::", u"0x0000000000000000001::", u"fe80::1/0x10",
  };
  for (const std::u16string& Text : kTexts) {
    SCOPED_TRACE(twins::Printable(Text));
    EXPECT_EQ(twins::CompareAddressReaders(Text), "");
  }
  // The counts and buffer sizes of ParseHexBytes' own tests.
  EXPECT_EQ(twins::CompareHexBytes(u"0aFF", 3, 2), "");
  EXPECT_EQ(twins::CompareHexBytes(u"0aFF", 4, 1), "");
  EXPECT_EQ(twins::CompareHexBytes(u"0aFF", 1000002, 600000), "");
}

// Texts drawn from the characters the readers stop at, from a fixed seed: the same texts on
// every run, far more of them than a table holds.
TEST(FastMatchesPlainTest, DrawnTexts) {
  const char16_t kAlphabet[] = u"0000xX1aF9f :./,-g\t";
  const UINTN kTexts = 3000;
  UINT64 State = 0x9E3779B97F4A7C15ull;
  for (UINTN Drawn = 0; Drawn < kTexts; ++Drawn) {
    std::u16string Text;
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    UINTN Length = (State >> 33) % 48;
    for (UINTN Index = 0; Index < Length; ++Index) {
      State = State * 6364136223846793005ull + 1442695040888963407ull;
      Text += kAlphabet[(State >> 33) % (ARRAY_SIZE(kAlphabet) - 1)];
    }
    SCOPED_TRACE(twins::Printable(Text));
    ASSERT_EQ(twins::CompareNumberReaders(Text), "");
    ASSERT_EQ(twins::CompareAddressReaders(Text), "");
  }
}

}  // namespace
