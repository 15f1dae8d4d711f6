#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

TEST(LoadOptionCommandsTest, MakeLoadOptionPrintsTheBytesOfTheOption) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::vector<UINT8> Bytes;
  };
  const Case kCases[] = {
      {__LINE__, {"make-load-option", "--description", "Fedora", "Pci(0x2,0x0)"},
       LoadOptionBytes(1, u"Fedora", Cat({kPci, kEnd}), "")},
      {__LINE__, {"make-load-option", "--description=", "--attributes", "0x109", "Pci(0x2,0x0),\\A"},
       LoadOptionBytes(0x109, u"", Cat({kPci, kInstanceEnd, kFileA, kEnd}), "")},
      {__LINE__, {"make-load-option", "--attributes=0", "--description", "x", "\\A", "--optional-data", "41 00 0a"},
       LoadOptionBytes(0, u"x", Cat({kFileA, kEnd}), "41000A")},
      {__LINE__, {"make-load-option", "--attributes", "4294967295", "--description", "\xE2\x80\x9C", "\\A"},
       LoadOptionBytes(0xFFFFFFFF, u"\x201C", Cat({kFileA, kEnd}), "")},
      {__LINE__, {"make-load-option", "--efivarfs", "--description", "E", "--optional-data=", "Pci(0x2,0x0)"},
       Efivarfs(LoadOptionBytes(1, u"E", Cat({kPci, kEnd}), ""))},
      // After "--", a path text may look like a flag.
      {__LINE__, {"make-load-option", "--description", "d", "--", "--x"},
       LoadOptionBytes(1, u"d", Cat({"04040C002D002D0078000000", kEnd}), "")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments), 0, HexOf(c.Bytes) + "\n", "");
  }
}

