#include "host/bootconfig/LoadOptionText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/common/HostPoolFixture.h"

namespace {

using namespace load_option_bytes;

TEST(LoadOptionTextTest, AttributesShowTheirHexAndEveryNamedBitAndCategory) {
  struct Case {
    int line;
    UINT32 Attributes;
    std::string Text;
  };
  const Case kCases[] = {
      {__LINE__, 0x00000000, "0x00000000 (category boot)"},
      {__LINE__, 0x00000001, "0x00000001 (active, category boot)"},
      {__LINE__, 0x0000010B, "0x0000010B (active, force-reconnect, hidden, category app)"},
      {__LINE__, 0x00000108, "0x00000108 (hidden, category app)"},
      {__LINE__, 0x00001F00, "0x00001F00 (category 0x00001F00)"},
      {__LINE__, 0x00000204, "0x00000204 (category 0x00000200, other 0x00000004)"},
      {__LINE__, 0xFFFFFFFF, "0xFFFFFFFF (active, force-reconnect, hidden, category 0x00001F00, other 0xFFFFE0F4)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LoadOptionAttributesText(c.Attributes), c.Text);
  }
}

TEST(LoadOptionTextTest, OptionalDataIsTextOnlyWhenItIsPrintableUtf16) {
  struct Case {
    int line;
    std::string Data;
    bool IsText;
    std::u16string Text;
  };
  const Case kCases[] = {
      {__LINE__, "4100", true, u"A"},
      {__LINE__, "2000410042000000", true, u" AB"},  // with its NUL
      {__LINE__, "3DD800DE1C20", true, u"\xD83D\xDE00\x201C"},
      {__LINE__, "5C0045004600490000DC", false, u""},  // ends in a lone low surrogate
      {__LINE__, "", false, u""},
      {__LINE__, "0000", false, u""},  // nothing before the NUL
      {__LINE__, "41", false, u""},
      {__LINE__, "410042", false, u""},
      {__LINE__, "000041000000", false, u""},  // a NUL that is not the last character
      {__LINE__, "410000000000", false, u""},
      {__LINE__, "41000A00", false, u""},
      {__LINE__, "9B00", false, u""},
      {__LINE__, "7F00", false, u""},
      {__LINE__, "3DD8", false, u""},      // high surrogate at the end
      {__LINE__, "3DD84100", false, u""},  // high surrogate before a letter
      {__LINE__, "3DD83DD8", false, u""},
      {__LINE__, "FFFF", false, u""},
      {__LINE__, "FEFF", false, u""},
      {__LINE__, "5749004E0044004F0057005300", false, u""},  // ASCII "WINDOWS" and a NUL byte: odd
      {__LINE__, "57494E444F5753000100", false, u""},        // ASCII read as UTF-16 is text, but U+0001 is not
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::u16string Text = u"untouched";
    EXPECT_EQ(OptionalDataText(Hex(c.Data), &Text), c.IsText);
    EXPECT_EQ(Text, c.IsText ? c.Text : u"untouched");
  }
}

// ASCII first, so two letters never read as one CJK character, then UTF-8, then UTF-16.
TEST(LoadOptionTextTest, OptionalDataReadsAsTheTextItMostLikelyIs) {
  struct Case {
    int line;
    std::string Data;
    bool IsText;
    std::string Text;
  };
  const Case kCases[] = {
      {__LINE__, "424F", true, "BO"},
      {__LINE__, "424F00", true, "BO"},
      {__LINE__, "2D0076000000", true, "-v"},
      {__LINE__, "C3A9", true, "\xC3\xA9"},
      {__LINE__, "E4B8AD00", true, "\xE4\xB8\xAD"},
      {__LINE__, "2D4E0000", true, "\xE4\xB8\xAD"},  // U+4E2D as UTF-16
      {__LINE__, "E280AE41", true, "\xE2\x80\xAE" "A"},  // unsafe, but text: the printer escapes it
      {__LINE__, "", false, ""},
      {__LINE__, "00", false, ""},
      {__LINE__, "0A000000", false, ""},
      {__LINE__, "57494E444F5753000100", false, ""},
      {__LINE__, "C3", false, ""},
      {__LINE__, "C285", true, "\xE8\x97\x82"},  // U+0085 is a control, so this is U+85C2 in UTF-16
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Text = "untouched";
    EXPECT_EQ(OptionalDataString(Hex(c.Data), &Text), c.IsText);
    EXPECT_EQ(Text, c.IsText ? c.Text : "untouched");
  }
}

TEST(LoadOptionTextTest, MarksNameWhatTheStarDoesNot) {
  struct Case {
    int line;
    UINT32 Attributes;
    bool BootCategory;
    std::string Marks;
  };
  const Case kCases[] = {
      {__LINE__, 0x1, true, ""},
      {__LINE__, 0x0, false, ""},
      {__LINE__, 0x109, true, "hidden, app"},
      {__LINE__, 0x103, false, "force-reconnect, category 0x00000100"},
      {__LINE__, 0x200, true, "category 0x00000200"},
      {__LINE__, 0x80000004, true, "other 0x80000004"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LoadOptionMarks(c.Attributes, c.BootCategory), c.Marks);
  }
  EXPECT_EQ(LoadOptionAttributesText(0x3, false), "0x00000003 (active, force-reconnect)");
  EXPECT_EQ(LoadOptionAttributesText(0x0, false), "0x00000000");
}

TEST(LoadOptionTextTest, OptionalDataLinesShowHexAndTextApart) {
  struct Case {
    int line;
    std::string Data;
    std::string Indent;
    bool ShowNone;
    std::string Lines;
  };
  const Case kCases[] = {
      {__LINE__, "", "", true, "optional data: none\n"},
      {__LINE__, "", "  ", false, ""},
      {__LINE__, "FF", "", false, "optional data: 1 byte: FF\n"},
      {__LINE__, "41000A00", "", true, "optional data: 4 bytes: 41000A00\n"},
      {__LINE__, "2D0076000000", "  ", false,
       "  optional data: 6 bytes: 2D0076000000\n  optional data text: \"-v\"\n"},
      {__LINE__, "22002200", "", true, "optional data: 4 bytes: 22002200\noptional data text: \"\"\"\"\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(OptionalDataLines(Hex(c.Data), c.Indent, c.ShowNone), c.Lines);
  }
}

class FilePathLinesTest : public HostPoolTest {};

TEST_F(FilePathLinesTest, OneLinePerInstanceNumberedByItsPath) {
  struct Case {
    int line;
    std::string List;
    bool DisplayOnly;
    std::string Indent;
    std::string Lines;
  };
  const Case kCases[] = {
      {__LINE__, Cat({kHd, kFileA, kEnd}), false, "", std::string("path[0]: ") + kHdText + "/\\A\n"},
      {__LINE__, kEnd, false, "  ", "  path[0]: \n"},
      {__LINE__, Cat({kPci, kInstanceEnd, kFileA, kEnd}), false, "", "path[0]: Pci(0x2,0x0)\npath[0]: \\A\n"},
      {__LINE__, Cat({kPci, kEnd, kFileA, kEnd}), false, "", "path[0]: Pci(0x2,0x0)\npath[1]: \\A\n"},
      {__LINE__, Cat({kCdrom, kEnd}), false, "", "path[0]: CDROM(0x1,0x100,0x200)\n"},
      {__LINE__, Cat({kCdrom, kEnd}), true, "", "path[0]: CDROM(0x1)\n"},
      {__LINE__, Cat({"04040A000A0041000000", kEnd}), false, "", "path[0]: \\x0AA\n"},  // a newline in a file name
      {__LINE__, Cat({"7E0105000A", kEnd}), false, "", "path[0]: Path(0x7E,0x1,0A)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Lines = "untouched";
    std::string Why = "untouched";
    ASSERT_TRUE(FilePathLines(HostLibraryBackend(), Hex(c.List), c.DisplayOnly, false, c.Indent, &Lines, &Why));
    EXPECT_EQ(Lines, c.Lines);
    EXPECT_EQ(Why, "untouched");
  }
}

TEST_F(FilePathLinesTest, ABrokenListOrAFailedTextGivesTheReasonAndNoLines) {
  struct Case {
    int line;
    std::string List;
    UINTN FailAllocation;
    std::string Why;
  };
  const Case kCases[] = {
      {__LINE__, kPci, 0, "file path list: path has no end-of-entire-path node at byte offset 6"},
      {__LINE__, "", 0, "FilePathListLength is 0: no file path at byte offset 0"},
      {__LINE__, Cat({kPci, kEnd}), 1, "path[0]: out of memory"},
      {__LINE__, Cat({kPci, kEnd, kFileA, kEnd}), 1, "path[0]: out of memory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> List = Hex(c.List);
    std::string Lines = "untouched";
    std::string Why;
    HostFailAllocation(c.FailAllocation);
    EXPECT_FALSE(FilePathLines(HostLibraryBackend(), List, false, false, "", &Lines, &Why));
    EXPECT_EQ(c.FailAllocation != 0, HostAllocationFailed() != 0);
    HostFailAllocation(0);
    EXPECT_EQ(Why, c.Why);
    EXPECT_EQ(Lines, "untouched");
  }
}

}  // namespace
