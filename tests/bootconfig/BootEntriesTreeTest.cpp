#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/bootconfig/TextTree.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/common/LibraryFixture.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

const char kVenPcAnsiText[] = "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)";
// A path list whose second device path breaks off in a node that claims 255 bytes.
const char kCutPath[] = "0101FF00";

typedef std::map<std::string, std::vector<UINT8>> VARIABLES;

// BootOrder 0002,0001,0007, where 0002 holds two device paths, 0001 one path of two
// instances, and 0007 is missing; outside the order a load option cut short (0003) and one
// whose second path breaks off (0004); a recovery entry, which no order names; a console of
// one instance, one of two, and an empty one.
VARIABLES Machine() {
  return {
      {"Timeout" + kSuffix, Efivarfs(Hex("0500"))},
      {"BootOrder" + kSuffix, Efivarfs(Hex("020001000700"))},
      {"Boot0002" + kSuffix,
       Efivarfs(LoadOptionBytes(1, u"Two paths", Cat({kHd, kFileA, kEnd, kPci, kVenPcAnsi, kEnd}), "2D0076000000"))},
      {"Boot0001" + kSuffix, Efivarfs(LoadOptionBytes(9, u"Two instances", Cat({kPci, kInstanceEnd, kCdrom, kEnd}), ""))},
      {"Boot0003" + kSuffix, Efivarfs(Hex("010000"))},
      {"Boot0004" + kSuffix, Efivarfs(LoadOptionBytes(1, u"Cut list", Cat({kFileA, kEnd, kCutPath}), ""))},
      {"PlatformRecovery0000" + kSuffix, Efivarfs(LoadOptionBytes(1, u"Recovery", Cat({kPci, kEnd}), ""))},
      {"ConIn" + kSuffix, Efivarfs(Hex(Cat({kPci, kEnd})))},
      {"ConOut" + kSuffix, Efivarfs(Hex(Cat({kPci, kInstanceEnd, kPci, kVenPcAnsi, kEnd})))},
      {"ErrOut" + kSuffix, Efivarfs({})},
  };
}

const std::vector<std::string> kMachineTree = {
    "Timeout: 5 seconds",
    "BootOrder: 0002,0001,0007",
    "|-- Boot0002* Two paths",
    "|   |-- path[0]",
    std::string("|   |   |-- ") + kHdText,
    "|   |   `-- \\A",
    "|   |-- path[1]",
    "|   |   |-- Pci(0x2,0x0)",
    std::string("|   |   `-- ") + kVenPcAnsiText,
    "|   |-- optional data: 6 bytes: 2D0076000000",
    "|   `-- optional data text: \"-v\"",
    "|-- Boot0001* Two instances  [hidden]",
    "|   `-- path[0]",
    "|       |-- instance[0]",
    "|       |   `-- Pci(0x2,0x0)",
    "|       `-- instance[1]",
    "|           `-- CDROM(0x1,0x100,0x200)",
    "`-- Boot0007: missing: in BootOrder, but no such variable",
    "not in BootOrder:",
    "|-- Boot0003: bad: load option at byte offset 4 cut short: 3 bytes, its fixed part needs 6",
    "`-- Boot0004* Cut list",
    "    |-- bad: file path list: node Length runs past the end of the path at byte offset 42",
    "    `-- path[0]",
    "        `-- \\A",
    // Without an order of its own an entry is a tree by itself.
    "PlatformRecovery0000* Recovery",
    "`-- path[0]",
    "    `-- Pci(0x2,0x0)",
    "ConIn:",
    "`-- Pci(0x2,0x0)",
    "ConOut:",
    "|-- instance[0]",
    "|   `-- Pci(0x2,0x0)",
    "`-- instance[1]",
    "    |-- Pci(0x2,0x0)",
    std::string("    `-- ") + kVenPcAnsiText,
    "ErrOut: bad: ErrOut is empty, it is a device path",
};
const char kFourBad[] =
    "devpath boot-entries: 4 variables are bad or missing, see the lines marked bad or missing\n";

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Split;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) Split.push_back(Line);
  return Split;
}

// Line by line, so that a failure names the line that differs; and the text ends with a line end.
void ExpectLines(const std::string& Text, const std::vector<std::string>& Expected) {
  std::vector<std::string> Got = Lines(Text);
  for (size_t Index = 0; Index < Got.size() || Index < Expected.size(); ++Index) {
    SCOPED_TRACE("line " + std::to_string(Index + 1));
    EXPECT_EQ(Index < Got.size() ? Got[Index] : "(none)", Index < Expected.size() ? Expected[Index] : "(none)");
  }
  EXPECT_TRUE(Text.empty() || Text.back() == '\n');
}

TEST(BootEntriesTreeTest, EntriesHangBelowTheirOrderWithEachNodeOnALine) {
  TemporaryDirectory Directory;
  Directory.WriteEach(Machine());
  Outcome Result = RunDevpath({"boot-entries", "--tree", Directory.Path()});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err, kFourBad);
  ExpectLines(Result.Out, kMachineTree);
}

TEST(BootEntriesTreeTest, TheImageLibraryDrawsTheSameTree) {
  if (!testkit::ImageBuilt()) GTEST_SKIP() << "no image at " << testkit::BuiltImagePath();
  TemporaryDirectory Directory;
  Directory.WriteEach(Machine());
  ExpectOutcome(RunDevpath({"--image", testkit::BuiltImagePath(), "boot-entries", "--tree", Directory.Path()}),
                1, RunDevpath({"boot-entries", "--tree", Directory.Path()}).Out, kFourBad);
}

