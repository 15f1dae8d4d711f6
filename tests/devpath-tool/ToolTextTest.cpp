#include "host/devpath-tool/ToolText.h"

#include <gtest/gtest.h>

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

}  // namespace