TEST(LoadOptionCommandsTest, MakeLoadOptionWritesTheBytesToAFile) {
  TemporaryDirectory Directory;
  std::vector<UINT8> Option = LoadOptionBytes(1, u"F", Cat({kPci, kEnd}), "AB");
  struct Case {
    int line;
    std::vector<std::string> Extra;
    std::string Name;
    std::vector<UINT8> Bytes;
  };
  const Case kCases[] = {
      {__LINE__, {}, "plain", Option},
      {__LINE__, {"--efivarfs"}, "Boot0001" + kSuffix, Efivarfs(Option)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> Arguments = {"make-load-option", "--description", "F", "--optional-data", "AB",
                                          "-o",               Directory.Path() + "/" + c.Name};
    Arguments.insert(Arguments.end(), c.Extra.begin(), c.Extra.end());
    Arguments.push_back("Pci(0x2,0x0)");
    ExpectOutcome(RunDevpath(Arguments), 0, "", "");
    EXPECT_EQ(Directory.Read(c.Name), AsString(c.Bytes));
  }
  Outcome Standard = RunDevpath({"make-load-option", "--description", "F", "--optional-data", "AB", "-o", "-",
                                 "Pci(0x2,0x0)"});
  EXPECT_EQ(Standard.Status, 0);
  EXPECT_EQ(Standard.Out, AsString(Option));
  EXPECT_EQ(Standard.Err, "");
}

TEST(LoadOptionCommandsTest, LoadOptionShowsEveryPartWithTheOptionalDataApart) {
  TemporaryDirectory Directory;
  std::vector<UINT8> Shell = LoadOptionBytes(0x109, u"UEFI Shell", Cat({kHd, kFileA, kEnd}), "2D0076000000");
  std::string Plain = Directory.Write("Boot0002.bin", AsString(Shell));
  std::string Named = Directory.Write("Boot0002" + kSuffix, AsString(Efivarfs(Shell)));
  std::string Upper = Directory.Write("Boot0002-8BE4DF61-93CA-11D2-AA0D-00E098032B8C", AsString(Efivarfs(Shell, 3)));
  std::string Multi = Directory.Write(
      "multi", AsString(LoadOptionBytes(0, u"a\nb", Cat({kPci, kInstanceEnd, kCdrom, kEnd, kVenPcAnsi, kEnd}), "FF")));
  const std::string kShellText = std::string("attributes: 0x00000109 (active, hidden, category app)\n"
                                             "description: UEFI Shell\n"
                                             "path[0]: ") +
                                 kHdText +
                                 "/\\A\n"
                                 "optional data: 6 bytes: 2D0076000000\n"
                                 "optional data text: \"-v\"\n";
  const std::string kMultiStart =
      "attributes: 0x00000000 (category boot)\n"
      "description: a\\x0Ab\n"
      "path[0]: Pci(0x2,0x0)\n";
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
    std::string Out;
  };
  const Case kCases[] = {
      {__LINE__, {"load-option", Plain}, "", kShellText},
      {__LINE__, {"load-option", Named}, "",
       "variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n" + kShellText},
      {__LINE__, {"load-option", Upper}, "", "variable attributes: 0x00000003 (non-volatile, boot service)\n" + kShellText},
      {__LINE__, {"load-option", "--efivarfs", Directory.Write("copy", AsString(Efivarfs(Shell)))}, "",
       "variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n" + kShellText},
      {__LINE__, {"load-option", "--raw", Directory.Write("Boot0003" + kSuffix, AsString(Shell))}, "", kShellText},
      {__LINE__, {"load-option", "-"}, AsString(Shell), kShellText},
      {__LINE__, {"load-option", "--efivarfs", "-"}, AsString(Efivarfs(Shell, 1)),
       "variable attributes: 0x00000001 (non-volatile)\n" + kShellText},
      {__LINE__, {"load-option", Multi}, "",
       kMultiStart +
           "path[0]: CDROM(0x1,0x100,0x200)\n"
           "path[1]: VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n"
           "optional data: 1 byte: FF\n"},
      {__LINE__, {"load-option", "--display-only", "--allow-shortcuts", Multi}, "",
       kMultiStart +
           "path[0]: CDROM(0x1)\n"
           "path[1]: VenPcAnsi()\n"
           "optional data: 1 byte: FF\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments, c.Input), 0, c.Out, "");
  }
}

TEST(LoadOptionCommandsTest, WhatMakeLoadOptionWritesLoadOptionReadsBack) {
  TemporaryDirectory Directory;
  struct Case {
    int line;
    std::vector<std::string> Options;
    std::string Path;
    std::string Out;
  };
  const Case kCases[] = {
      {__LINE__, {"--description", "Linux", "--optional-data", "72006F006F0074003D0000"},
       std::string(kHdText) + "/\\vmlinuz",
       std::string("attributes: 0x00000001 (active, category boot)\ndescription: Linux\npath[0]: ") + kHdText +
           "/\\vmlinuz\noptional data: 11 bytes: 72006F006F0074003D0000\n"},
      {__LINE__, {"--description", "\xC3\xA9t\xC3\xA9", "--attributes", "0x8", "--optional-data", "5C0041000000"},
       "Pci(0x2,0x0),Pci(0x3,0x1)",
       "attributes: 0x00000008 (hidden, category boot)\ndescription: \xC3\xA9t\xC3\xA9\n"
       "path[0]: Pci(0x2,0x0)\npath[0]: Pci(0x3,0x1)\n"
       "optional data: 6 bytes: 5C0041000000\noptional data text: \"\\A\"\n"},
      {__LINE__, {"--description", "none", "--attributes", "2"}, "\\EFI\\BOOT\\BOOTX64.EFI",
       "attributes: 0x00000002 (force-reconnect, category boot)\ndescription: none\n"
       "path[0]: \\EFI\\BOOT\\BOOTX64.EFI\noptional data: none\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    for (bool Efivarfs : {false, true}) {
      SCOPED_TRACE(Efivarfs);
      std::string Name = Efivarfs ? "Boot0009" + kSuffix : "option.bin";
      std::vector<std::string> Arguments = {"make-load-option", "-o", Directory.Path() + "/" + Name};
      Arguments.insert(Arguments.end(), c.Options.begin(), c.Options.end());
      if (Efivarfs) Arguments.push_back("--efivarfs");
      Arguments.push_back(c.Path);
      Outcome Made = RunDevpath(Arguments);
      ASSERT_EQ(Made.Status, 0) << Made.Err;
      Outcome Shown = RunDevpath({"load-option", Directory.Path() + "/" + Name});
      EXPECT_EQ(Shown.Status, 0);
      std::string Variable = Efivarfs ? "variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n" : "";
      EXPECT_EQ(Shown.Out, Variable + c.Out);
      EXPECT_EQ(Shown.Err, "");
    }
  }
}

TEST(LoadOptionCommandsTest, BadInputExitsOneWithOneLineAndNothingOnStandardOutput) {
  TemporaryDirectory Directory;
  const std::string kGood = Cat({kPci, kEnd});
  auto Raw = [&](const std::string& Name, const std::vector<UINT8>& Bytes) {
    return Directory.Write(Name, AsString(Bytes));
  };
  std::string Folder = Directory.MakeDirectory("folder");
  std::string Missing = Directory.Path() + "/missing";
  // Two file path nodes of 4 + 2 * 30002 bytes each and the end node: 120020 bytes.
  std::string Long = "\\" + std::string(30000, 'A') + "/\\" + std::string(30000, 'B');
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, {"load-option", Raw("Boot0001" + kSuffix, Hex("070000"))},
       "devpath load-option: variable cut short: 3 bytes, its attribute word needs 4\n"},
      {__LINE__, {"load-option", Raw("cut", Hex("0100000006"))},
       "devpath load-option: load option at byte offset 0 cut short: 5 bytes, its fixed part needs 6\n"},
      {__LINE__, {"load-option", Raw("Boot0002" + kSuffix, Efivarfs(Hex("01000000")))},
       "devpath load-option: load option at byte offset 4 cut short: 4 bytes, its fixed part needs 6\n"},
      {__LINE__, {"load-option", Raw("unterminated", Hex("010000000A00410042"))},
       "devpath load-option: description at byte offset 6 has no terminating NUL\n"},
      {__LINE__, {"load-option", Raw("Boot0003" + kSuffix, Efivarfs(LoadOptionBytes(1, u"A", kGood, "", 11)))},
       "devpath load-option: FilePathListLength 11 runs past the end of the data at byte offset 14 (10 bytes left)\n"},
      {__LINE__, {"load-option", Raw("empty", LoadOptionBytes(1, u"A", "", kGood, 0))},
       "devpath load-option: FilePathListLength is 0: no file path at byte offset 10\n"},
      {__LINE__, {"load-option", Raw("short", LoadOptionBytes(1, u"A", Cat({kPci, "7FFF0200"}), ""))},
       "devpath load-option: file path list: node Length is below 4 at byte offset 16\n"},
      {__LINE__, {"load-option", Raw("Boot0004" + kSuffix, Efivarfs(LoadOptionBytes(1, u"A", Cat({"0101FFFF", kEnd}), "")))},
       "devpath load-option: file path list: node Length runs past the end of the path at byte offset 14\n"},
      // The end node's bytes stand after the list, in the optional data.
      {__LINE__, {"load-option", Raw("past", LoadOptionBytes(1, u"A", kGood, "", 6))},
       "devpath load-option: file path list: path has no end-of-entire-path node at byte offset 16\n"},
      {__LINE__, {"load-option", Raw("noend", LoadOptionBytes(1, u"A", Cat({kPci, kInstanceEnd, kPci}), ""))},
       "devpath load-option: file path list: path has no end-of-entire-path node at byte offset 26\n"},
      {__LINE__, {"load-option", "--raw", Raw("Boot0005" + kSuffix, Efivarfs(LoadOptionBytes(1, u"", kGood, "")))},
       "devpath load-option: file path list: node header cut short by the end of the path at byte offset 8\n"},
      {__LINE__, {"load-option", Missing}, "devpath load-option: cannot open " + Missing + ": No such file or directory\n"},
      {__LINE__, {"load-option", Folder}, "devpath load-option: " + Folder + " is a directory, not a regular file\n"},
      {__LINE__, {"make-load-option", "--description", "d", "Pci(1,2"},
       "devpath make-load-option: PATH-TEXT: '(' is never closed at character offset 3\n"},
      {__LINE__, {"make-load-option", "--description", "d", "Foo(1)"},
       "devpath make-load-option: PATH-TEXT: unknown node keyword at character offset 0\n"},
      {__LINE__, {"make-load-option", "--description", "d", "a\xFF"},
       "devpath make-load-option: PATH-TEXT is not UTF-8 at byte offset 1\n"},
      {__LINE__, {"make-load-option", "--description", "d\xC0", "\\A"},
       "devpath make-load-option: --description is not UTF-8 at byte offset 1\n"},
      {__LINE__, {"make-load-option", "--description", "d", "--optional-data", "4G", "\\A"},
       "devpath make-load-option: --optional-data: not a hexadecimal digit at character offset 1\n"},
      {__LINE__, {"make-load-option", "--description", "d", "--optional-data", "414", "\\A"},
       "devpath make-load-option: --optional-data: unpaired hexadecimal digit (odd digit count) at character offset 2\n"},
      {__LINE__, {"make-load-option", "--description", "d", "--attributes", "0x100000000", "\\A"},
       "devpath make-load-option: --attributes 0x100000000 is not a 32-bit number\n"},
      {__LINE__, {"make-load-option", "--description", "d", "--attributes", "1x", "\\A"},
       "devpath make-load-option: --attributes 1x is not a 32-bit number\n"},
      {__LINE__, {"make-load-option", "--description", "d", "--attributes", "0x", "\\A"},
       "devpath make-load-option: --attributes 0x is not a 32-bit number\n"},
      {__LINE__, {"make-load-option", "--description", "d", "--attributes", " 1", "\\A"},
       "devpath make-load-option: --attributes  1 is not a 32-bit number\n"},
      {__LINE__, {"make-load-option", "--description", "d", "--attributes", "", "\\A"},
       "devpath make-load-option: --attributes  is not a 32-bit number\n"},
      {__LINE__, {"make-load-option", "--description", "d", Long},
       "devpath make-load-option: file path list is 120020 bytes, FilePathListLength holds at most 65535\n"},
      {__LINE__, {"make-load-option", "--description", "d", "-o", Folder, "\\A"},
       "devpath make-load-option: cannot open " + Folder + " for writing: Is a directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments), 1, "", c.Err);
  }
}

