/*
 * Runs the devpath tool's boot-entries command as a process against temporary directories filled
 * with made-up boot variables, and compares exit status, stdout and stderr with exact text. Most
 * listing tests start from one shared variable map, change a variable or two, write the map out
 * and build the expected listing from shared text pieces, so a change to the map must be matched
 * in those pieces. Exit status 1 goes with a listing that holds bad or missing variables or with
 * an unreadable directory, 2 with a usage error, and 0 with a listing in which nothing is bad.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

// \EFI\fedora\shimx64.efi as a file path node.
const char kShim[] =
    "040434005C004500460049005C006600650064006F00720061005C007300680069006D007800360034002E006500660069000000";

// A machine's variables: BootOrder 0003,0001,0000,0007 (0007 has no variable), entries
// 0000, 0001, 0003 and, outside the order, 0004 and 0005; beside them variables that are
// not boot entries.
std::map<std::string, std::vector<UINT8>> MachineVariables() {
  // Numbers are stored low byte first, so 0300 0100 0000 0700 reads as 0003,0001,0000,0007. Names
  // with kSuffix hold an attribute word before the data, which Efivarfs() adds; Boot0004 has a
  // plain name and therefore holds its load option bare. The Boot0002 variable carries a different
  // GUID and must not show up in a listing at all, not even as a bad one.
  return {
      {"BootOrder" + kSuffix, Efivarfs(Hex("0300010000000700"))},
      {"Boot0000" + kSuffix,
       Efivarfs(LoadOptionBytes(1, u"Windows Boot Manager", Cat({kHd, kFileA, kEnd}), "57494E444F5753000100"))},
      {"Boot0001" + kSuffix, Efivarfs(LoadOptionBytes(1, u"Fedora", Cat({kHd, kShim, kEnd}), ""))},
      {"Boot0003" + kSuffix, Efivarfs(LoadOptionBytes(0x108, u"UEFI Shell", Cat({kCdrom, kEnd}), "2D0076000000"))},
      {"Boot0005" + kSuffix, Efivarfs(LoadOptionBytes(1, u"PXE", Cat({kPci, kVenPcAnsi, kEnd}), ""))},
      {"Boot0004", LoadOptionBytes(0, u"Plain", Cat({kFileA, kEnd}), "")},
      {"BootCurrent" + kSuffix, Efivarfs(Hex("0100"))},
      {"BootNext" + kSuffix, Efivarfs(Hex("0500"))},
      {"Boot000a" + kSuffix, Efivarfs(Hex("00"))},
      {"Boot0002-00000000-0000-0000-0000-000000000000", Efivarfs(Hex("00"))},
      {"Driver0000" + kSuffix, Efivarfs(Hex("00"))},
  };
}

// What stands before and after the boot entries in every listing of MachineVariables().
const std::string kOrderLine = "BootCurrent: 0001\nBootNext: 0005\nBootOrder: 0003,0001,0000,0007\n";
// Boot000a is rejected for its lower-case digit, before its content matters. Driver0000 holds one
// byte after the four-byte attribute word, hence offset 4 and 1 byte of the 6 that the attributes
// (4) and the path list length (2) take up.
const std::string kTail =
    "Boot000a: bad: not a Boot#### name: the number must be four upper-case hexadecimal digits\n"
    "not in DriverOrder:\n"
    "Driver0000: bad: load option at byte offset 4 cut short: 1 byte, its fixed part needs 6\n";
// Attributes 0x108 are the hidden bit 0x8 plus the application category 0x100. The active bit 0x1
// is clear, so a blank stands where an active entry has its asterisk. The optional data is UTF-16
// with a terminating NUL, which is why a text line follows the hexadecimal one.
const std::string kEntry3 =
    "Boot0003  UEFI Shell  [hidden, app]\n"
    "  path[0]: CDROM(0x1,0x100,0x200)\n"
    "  optional data: 6 bytes: 2D0076000000\n"
    "  optional data text: \"-v\"\n";
const std::string kEntry1 = std::string("Boot0001* Fedora\n  path[0]: ") + kHdText + "/\\EFI\\fedora\\shimx64.efi\n";
// This optional data is expected as hexadecimal only, with no text line after it.
const std::string kEntry0 = std::string("Boot0000* Windows Boot Manager\n  path[0]: ") + kHdText +
                            "/\\A\n"
                            "  optional data: 10 bytes: 57494E444F5753000100\n";
// An entry that the order names without a variable gets a line at its place in the order and
// counts towards the bad or missing total.
const std::string kEntry7 = "Boot0007: missing: in BootOrder, but no such variable\n";
// These stand in number order, and plain and suffixed names mix: Boot0004 comes from a plain name,
// Boot0005 from a suffixed one. Boot0004 has attributes 0 and so no asterisk.
const std::string kOthers =
    "not in BootOrder:\n"
    "Boot0004  Plain\n"
    "  path[0]: \\A\n"
    "Boot0005* PXE\n"
    "  path[0]: Pci(0x2,0x0)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n";
// The summary on stderr, with its verb and noun matched to the count: 1 gives "1 variable is", 3
// gives "3 variables are".
std::string BadCount(int Count) {
  return "devpath boot-entries: " + std::to_string(Count) + (Count == 1 ? " variable is" : " variables are") +
         " bad or missing, see the lines marked bad or missing\n";
}
// Boot0007, Boot000a and Driver0000.
const std::string kThreeBad = BadCount(3);

TEST(BootEntriesTest, ListsEveryEntryInBootOrderThenTheOthersByNumber) {
  TemporaryDirectory Directory;
  Directory.WriteEach(MachineVariables());
  ExpectOutcome(RunDevpath({"boot-entries", Directory.Path()}), 1,
                kOrderLine + kEntry3 + kEntry1 + kEntry0 + kEntry7 + kOthers + kTail, kThreeBad);
}

// The shorter order 0003,0005 no longer names Boot0007, so only Boot000a and Driver0000 are left
// to count as bad. Boot0000 and Boot0001 drop out of the order and join Boot0004 in the second
// group, by number.
TEST(BootEntriesTest, TheDisplayFlagsApplyToThePaths) {
  TemporaryDirectory Directory;
  std::map<std::string, std::vector<UINT8>> Variables = MachineVariables();
  Variables["BootOrder" + kSuffix] = Efivarfs(Hex("03000500"));
  Directory.WriteEach(Variables);
  Outcome Result = RunDevpath({"boot-entries", "--display-only", "--allow-shortcuts", Directory.Path()});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err, BadCount(2));
  EXPECT_EQ(Result.Out,
            "BootCurrent: 0001\n"
            "BootNext: 0005\n"
            "BootOrder: 0003,0005\n"
            "Boot0003  UEFI Shell  [hidden, app]\n"
            "  path[0]: CDROM(0x1)\n"
            "  optional data: 6 bytes: 2D0076000000\n"
            "  optional data text: \"-v\"\n"
            "Boot0005* PXE\n"
            "  path[0]: Pci(0x2,0x0)/VenPcAnsi()\n"
            "not in BootOrder:\n" +
                kEntry0 + kEntry1 +
                "Boot0004  Plain\n"
                "  path[0]: \\A\n" +
                kTail);
}

// Each fault in Boot0001 spoils that entry's line only.
TEST(BootEntriesTest, ABadEntryGetsItsOwnLineAndTheListingGoesOn) {
  // A 6-byte Pci node and the 4-byte end node, the "10 bytes left" of the case whose stated length
  // is 200.
  const std::string kGood = Cat({kPci, kEnd});
  struct Case {
    // The source line of the case, traced on failure so that the failing row can be found.
    int line;
    std::vector<UINT8> Bytes;  // for Boot0001, efivarfs naming
    std::string Line;
  };
  // Offsets count from the start of the file: the attribute word takes 0 to 3, the load option
  // starts at 4 and its description at 10. The description "F" with its NUL takes 4 bytes, so the
  // path list starts at 14, the node after Pci is at 20 and a second path after the end node at
  // 24. The last argument of LoadOptionBytes, where given, is the path list length to state in
  // place of the real one.
  const Case kCases[] = {
      {__LINE__, Hex("0700"), "Boot0001: bad: variable cut short: 2 bytes, its attribute word needs 4\n"},
      {__LINE__, Efivarfs(Hex("010000")),
       "Boot0001: bad: load option at byte offset 4 cut short: 3 bytes, its fixed part needs 6\n"},
      // What could be read still shows: the attributes' marks, the description, the paths
      // before the fault and the optional data.
      {__LINE__, Efivarfs(Hex("090000000A0046004600")),
       "Boot0001*  [hidden]\n  bad: description at byte offset 10 has no terminating NUL\n"},
      {__LINE__, Efivarfs(LoadOptionBytes(1, u"F", kGood, "", 200)),
       "Boot0001* F\n  bad: FilePathListLength 200 runs past the end of the data at byte offset 14 (10 bytes left)\n"},
      {__LINE__, Efivarfs(LoadOptionBytes(1, u"F", Cat({"01010000", kEnd}), "")),
       "Boot0001* F\n  bad: file path list: node Length is below 4 at byte offset 14\n"},
      {__LINE__, Efivarfs(LoadOptionBytes(0, u"F", Cat({kPci, "7FFF0500"}), "AB")),
       "Boot0001  F\n  bad: file path list: node Length runs past the end of the path at byte offset 20\n"
       "  optional data: 1 byte: AB\n"},
      {__LINE__, Efivarfs(LoadOptionBytes(1, u"F", kPci, "")),
       "Boot0001* F\n  bad: file path list: path has no end-of-entire-path node at byte offset 20\n"},
      {__LINE__, Efivarfs(LoadOptionBytes(1, u"F", Cat({kPci, kEnd, "01010000", kEnd}), "")),
       "Boot0001* F\n  bad: file path list: node Length is below 4 at byte offset 24\n  path[0]: Pci(0x2,0x0)\n"},
      {__LINE__, Efivarfs(LoadOptionBytes(1, u"F", "", "", 0)),
       "Boot0001* F\n  bad: FilePathListLength is 0: no file path at byte offset 14\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    std::map<std::string, std::vector<UINT8>> Variables = MachineVariables();
    Variables["Boot0001" + kSuffix] = c.Bytes;
    Directory.WriteEach(Variables);
    // c.Line takes the place of kEntry1 and all else stays as in the undamaged listing. The count
    // is 4: the three bad ones of the shared map and Boot0001.
    ExpectOutcome(RunDevpath({"boot-entries", Directory.Path()}), 1,
                  kOrderLine + kEntry3 + c.Line + kEntry0 + kEntry7 + kOthers + kTail, BadCount(4));
  }
}

TEST(BootEntriesTest, AnUnreadableEntryIsBadWithTheReason) {
  TemporaryDirectory Directory;
  std::map<std::string, std::vector<UINT8>> Variables = MachineVariables();
  // The name has to be free of a regular file before a directory can be made under it.
  Variables.erase("Boot0001" + kSuffix);
  Directory.WriteEach(Variables);
  std::string Folder = Directory.MakeDirectory("Boot0001" + kSuffix);
  Outcome Result = RunDevpath({"boot-entries", Directory.Path()});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Out, kOrderLine + kEntry3 + "Boot0001: bad: " + Folder + " is a directory, not a regular file\n" +
                            kEntry0 + kEntry7 + kOthers + kTail);
  EXPECT_EQ(Result.Err, BadCount(4));
}

TEST(BootEntriesTest, WithoutAReadableBootOrderEveryEntryIsListedByNumber) {
  // Number order puts Boot0003 after Boot0001, the reverse of what BootOrder asks for. Boot0007 is
  // absent, since without a readable order nothing names it.
  const std::string kAll = "not in BootOrder:\n" + kEntry0 + kEntry1 + kEntry3 +
                           "Boot0004  Plain\n"
                           "  path[0]: \\A\n"
                           "Boot0005* PXE\n"
                           "  path[0]: Pci(0x2,0x0)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n";
  struct Case {
    int line;
    // Tells a directory without BootOrder from one whose BootOrder is empty; the vector alone
    // would be empty for both.
    bool Present;
    std::vector<UINT8> BootOrder;
    // What stands where the BootOrder line would be, empty when the variable does not exist.
    std::string First;
    std::string Err;
  };
  // Boot000a and Driver0000 make the base count of 2. An absent or empty order adds nothing to it,
  // while an order of odd size or one shorter than its attribute word is itself bad and makes it
  // 3.
  const Case kCases[] = {
      // A machine may have no BootOrder yet; that is no fault of the entries.
      {__LINE__, false, {}, "", BadCount(2)},
      {__LINE__, true, Efivarfs({}), "BootOrder: empty\n", BadCount(2)},
      {__LINE__, true, Efivarfs(Hex("030001")),
       "BootOrder: bad: BootOrder has an odd size (3 bytes), it is a list of UINT16\n", BadCount(3)},
      {__LINE__, true, Hex("03"), "BootOrder: bad: variable cut short: 1 byte, its attribute word needs 4\n",
       BadCount(3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    std::map<std::string, std::vector<UINT8>> Variables = MachineVariables();
    Variables.erase("BootOrder" + kSuffix);
    if (c.Present) Variables["BootOrder" + kSuffix] = c.BootOrder;
    Directory.WriteEach(Variables);
    ExpectOutcome(RunDevpath({"boot-entries", Directory.Path()}), 1,
                  "BootCurrent: 0001\nBootNext: 0005\n" + c.First + kAll + kTail, c.Err);
  }
}

TEST(BootEntriesTest, PlainNamesHoldTheBareDataAndEfivarfsNamesWinOverThem) {
  struct Case {
    int line;
    std::map<std::string, std::vector<UINT8>> Variables;
    std::vector<std::string> Flags;
    std::string Out;
  };
  // Both are bare load options; a case wraps them in Efivarfs() where its names or flags call for
  // the attribute word.
  std::vector<UINT8> Fedora = LoadOptionBytes(1, u"Fedora", Cat({kHd, kShim, kEnd}), "");
  std::vector<UINT8> Other = LoadOptionBytes(0, u"Other", Cat({kPci, kEnd}), "");
  // The flags override what a name implies: --efivarfs expects the attribute word under plain
  // names, --raw expects bare data under suffixed ones. In the last case both namings exist with
  // different content, so a listing that took the plain files would show order 0002 or the entry
  // "Other".
  const Case kCases[] = {
      {__LINE__, {{"BootOrder", Hex("0100")}, {"Boot0001", Fedora}}, {}, "BootOrder: 0001\n" + kEntry1},
      {__LINE__, {{"BootOrder", Efivarfs(Hex("0100"))}, {"Boot0001", Efivarfs(Fedora)}}, {"--efivarfs"},
       "BootOrder: 0001\n" + kEntry1},
      {__LINE__, {{"BootOrder" + kSuffix, Hex("0100")}, {"Boot0001" + kSuffix, Fedora}}, {"--raw"},
       "BootOrder: 0001\n" + kEntry1},
      {__LINE__,
       {{"BootOrder", Hex("0200")},
        {"BootOrder" + kSuffix, Efivarfs(Hex("0100"))},
        {"Boot0001", Other},
        {"Boot0001" + kSuffix, Efivarfs(Fedora)}},
       {},
       "BootOrder: 0001\n" + kEntry1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    Directory.WriteEach(c.Variables);
    std::vector<std::string> Arguments = {"boot-entries"};
    Arguments.insert(Arguments.end(), c.Flags.begin(), c.Flags.end());
    Arguments.push_back(Directory.Path());
    ExpectOutcome(RunDevpath(Arguments), 0, c.Out, "");
  }
}

TEST(BootEntriesTest, AnUnreadableDirectoryExitsOneWithTheReason) {
  TemporaryDirectory Directory;
  std::string File = Directory.Write("file", "x");
  std::string Missing = Directory.Path() + "/missing";
  struct Case {
    int line;
    std::string Path;
    std::string Err;
  };
  // The reasons are the system's texts for a path that does not exist and for one that is a
  // regular file.
  const Case kCases[] = {
      {__LINE__, Missing, "devpath boot-entries: cannot read directory " + Missing + ": No such file or directory\n"},
      {__LINE__, File, "devpath boot-entries: cannot read directory " + File + ": Not a directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath({"boot-entries", c.Path}), 1, "", c.Err);
  }
}

TEST(BootEntriesTest, WithoutADirectoryItReadsEfivarfs) {
  const std::string kEfivars = "/sys/firmware/efi/efivars";
  struct stat Status;
  Outcome Result = RunDevpath({"boot-entries"});
  // The outcome depends on the machine running the test: without the efivarfs directory the
  // command must fail and name that default path.
  if (stat(kEfivars.c_str(), &Status) != 0) {
    ExpectOutcome(Result, 1, "",
                  "devpath boot-entries: cannot read directory " + kEfivars + ": No such file or directory\n");
    return;
  }
  EXPECT_EQ(Result.Out.compare(0, 11, "BootOrder: "), 0) << Result.Out;
}

// The directory may be named as the commands that change it name it.
TEST(BootEntriesTest, TheDirectoryIsGivenWithEfivarsOrAlone) {
  TemporaryDirectory Directory;
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("0100"))));
  // The order names 0001 but the directory has no such variable, so each spelling gives a two-line
  // listing and exit status 1.
  const std::string kListing = "BootOrder: 0001\nBoot0001: missing: in BootOrder, but no such variable\n";
  const std::string kBad = "devpath boot-entries: 1 variable is bad or missing, see the lines marked bad or missing\n";
  // The first element spells out its type because the element type of the braced list is deduced
  // from it.
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"boot-entries", Directory.Path()}, {"boot-entries", "--efivars", Directory.Path()},
        {"boot-entries", "--efivars=" + Directory.Path()}}) {
    SCOPED_TRACE(Arguments.back());
    ExpectOutcome(RunDevpath(Arguments), 1, kListing, kBad);
  }
}

TEST(BootEntriesTest, UsageErrorsExitTwoWithTheUsage) {
  // In the first case "a" is the value of --efivars and "b" a second directory. The names need not
  // exist, as the arguments are refused before a directory is read.
  const std::vector<UsageCase> kCases = {
      {__LINE__, {"boot-entries", "--efivars", "a", "b"}, "devpath: boot-entries takes --efivars DIR or DIR, not both\n"},
      {__LINE__, {"boot-entries", "--efivars"}, "devpath: --efivars needs a value\n"},
      {__LINE__, {"boot-entries", "a", "b"}, "devpath: boot-entries takes at most one DIR argument\n"},
      {__LINE__, {"boot-entries", "--raw", "--efivarfs", "a"}, "devpath: boot-entries takes --efivarfs or --raw, not both\n"},
      {__LINE__, {"boot-entries", "--node"}, "devpath: unknown flag --node\n"},
  };
  ExpectUsageErrors(kCases);
}

}  // namespace