// One entry (Boot0001: a CD-ROM node, then a vendor node with a short name, and two bytes of
// optional data) under every flag that changes what the tree shows.
TEST(BootEntriesTreeTest, TheListingFlagsApplyToTheTree) {
  std::vector<UINT8> Entry = LoadOptionBytes(1, u"Disc", Cat({kCdrom, kVenPcAnsi, kEnd}), "424F");
  VARIABLES Suffixed = {{"BootOrder" + kSuffix, Efivarfs(Hex("0100"))}, {"Boot0001" + kSuffix, Efivarfs(Entry)}};
  // Plain names hold bare data unless --efivarfs says they hold the attribute word first.
  VARIABLES Plain = {{"BootOrder", Efivarfs(Hex("0100"))}, {"Boot0001", Efivarfs(Entry)}};
  auto Tree = [](const std::string& Cdrom, const std::string& Vendor, std::vector<std::string> Data) {
    std::vector<std::string> Lines = {"BootOrder: 0001", "`-- Boot0001* Disc", "    |-- path[0]",
                                      "    |   |-- " + Cdrom, "    |   `-- " + Vendor};
    Lines.insert(Lines.end(), Data.begin(), Data.end());
    return Lines;
  };
  const std::vector<std::string> kData = {"    |-- optional data: 2 bytes: 424F", "    `-- optional data text: \"BO\""};
  const std::string kCdromText = "CDROM(0x1,0x100,0x200)";
  struct Case {
    int line;
    VARIABLES Variables;
    std::vector<std::string> Flags;  // before the directory
    std::vector<std::string> Tree;
  };
  const Case kCases[] = {
      {__LINE__, Suffixed, {}, Tree(kCdromText, kVenPcAnsiText, kData)},
      {__LINE__, Suffixed, {"--display-only"}, Tree("CDROM(0x1)", kVenPcAnsiText, kData)},
      {__LINE__, Suffixed, {"--allow-shortcuts"}, Tree(kCdromText, "VenPcAnsi()", kData)},
      // The dump's lines hang below the line that counts the bytes.
      {__LINE__, Suffixed, {"--hexdump"},
       Tree(kCdromText, kVenPcAnsiText,
            {"    |-- optional data: 2 bytes:", "    |   `-- 00000000: 424f" + std::string(37, ' ') + "BO",
             "    `-- optional data text: \"BO\""})},
      {__LINE__, Plain, {"--efivarfs"}, Tree(kCdromText, kVenPcAnsiText, kData)},
      // --raw reads the attribute word as data: the order starts 0x0007, 0x0000, and the
      // entry's attributes are 7, its path list one byte long after an empty description.
      {__LINE__, Suffixed, {"--raw", "--efivars"},
       {"BootOrder: 0007,0000,0001", "|-- Boot0007: missing: in BootOrder, but no such variable",
        "|-- Boot0000: missing: in BootOrder, but no such variable",
        "`-- Boot0001*   [force-reconnect, other 0x00000004]",
        "    |-- bad: file path list: node header cut short by the end of the path at byte offset 8",
        "    `-- optional data: 61 bytes: 0044006900730063000000" + std::string(kCdrom) + kVenPcAnsi + kEnd + "424F"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    Directory.WriteEach(c.Variables);
    std::vector<std::string> Arguments = {"boot-entries", "--tree"};
    Arguments.insert(Arguments.end(), c.Flags.begin(), c.Flags.end());
    Arguments.push_back(Directory.Path());
    Outcome Result = RunDevpath(Arguments);
    EXPECT_EQ(Result.Err == "", Result.Status == 0) << Result.Err;
    ExpectLines(Result.Out, c.Tree);
  }
}

TEST(BootEntriesTreeTest, OnlyBootEntriesDrawsATreeAndNotBesideJson) {
  ExpectUsageErrors({
      {__LINE__, {"boot-entries", "--tree", "--json", "."}, "devpath: boot-entries takes --tree or --json, not both\n"},
      {__LINE__, {"variable", "--tree", "BootOrder"}, "devpath: unknown flag --tree\n"},
      {__LINE__, {"load-option", "--tree", "-"}, "devpath: unknown flag --tree\n"},
  });
}

TEST(TextTreeTest, OutlinesBecomeTreesAndTreesDrawTheirGlyphs) {
  struct Case {
    int line;
    std::string Outline;
    std::string Drawn;  // each tree of the outline, drawn
  };
  const Case kCases[] = {
      {__LINE__, "", ""},
      {__LINE__, "root", "root\n"},
      // A last child's children are drawn under blanks, the others' under a bar.
      {__LINE__, "root\n  a\n    a1\n    a2\n  b\n    b1\n",
       "root\n|-- a\n|   |-- a1\n|   `-- a2\n`-- b\n    `-- b1\n"},
      // A line two steps in below one a step in is that line's child all the same.
      {__LINE__, "root\n      deep\n  next\n", "root\n|-- deep\n`-- next\n"},
      // Two trees side by side; a single blank is part of the line.
      {__LINE__, "one\n  child\ntwo\n three\n", "one\n`-- child\ntwo\n three\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Drawn;
    for (const TEXT_TREE& Tree : OutlineTrees(c.Outline)) Drawn += TreeText(Tree);
    EXPECT_EQ(Drawn, c.Drawn);
  }
}

}  // namespace