TEST(LoadOptionCommandsTest, UsageErrorsExitTwoWithTheUsage) {
  const std::vector<UsageCase> kCases = {
      {__LINE__, {"load-option"}, "devpath: load-option takes one FILE argument\n"},
      {__LINE__, {"load-option", "a", "b"}, "devpath: load-option takes one FILE argument\n"},
      {__LINE__, {"load-option", "--efivarfs", "--raw", "a"}, "devpath: load-option takes --efivarfs or --raw, not both\n"},
      {__LINE__, {"load-option", "--node", "a"}, "devpath: unknown flag --node\n"},
      {__LINE__, {"make-load-option", "\\A"}, "devpath: make-load-option needs --description TEXT\n"},
      {__LINE__, {"make-load-option", "--description", "d"}, "devpath: make-load-option takes one PATH-TEXT argument\n"},
      {__LINE__, {"make-load-option", "--description", "d", "\\A", "\\B"},
       "devpath: make-load-option takes one PATH-TEXT argument\n"},
      {__LINE__, {"make-load-option", "\\A", "--description"}, "devpath: --description needs a value\n"},
      {__LINE__, {"make-load-option", "--description", "a", "--description", "b", "\\A"},
       "devpath: --description given twice\n"},
      {__LINE__, {"make-load-option", "--description", "a", "--raw", "\\A"}, "devpath: unknown flag --raw\n"},
      {__LINE__, {"make-load-option", "--description", "a", "--efivarfs=1", "\\A"},
       "devpath: --efivarfs takes no value\n"},
  };
  ExpectUsageErrors(kCases);
}

TEST(LoadOptionCommandsTest, HelpDocumentsTheCommandsTheirFlagsAndTheEfivarfsRule) {
  ExpectHelpNames({"devpath load-option", "devpath boot-entries", "devpath make-load-option", "--efivarfs", "--raw",
                   "--description TEXT", "--attributes N", "--optional-data HEX", "-o FILE",
                   "-8be4df61-93ca-11d2-aa0d-00e098032b8c", "/sys/firmware/efi/efivars", "attribute word", "0x7",
                   "BootOrder", "path[P]"});
}

}  // namespace
