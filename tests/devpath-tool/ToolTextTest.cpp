#include "host/devpath-tool/ToolText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Sixteen digits are read at once, the rest one by one: these texts put every kind of
// character in every place of both.
const std::string kDigits = "00112233445566778899AaBbCcDdEeFf0f1e2d3c";
const std::vector<UINT8> kBytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                   0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x0F, 0x1E, 0x2D, 0x3C};

TEST(ToolTextTest, HexDigitsOfEitherCaseAreBytesWhereverBlanksStand) {
  std::vector<UINT8> Bytes;
  size_t BadOffset = 99;
  std::string Why;
  ASSERT_TRUE(ParseHexText(kDigits, &Bytes, &BadOffset, &Why)) << Why;
  EXPECT_EQ(Bytes, kBytes);
  for (const char* Blank : {" ", "\t", "\r\n", "\v\f"}) {
    for (size_t Position = 0; Position <= kDigits.size(); ++Position) {
      SCOPED_TRACE(Position);
      std::string Text = kDigits;
      Text.insert(Position, Blank);
      Bytes.clear();
      ASSERT_TRUE(ParseHexText(Text, &Bytes, &BadOffset, &Why)) << Why;
      EXPECT_EQ(Bytes, kBytes);
    }
  }
}

TEST(ToolTextTest, AnyOtherCharacterIsNamedAtItsOffset) {
  for (char Bad : {'g', 'G', 'x', '/', ':', '@', '`', '\0', '\x80', '\xB0', '\xFF'}) {
    for (size_t Position = 0; Position < kDigits.size(); ++Position) {
      SCOPED_TRACE(testing::Message() << Position << " " << (int)(unsigned char)Bad);
      std::string Text = kDigits;
      Text[Position] = Bad;
      std::vector<UINT8> Bytes = {0xEE};
      size_t BadOffset = 99;
      std::string Why;
      EXPECT_FALSE(ParseHexText(Text, &Bytes, &BadOffset, &Why));
      EXPECT_EQ(BadOffset, Position);
      EXPECT_EQ(Why, "not a hexadecimal digit");
      EXPECT_EQ(Bytes, std::vector<UINT8>{0xEE});
    }
  }
}

TEST(ToolTextTest, AnOddDigitIsNamedAtItsOffset) {
  struct Case {
    int line;
    std::string Text;
    size_t BadOffset;
  };
  const Case kCases[] = {
      {__LINE__, "0", 0},
      {__LINE__, kDigits.substr(0, 17), 16},
      {__LINE__, kDigits.substr(0, 33), 32},
      {__LINE__, kDigits.substr(0, 33) + "  ", 32},
      {__LINE__, kDigits.substr(0, 15) + " " + kDigits.substr(15, 18), 33},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes;
    size_t BadOffset = 99;
    std::string Why;
    EXPECT_FALSE(ParseHexText(c.Text, &Bytes, &BadOffset, &Why));
    EXPECT_EQ(BadOffset, c.BadOffset);
    EXPECT_EQ(Why, "unpaired hexadecimal digit (odd digit count)");
  }
}

// Eight bytes are written at once, the rest one by one: every byte value stands in every
// place of both, after what the string held, against digits written one at a time.
TEST(ToolTextTest, EachByteIsItsTwoCapitalDigits) {
  for (size_t Count = 0; Count <= 24; ++Count) {
    for (unsigned Seed = 0; Seed < 256; Seed += 5) {
      SCOPED_TRACE(testing::Message() << Count << " bytes from " << Seed);
      std::vector<UINT8> Bytes;
      std::string Expected = "kept ";
      for (size_t Index = 0; Index < Count; ++Index) {
        Bytes.push_back((UINT8)(Seed + 37 * Index));
        char Pair[3];
        std::snprintf(Pair, sizeof Pair, "%02X", Bytes.back());
        Expected += Pair;
      }
      std::string Out = "kept ";
      AppendHexText(&Out, Bytes.data(), Bytes.size());
      EXPECT_EQ(Out, Expected);
      EXPECT_EQ(HexText(Bytes.data(), Bytes.size()), Expected.substr(5));
    }
  }
}

// ASCII goes eight bytes a step: a two-byte character, a four-byte one (a surrogate pair)
// and a bad byte in each place of an ASCII text read as one at a time would, with the
// offset of the bad byte, and the output untouched by a text that is not UTF-8.
TEST(ToolTextTest, Utf8IsReadTheSameWhereverTheAsciiRunsEnd) {
  const std::string kAscii = "PciRoot(0x0)/Pci(0x1F,0x2)";
  struct Case {
    int line;
    std::string Inserted;
    std::u16string Units;  // empty: not UTF-8
  };
  const Case kCases[] = {
      {__LINE__, "", u""},
      {__LINE__, "\xC3\xA9", u"\u00E9"},
      {__LINE__, "\xF0\x9F\x98\x80", u"\U0001F600"},
      {__LINE__, "\x80", u""},
      {__LINE__, "\xC3", u""},
      {__LINE__, "\xE0\x80\x80", u""},
  };
  for (const Case& c : kCases) {
    for (size_t Position = 0; Position <= kAscii.size(); ++Position) {
      SCOPED_TRACE(testing::Message() << c.line << " at " << Position);
      std::string Text = kAscii.substr(0, Position) + c.Inserted + kAscii.substr(Position);
      std::u16string Wide = u"untouched";
      size_t BadOffset = 99;
      bool Good = c.Inserted.empty() || !c.Units.empty();
      EXPECT_EQ(Utf8ToUtf16(Text, &Wide, &BadOffset), Good);
      if (Good) {
        std::u16string Ascii(kAscii.begin(), kAscii.end());
        EXPECT_TRUE(Wide == Ascii.substr(0, Position) + c.Units + Ascii.substr(Position));
        EXPECT_EQ(BadOffset, 99u);
      } else {
        EXPECT_TRUE(Wide == u"untouched");
        EXPECT_EQ(BadOffset, Position);
      }
    }
  }
}

}  // namespace
