#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/AddressParse.h"
#include "support/NumberParse.h"

namespace {

constexpr UINT8 kUntouched = 0xEE;

std::vector<UINT8> Bytes(std::initializer_list<int> Values) {
  std::vector<UINT8> Result;
  for (int Value : Values) Result.push_back((UINT8)Value);
  return Result;
}

template <typename T>
std::vector<UINT8> BytesOf(const T& Value) {
  const UINT8* Start = (const UINT8*)&Value;
  return std::vector<UINT8>(Start, Start + sizeof(T));
}

template <typename T>
T Untouched() {
  T Value;
  std::memset(&Value, kUntouched, sizeof(Value));
  return Value;
}

// A NULL text or a NULL result is refused before anything is read or written.
template <typename Value>
void CheckNullArguments(EFI_STATUS(EFIAPI* Parse)(const CHAR16*, Value*), const CHAR16* Good) {
  Value Result = Untouched<Value>();
  EXPECT_EQ(Parse(NULL, &Result), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Parse(Good, NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BytesOf(Result), BytesOf(Untouched<Value>()));
}

// ---- ParseHexBytes

TEST(ParseHexBytesTest, ChecksCountBufferAndDigitsBeforeWriting) {
  struct Case {
    int line;
    const CHAR16* Text;
    UINTN Count;
    UINTN BufferSize;
    EFI_STATUS Status;
    std::vector<UINT8> Written;  // the count / 2 bytes on success
  };
  const Case kCases[] = {
      {__LINE__, u"0aFF", 4, 2, EFI_SUCCESS, Bytes({0x0A, 0xFF})},
      {__LINE__, u"0aFF", 4, 6, EFI_SUCCESS, Bytes({0x0A, 0xFF})},  // bytes past count / 2 stay
      {__LINE__, u"0aFF99", 4, 2, EFI_SUCCESS, Bytes({0x0A, 0xFF})},  // characters past count unread
      {__LINE__, u"a1B2c3", 6, 3, EFI_SUCCESS, Bytes({0xA1, 0xB2, 0xC3})},
      {__LINE__, u"0aFF", 0, 0, EFI_SUCCESS, Bytes({})},
      {__LINE__, u"", 0, 2, EFI_SUCCESS, Bytes({})},
      {__LINE__, u"0aFF", 3, 2, EFI_INVALID_PARAMETER, {}},
      {__LINE__, u"0aFF", 4, 1, EFI_BUFFER_TOO_SMALL, {}},
      {__LINE__, u"0aF", 3, 0, EFI_INVALID_PARAMETER, {}},  // the count is tested first
      {__LINE__, u"0G12", 4, 2, EFI_UNSUPPORTED, {}},
      {__LINE__, u"0a1G", 4, 2, EFI_UNSUPPORTED, {}},       // a bad last digit writes nothing
      {__LINE__, u"AB", 4, 2, EFI_UNSUPPORTED, {}},         // the text ends early
      {__LINE__, u" AB", 2, 1, EFI_UNSUPPORTED, {}},
      {__LINE__, u"0x12", 4, 2, EFI_UNSUPPORTED, {}},
      {__LINE__, u"12", MAX_TEXT_LENGTH + 2, MAX_TEXT_LENGTH, EFI_INVALID_PARAMETER, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    UINT8 Buffer[8];
    std::memset(Buffer, kUntouched, sizeof(Buffer));
    EXPECT_EQ(ParseHexBytes(c.Text, c.Count, Buffer, c.BufferSize), c.Status);
    std::vector<UINT8> Expected(sizeof(Buffer), kUntouched);
    std::copy(c.Written.begin(), c.Written.end(), Expected.begin());
    EXPECT_EQ(std::vector<UINT8>(Buffer, Buffer + sizeof(Buffer)), Expected);
  }
}

TEST(ParseHexBytesTest, NullArgumentsComeFirst) {
  UINT8 Buffer[2] = {kUntouched, kUntouched};
  EXPECT_EQ(ParseHexBytes(NULL, 4, Buffer, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHexBytes(NULL, 0, Buffer, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHexBytes(u"0aFF", 4, NULL, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHexBytes(u"", 0, NULL, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Buffer[0], kUntouched);
  EXPECT_EQ(Buffer[1], kUntouched);
}

TEST(ParseHexBytesTest, TakesTheLongestCount) {
  std::u16string Text(MAX_TEXT_LENGTH, u'f');
  Text[0] = u'1';
  std::vector<UINT8> Buffer(MAX_TEXT_LENGTH / 2 + 1, kUntouched);
  EXPECT_EQ(ParseHexBytes((const CHAR16*)Text.c_str(), MAX_TEXT_LENGTH, Buffer.data(), MAX_TEXT_LENGTH / 2),
            EFI_SUCCESS);
  EXPECT_EQ(Buffer[0], 0x1F);
  EXPECT_EQ(Buffer[MAX_TEXT_LENGTH / 2 - 1], 0xFF);
  EXPECT_EQ(Buffer[MAX_TEXT_LENGTH / 2], kUntouched);
}

// ---- ParseGuid

TEST(ParseGuidTest, ReadsTheFixedForm) {
  EFI_GUID Expected = {0x12345678, 0x9ABC, 0xDEF0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
  struct Case {
    int line;
    const CHAR16* Text;
  };
  const Case kCases[] = {
      {__LINE__, u"12345678-9ABC-DEF0-1122-334455667788"},
      {__LINE__, u"12345678-9abc-def0-1122-334455667788"},
      {__LINE__, u"12345678-9ABC-DEF0-1122-334455667788,more)"},  // the rest is not read
      {__LINE__, u"12345678-9ABC-DEF0-1122-3344556677889"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EFI_GUID Guid = Untouched<EFI_GUID>();
    EXPECT_EQ(ParseGuid(c.Text, &Guid), EFI_SUCCESS);
    EXPECT_EQ(BytesOf(Guid), BytesOf(Expected));
  }
}

TEST(ParseGuidTest, RefusesBrokenFormsAndWritesNothing) {
  const std::u16string Good = u"12345678-9ABC-DEF0-1122-334455667788";
  std::vector<std::u16string> Texts;
  for (UINTN Dash : {8, 13, 18, 23}) {
    std::u16string Text = Good;
    Text[Dash] = u'0';  // dash missing
    Texts.push_back(Text);
    Texts.push_back(Good.substr(0, Dash));  // text ends where the dash should be
  }
  for (UINTN Position = 0; Position < Good.size(); ++Position) {
    if (Good[Position] == u'-') continue;
    std::u16string Text = Good;
    Text[Position] = u'g';  // a non-digit in every digit position
    Texts.push_back(Text);
    Texts.push_back(Good.substr(0, Position));  // the text ends early
  }
  Texts.push_back(u" 12345678-9ABC-DEF0-1122-334455667788");
  Texts.push_back(u"{12345678-9ABC-DEF0-1122-334455667788}");
  Texts.push_back(u"12345678-9ABC-DEF0-1122-33445566778");
  for (const std::u16string& Text : Texts) {
    SCOPED_TRACE(std::string(Text.begin(), Text.end()));
    EFI_GUID Guid = Untouched<EFI_GUID>();
    EXPECT_EQ(ParseGuid((const CHAR16*)Text.c_str(), &Guid), EFI_UNSUPPORTED);
    EXPECT_EQ(BytesOf(Guid), BytesOf(Untouched<EFI_GUID>()));
  }
}

TEST(ParseGuidTest, NullArguments) {
  CheckNullArguments(ParseGuid, u"12345678-9ABC-DEF0-1122-334455667788");
}

// ---- ParseIpv4Address

struct AddressCase {
  int line;
  std::u16string Text;
  EFI_STATUS Status;
  std::vector<UINT8> Address;  // on success
};

template <typename Address>
void CheckAddress(EFI_STATUS(EFIAPI* Parse)(const CHAR16*, Address*), const AddressCase& c) {
  Address Result = Untouched<Address>();
  EXPECT_EQ(Parse((const CHAR16*)c.Text.c_str(), &Result), c.Status);
  EXPECT_EQ(BytesOf(Result), c.Status == EFI_SUCCESS ? c.Address : BytesOf(Untouched<Address>()));
}

TEST(ParseIpv4AddressTest, AddressesAndPrefixes) {
  const std::vector<UINT8> k1234 = Bytes({1, 2, 3, 4});
  const AddressCase kCases[] = {
      {__LINE__, u"1.2.3.4", EFI_SUCCESS, k1234},
      {__LINE__, u"01.02.03.004", EFI_SUCCESS, k1234},
      {__LINE__, u"0.0.0.0", EFI_SUCCESS, Bytes({0, 0, 0, 0})},
      {__LINE__, u"255.255.255.255", EFI_SUCCESS, Bytes({255, 255, 255, 255})},
      {__LINE__, u"192.168.000000000000000000000001.10", EFI_SUCCESS, Bytes({192, 168, 1, 10})},
      {__LINE__, u"1.2.3.4abc", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4.5", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4,rest", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/32", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/0", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/x", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/24/16", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/24/", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/33", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.4/24/99", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.4/99999999999999999999", EFI_UNSUPPORTED, {}},  // overflow
      {__LINE__, u"1.2.3", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3/8", EFI_UNSUPPORTED, {}},
      {__LINE__, u"256.1.1.1", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.1.1.256", EFI_UNSUPPORTED, {}},
      {__LINE__, u"18446744073709551616.1.1.1", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1..2.3.4", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1,2.3.4", EFI_UNSUPPORTED, {}},
      {__LINE__, u" 1.2.3.4", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1. 2.3.4", EFI_UNSUPPORTED, {}},
      {__LINE__, u"", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.4" + std::u16string(MAX_TEXT_LENGTH - 7, u' '), EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4" + std::u16string(MAX_TEXT_LENGTH - 6, u' '), EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.256" + std::u16string(20, u'0'), EFI_UNSUPPORTED, {}},  // no wrap back under 256
      {__LINE__, u"1.2.3.4/" + std::u16string(30, u'0') + u"32", EFI_SUCCESS, k1234},
      // Numbers that run up to the end of the longest text, and one past it.
      {__LINE__, u"1.2.3." + std::u16string(MAX_TEXT_LENGTH - 7, u'0') + u"4", EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3." + std::u16string(MAX_TEXT_LENGTH - 6, u'0') + u"4", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.4/" + std::u16string(MAX_TEXT_LENGTH - 8, u'0'), EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/" + std::u16string(MAX_TEXT_LENGTH - 7, u'0'), EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.4/" + std::u16string(MAX_TEXT_LENGTH - 8, u'/'), EFI_SUCCESS, k1234},
      {__LINE__, u"1.2.3.4/" + std::u16string(MAX_TEXT_LENGTH - 7, u'/'), EFI_UNSUPPORTED, {}},
  };
  for (const AddressCase& c : kCases) {
    SCOPED_TRACE(c.line);
    CheckAddress(ParseIpv4Address, c);
  }
}

TEST(ParseIpv4AddressTest, UnterminatedOverlongTextIsRefusedWithinTheBound) {
  // No terminator anywhere: a read past the bound would leave the vector (ASan).
  for (const std::u16string& Start : {std::u16string(u"1.2.3."), std::u16string(u"1.2.3.4/")}) {
    SCOPED_TRACE((int)Start.size());
    std::vector<CHAR16> Text(MAX_TEXT_BOUND, u'0');
    std::copy(Start.begin(), Start.end(), Text.begin());
    EFI_IPv4_ADDRESS Address = Untouched<EFI_IPv4_ADDRESS>();
    EXPECT_EQ(ParseIpv4Address(Text.data(), &Address), EFI_UNSUPPORTED);
    EXPECT_EQ(BytesOf(Address), BytesOf(Untouched<EFI_IPv4_ADDRESS>()));
  }
}

TEST(ParseIpv4AddressTest, EverySlashIntroducesAPrefixOverTheLongestText) {
  // About half a million prefixes: each one is range-tested, the last one decides.
  std::u16string Prefixes;
  while (Prefixes.size() + 3 <= MAX_TEXT_LENGTH - 7) Prefixes += u"/32";
  EFI_IPv4_ADDRESS Address = Untouched<EFI_IPv4_ADDRESS>();
  std::u16string Good = u"1.2.3.4" + Prefixes;
  EXPECT_EQ(ParseIpv4Address((const CHAR16*)Good.c_str(), &Address), EFI_SUCCESS);
  EXPECT_EQ(BytesOf(Address), Bytes({1, 2, 3, 4}));
  Address = Untouched<EFI_IPv4_ADDRESS>();
  std::u16string Bad = Good;
  Bad.back() = u'3';  // ".../33"
  EXPECT_EQ(ParseIpv4Address((const CHAR16*)Bad.c_str(), &Address), EFI_UNSUPPORTED);
  EXPECT_EQ(BytesOf(Address), BytesOf(Untouched<EFI_IPv4_ADDRESS>()));
}

TEST(ParseIpv4AddressTest, NullArguments) {
  CheckNullArguments(ParseIpv4Address, u"1.2.3.4");
}

// ---- ParseIpv6Address

TEST(ParseIpv6AddressTest, AddressesAndPrefixes) {
  const std::vector<UINT8> kZeros(16, 0);
  const std::vector<UINT8> kEight = Bytes({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8});
  const std::vector<UINT8> kOneFirst = Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::vector<UINT8> kOneLast = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  const std::vector<UINT8> kFe80One = Bytes({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  const AddressCase kCases[] = {
      {__LINE__, u"::", EFI_SUCCESS, kZeros},
      {__LINE__, u"::1", EFI_SUCCESS, kOneLast},
      {__LINE__, u"1::", EFI_SUCCESS, kOneFirst},
      {__LINE__, u"1:2:3:4:5:6:7:8", EFI_SUCCESS, kEight},
      {__LINE__, u"0001:0002:0003:0004:0005:0006:0007:0008", EFI_SUCCESS, kEight},
      {__LINE__, u"fe80::1", EFI_SUCCESS, kFe80One},
      {__LINE__, u"FE80::1", EFI_SUCCESS, kFe80One},
      {__LINE__, u"1:2::7:8", EFI_SUCCESS, Bytes({0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8})},
      {__LINE__, u"1::3:4:5:6:7:8", EFI_SUCCESS, Bytes({0, 1, 0, 0, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8})},
      {__LINE__, u"::2:3:4:5:6:7:8", EFI_SUCCESS, Bytes({0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8})},
      {__LINE__, u"1:2:3:4:5:6:7::", EFI_SUCCESS, Bytes({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0})},
      {__LINE__, u"abcd:ef01::", EFI_SUCCESS, Bytes({0xAB, 0xCD, 0xEF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      // prefix lengths are range-tested, not kept
      {__LINE__, u"fe80::1/64", EFI_SUCCESS, kFe80One},
      {__LINE__, u"fe80::1/128", EFI_SUCCESS, kFe80One},
      {__LINE__, u"fe80::1/0", EFI_SUCCESS, kFe80One},
      {__LINE__, u"fe80::1/64/99999", EFI_SUCCESS, kFe80One},  // nothing after the prefix is read
      {__LINE__, u"1::/64", EFI_SUCCESS, kOneFirst},
      {__LINE__, u"::/0", EFI_SUCCESS, kZeros},
      {__LINE__, u"1::/129", EFI_UNSUPPORTED, {}},  // a slash after "::" still introduces a prefix
      {__LINE__, u"::/", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1:2:3:4:5:6:7:8/64", EFI_SUCCESS, kEight},
      {__LINE__, u"fe80::1/129", EFI_UNSUPPORTED, {}},
      {__LINE__, u"fe80::1/", EFI_UNSUPPORTED, {}},
      {__LINE__, u"fe80::1/a", EFI_UNSUPPORTED, {}},   // no decimal digit consumed
      {__LINE__, u"fe80::1/ 64", EFI_UNSUPPORTED, {}},
      {__LINE__, u"fe80::1/:", EFI_UNSUPPORTED, {}},
      {__LINE__, u"fe80::1/99999999999999999999", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1:/64", EFI_UNSUPPORTED, {}},
      // what follows the eighth group's colon is not read
      {__LINE__, u"1:2:3:4:5:6:7:8:", EFI_SUCCESS, kEight},
      {__LINE__, u"1:2:3:4:5:6:7:8::", EFI_SUCCESS, kEight},
      {__LINE__, u"1:2:3:4:5:6:7:8:9", EFI_SUCCESS, kEight},
      {__LINE__, u"1:2:3:4:5:6:7:8,x", EFI_SUCCESS, kEight},
      {__LINE__, u"1:::2", EFI_SUCCESS, kOneFirst},  // the loop ends at the third colon
      {__LINE__, u"0x1::", EFI_SUCCESS, kOneFirst},  // a 0x prefix within four characters
      {__LINE__, u"0x12::", EFI_SUCCESS, Bytes({0, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {__LINE__, u"0x123::", EFI_UNSUPPORTED, {}},   // five characters
      {__LINE__, u"::ffff:1.2.3.4", EFI_SUCCESS,
       Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 1})},
      // refusals
      {__LINE__, u"1:2:3:4:5:6:7", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1::2:3:4:5:6:7:8", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1:2:3:4:5:6:7::8", EFI_UNSUPPORTED, {}},
      {__LINE__, u"::1:2:3:4:5:6:7:8", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1::2::3", EFI_UNSUPPORTED, {}},
      {__LINE__, u"::1::", EFI_UNSUPPORTED, {}},
      {__LINE__, u":1", EFI_UNSUPPORTED, {}},
      {__LINE__, u":", EFI_UNSUPPORTED, {}},
      {__LINE__, u"12345::", EFI_UNSUPPORTED, {}},
      {__LINE__, u"00001::", EFI_UNSUPPORTED, {}},
      {__LINE__, u"10000000000000000::", EFI_UNSUPPORTED, {}},  // a group that overflows
      {__LINE__, u"", EFI_UNSUPPORTED, {}},
      {__LINE__, u" ::1", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1:2", EFI_UNSUPPORTED, {}},
      {__LINE__, u"1.2.3.4", EFI_UNSUPPORTED, {}},
      {__LINE__, u"fe80::1" + std::u16string(MAX_TEXT_LENGTH - 7, u' '), EFI_SUCCESS, kFe80One},
      {__LINE__, u"fe80::1" + std::u16string(MAX_TEXT_LENGTH - 6, u' '), EFI_UNSUPPORTED, {}},
      // Measured from the first number on: a leading "::" is not counted.
      {__LINE__, u"::1" + std::u16string(MAX_TEXT_LENGTH - 1, u' '), EFI_SUCCESS, kOneLast},
      {__LINE__, u"::1" + std::u16string(MAX_TEXT_LENGTH, u' '), EFI_UNSUPPORTED, {}},
      {__LINE__, u"1::2/64" + std::u16string(MAX_TEXT_LENGTH - 7, u' '), EFI_SUCCESS,
       Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2})},
      {__LINE__, u"1::2/64" + std::u16string(MAX_TEXT_LENGTH - 6, u' '), EFI_UNSUPPORTED, {}},
  };
  for (const AddressCase& c : kCases) {
    SCOPED_TRACE(c.line);
    CheckAddress(ParseIpv6Address, c);
  }
}

TEST(ParseIpv6AddressTest, NullArguments) {
  CheckNullArguments(ParseIpv6Address, u"::1");
}

}  // namespace
