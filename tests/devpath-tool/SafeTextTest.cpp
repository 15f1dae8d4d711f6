/*
 * Checks that control characters, invisible or direction-changing code points and broken encoding
 * come out as backslash escapes, and other text as UTF-8. VisibleText takes UTF-16, by length or
 * zero-terminated; VisibleUtf8 takes bytes. Two tests run tables of input and expected output, and
 * the one between them moves a unit through a longer text, where its place must not change the
 * result.
 */
#include "host/devpath-tool/SafeText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafeTextTest, UnsafeUnitsAreEscapedAndTheRestWrittenAsUtf8) {
  struct Case {
    // Holds the row's own source line, so a failure in the shared loop names its row.
    int line;
    std::u16string Text;
    std::string Shown;
  };
  const Case kCases[] = {
      {__LINE__, u"", ""},
      {__LINE__, u"Windows Boot Manager", "Windows Boot Manager"},
      {__LINE__, u"\\EFI\\BOOT", "\\EFI\\BOOT"},
      {__LINE__, u"a\nb\tc\r", "a\\x0Ab\\x09c\\x0D"},
      {__LINE__, u"\x1B[31mred", "\\x1B[31mred"},
      {__LINE__, u"\x7F\x0080\x009B\x00A0", "\\x7F\\x80\\x9B\xC2\xA0"},
      {__LINE__, u"\x201C\x00E9\xD83D\xDE00", "\xE2\x80\x9C\xC3\xA9\xF0\x9F\x98\x80"},
      {__LINE__, u"a\x202E" u"fdp.exe", "a\\u202Efdp.exe"},               // right-to-left override
      {__LINE__, u"\x202A\x202B\x202C\x202D", "\\u202A\\u202B\\u202C\\u202D"},
      {__LINE__, u"\x2066x\x2067\x2068\x2069", "\\u2066x\\u2067\\u2068\\u2069"},  // isolates
      {__LINE__, u"\x2029\x202F", "\\u2029\xE2\x80\xAF"},  // a separator; the narrow no-break space shows
      {__LINE__, u"z\x200B\x200C\x200D\x200E\x200F", "z\\u200B\\u200C\\u200D\\u200E\\u200F"},
      {__LINE__, u"\x00AD\x2060\x061C\x180E\x3164", "\\u00AD\\u2060\\u061C\\u180E\\u3164"},
      {__LINE__, u"\xFEFF" u"boot", "\\uFEFFboot"},
      {__LINE__, u"\xFFFE\xFFFF\xFDD0\xFFFD", "\\uFFFE\\uFFFF\\uFDD0\xEF\xBF\xBD"},
      {__LINE__, u"\xDC00!", "\\uDC00!"},       // a low surrogate alone
      {__LINE__, u"\xD800", "\\uD800"},         // a high surrogate at the end
      {__LINE__, u"\xD800\xD800\xDC00", "\\uD800\xF0\x90\x80\x80"},
      {__LINE__, u"\xDB40\xDC01" u"a", "\\U000E0001a"},  // a tag character
      {__LINE__, u"\xFE0F", "\\uFE0F"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(VisibleText(c.Text), c.Shown);
  }
}

// Printable ASCII goes eight units at a time: one unit of each kind in every place of a
// text longer than two such steps, and the ends of the printable range beside them.
TEST(SafeTextTest, EveryPlaceOfALongTextShowsItsUnitAsAShortOneDoes) {
  struct Case {
    int line;
    char16_t Unit;
    std::string Shown;
  };
  // 0x0120 and 0xFF20 have the low byte of a space, so a check of low bytes alone would wrongly
  // take them for ASCII.
  const Case kCases[] = {
      {__LINE__, u' ', " "},          {__LINE__, u'~', "~"},
      {__LINE__, 0x0000, "\\x00"},   {__LINE__, 0x001F, "\\x1F"},
      {__LINE__, 0x007F, "\\x7F"},   {__LINE__, 0x0080, "\\x80"},
      {__LINE__, 0x00E9, "\xC3\xA9"}, {__LINE__, 0x0120, "\xC4\xA0"},
      {__LINE__, 0x202E, "\\u202E"}, {__LINE__, 0xFF20, "\xEF\xBC\xA0"},
      {__LINE__, 0xDC00, "\\uDC00"},
  };
  const std::u16string kText = u"PciRoot(0x0)/Pci(0x1D,0x0)/x";
  for (const Case& c : kCases) {
    for (size_t Position = 0; Position < kText.size(); ++Position) {
      SCOPED_TRACE(testing::Message() << c.line << " at " << Position);
      std::u16string Text = kText;
      Text[Position] = c.Unit;
      std::string Shown = std::string(kText.begin(), kText.begin() + Position) + c.Shown +
                          std::string(kText.begin() + Position + 1, kText.end());
      EXPECT_EQ(VisibleText(Text), Shown);
      // A zero unit would end the terminated text early, so only the call with a length can be
      // checked.
      if (c.Unit == 0) continue;
      EXPECT_EQ(VisibleText((const CHAR16*)Text.c_str()), Shown);
      // Ending with the unit: every length of a terminated text.
      std::u16string Prefix = Text.substr(0, Position + 1);
      // Cuts the units after Position off the expected text: 0x7F at position 2 makes 31
      // characters, less 25, leaving Pc\x7F.
      EXPECT_EQ(VisibleText((const CHAR16*)Prefix.c_str()), Shown.substr(0, Shown.size() - (kText.size() - Position - 1)));
    }
  }
}

TEST(SafeTextTest, Utf8KeepsItsTextAndEscapesBadBytesAndUnsafePoints) {
  struct Case {
    int line;
    std::string Bytes;
    std::string Shown;
  };
  const Case kCases[] = {
      {__LINE__, "", ""},
      {__LINE__, "BO", "BO"},
      {__LINE__, "caf\xC3\xA9", "caf\xC3\xA9"},
      {__LINE__, "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {__LINE__, "\xE2\x80\xAE" "abc", "\\u202Eabc"},
      {__LINE__, "\xEF\xBB\xBF" "x", "\\uFEFFx"},
      {__LINE__, "\xFF\xC3", "\\xFF\\xC3"},
      {__LINE__, "\xC0\x80", "\\xC0\\x80"},               // overlong NUL
      {__LINE__, "\xED\xA0\x80", "\\xED\\xA0\\x80"},      // a surrogate written as UTF-8
      {__LINE__, "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {__LINE__, std::string("a\0b", 3), "a\\x00b"},
      {__LINE__, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(VisibleUtf8(c.Bytes), c.Shown);
  }
}

}  // namespace
