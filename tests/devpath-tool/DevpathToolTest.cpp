#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace tool_process;

size_t Lines(const std::string& Text) {
  size_t Count = 0;
  for (char Character : Text) Count += Character == '\n';
  return Count;
}

TEST(DevpathToolTest, ConvertsBothWaysAndPrintsOneLine) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
    std::string Out;
  };
  const Case kCases[] = {
      {__LINE__, {"from-text", "Path(1,1,0002)/MediaPath(7)"}, "", "010106000002040704007FFF0400\n"},
      {__LINE__, {"to-text", "010106000002040704007FFF0400"}, "", "Pci(0x2,0x0)/MediaPath(0x7)\n"},
      {__LINE__, {"from-text", "Pci(0x2,0x0)/MediaPath(0x7)"}, "", "010106000002040704007FFF0400\n"},
      {__LINE__, {"to-text", " 01 01 06 00 00 02\n\t7f ff 04 00 "}, "", "Pci(0x2,0x0)\n"},
      {__LINE__, {"to-text", "-"}, "010106000103\n7F01 0400\n7E010500AB 7FFF0400\n",
       "Pci(0x3,0x1),Path(0x7E,0x1,AB)\n"},
      {__LINE__, {"to-text", "7FFF0400"}, "", "\n"},
      {__LINE__, {"to-text", "--node", "7E01050009"}, "", "Path(0x7E,0x1,09)\n"},
      {__LINE__, {"to-text", "--node", "7F010400"}, "", ",\n"},
      {__LINE__, {"to-text", "--node", "-"}, "010106000002", "Pci(0x2,0x0)\n"},
      {__LINE__, {"from-text", "--node", "Pci(0x2,0x0)"}, "", "010106000002\n"},
      {__LINE__, {"from-text", "--node", ","}, "", "7F010400\n"},
      {__LINE__, {"from-text", "\\EFI"}, "", "04040E005C0045004600490000007FFF0400\n"},
      {__LINE__, {"from-text", ""}, "", "7FFF0400\n"},
      {__LINE__, {"from-text", "--", "--x"}, "", "04040C002D002D00780000007FFF0400\n"},  // a file path named --x
      {__LINE__, {"to-text", "0404080041000000" "7FFF0400"}, "", "A\n"},
      {__LINE__, {"to-text", "040408001C200000" "7FFF0400"}, "", "\xE2\x80\x9C\n"},  // UTF-8 on output
      {__LINE__, {"from-text", "\xE2\x80\x9C"}, "", "040408001C2000007FFF0400\n"},
      {__LINE__, {"from-text", "-"}, "Pci(0x2,0x0)\n", "0101060000027FFF0400\n"},
      {__LINE__, {"from-text", "-"}, "Pci(0x2,0x0)\r\n", "0101060000027FFF0400\n"},
      {__LINE__, {"from-text", "--node", "-"}, "Pci(0x2,0x0)", "010106000002\n"},
      {__LINE__, {"from-text", "-"}, "", "7FFF0400\n"},
      {__LINE__, {"from-text", "--", "-"}, "", "7FFF0400\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments, c.Input), 0, c.Out, "");
  }
}

TEST(DevpathToolTest, FlagsSelectTheDisplayForm) {
  const std::string kCdrom = "0402180001000000000100000000000000020000000000007FFF0400";
  Outcome Full = RunDevpath({"to-text", kCdrom});
  Outcome Short = RunDevpath({"to-text", "--display-only", kCdrom});
  Outcome Both = RunDevpath({"to-text", "--allow-shortcuts", "--display-only", kCdrom});
  EXPECT_EQ(Full.Out, "CDROM(0x1,0x100,0x200)\n");
  EXPECT_EQ(Short.Out, "CDROM(0x1)\n");
  EXPECT_EQ(Both.Out, "CDROM(0x1)\n");
  EXPECT_EQ(Full.Status | Short.Status | Both.Status, 0);
}

TEST(DevpathToolTest, TheTextOfAPathReadsBackToItsBytes) {
  const std::string kPaths[] = {
      "010106000002040704007FFF0400",
      "0101060000027F0104007E010600ABCD040418005C004500460049005C0042004F004F00540000007FFF0400",
      "0402180001000000000100000000000000020000000000007FFF0400",
  };
  for (const std::string& Path : kPaths) {
    SCOPED_TRACE(Path);
    Outcome Text = RunDevpath({"to-text", Path});
    ASSERT_EQ(Text.Status, 0);
    ASSERT_EQ(Lines(Text.Out), 1u);
    Outcome Bytes = RunDevpath({"from-text", Text.Out.substr(0, Text.Out.size() - 1)});
    EXPECT_EQ(Bytes.Status, 0);
    EXPECT_EQ(Bytes.Out, Path + "\n");
  }
}

TEST(DevpathToolTest, BadInputExitsOneWithOneLineNamingTheFaultAndWhere) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, {"to-text", "0101060000027FFF04"}, "",
       "devpath to-text: node header cut short by the end of the path at byte offset 6\n"},
      {__LINE__, {"to-text", "01010300"}, "", "devpath to-text: node Length is below 4 at byte offset 0\n"},
      {__LINE__, {"to-text", "010108000002"}, "",
       "devpath to-text: node Length runs past the end of the path at byte offset 0\n"},
      {__LINE__, {"to-text", "010106000002"}, "",
       "devpath to-text: path has no end-of-entire-path node at byte offset 6\n"},
      {__LINE__, {"to-text", ""}, "", "devpath to-text: path has no end-of-entire-path node at byte offset 0\n"},
      {__LINE__, {"to-text", "7FFF040000"}, "",
       "devpath to-text: bytes after the end-of-entire-path node at byte offset 4\n"},
      {__LINE__, {"to-text", "01 0g"}, "", "devpath to-text: not a hexadecimal digit at character offset 4\n"},
      {__LINE__, {"to-text", "-"}, "7FF", "devpath to-text: unpaired hexadecimal digit (odd digit count) at character offset 2\n"},
      {__LINE__, {"to-text", "--node", "010106000002AA"}, "",
       "devpath to-text: bytes after the end-of-entire-path node at byte offset 6\n"},
      {__LINE__, {"to-text", "--node", "0101"}, "",
       "devpath to-text: node header cut short by the end of the path at byte offset 0\n"},
      {__LINE__, {"from-text", "Pci(0x2,0x0)/Foo(1)"}, "", "devpath from-text: unknown node keyword at character offset 13\n"},
      {__LINE__, {"from-text", "Pci(1,2"}, "", "devpath from-text: '(' is never closed at character offset 3\n"},
      {__LINE__, {"from-text", "Pci(1,2))"}, "", "devpath from-text: ')' without a matching '(' at character offset 8\n"},
      {__LINE__, {"from-text", "Pci(1,2)x"}, "",
       "devpath from-text: text after the ')' that closes the node at character offset 8\n"},
      {__LINE__, {"from-text", "--node", "Pci(1,2)/Pci(1,3)"}, "",
       "devpath from-text: separator in a single node text at character offset 8\n"},
      {__LINE__, {"from-text", "a\xFF"}, "", "devpath from-text: not UTF-8 at byte offset 1\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments, c.Input), 1, "", c.Err);
  }
}

// A text made of what a node holds shows every character: nothing a path carries can
// drive the terminal, break the line or reorder what follows.
TEST(DevpathToolTest, ToTextEscapesWhatWouldNotShow) {
  struct Case {
    int line;
    std::string Hex;
    std::string Out;
  };
  const Case kCases[] = {
      // A file path node "a<ESC>[2Jb".
      {__LINE__, "040412006100" "1B005B003200" "4A0062000000" "7FFF0400", "a\\x1B[2Jb\n"},
      // "x<RLO>txt.exe" and "<BOM>y" and "z<LRI>".
      {__LINE__, "04040C0078002E2074000000" "7FFF0400", "x\\u202Et\n"},
      {__LINE__, "04040A00FFFE79000000" "7FFF0400", "\\uFEFFy\n"},
      {__LINE__, "04040A007A0066200000" "7FFF0400", "z\\u2066\n"},
      {__LINE__, "04040A00410000D80000" "7FFF0400", "A\\uD800\n"},  // a lone surrogate
      {__LINE__, "04040A000A000D000000" "7FFF0400", "\\x0A\\x0D\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath({"to-text", c.Hex}), 0, c.Out, "");
  }
}

// One result line per input line, so the output pastes beside the input; a bad line is
// an empty line and a numbered reason, and the lines after it are still converted.
TEST(DevpathToolTest, LinesConvertOnePathPerLineAndNameTheBadOnes) {
  tool_process::TemporaryDirectory Directory;
  std::string File = Directory.Write("paths", "Pci(0x2,0x0)\nFoo(1)\n\\EFI\n");
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
    int Status;
    std::string Out;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, {"to-text", "--lines"}, "0101060000027FFF0400\n7FFF0400\n", 0, "Pci(0x2,0x0)\n\n", ""},
      {__LINE__, {"to-text", "--lines", "-"}, "01010600 0002 7FFF0400\r\n", 0, "Pci(0x2,0x0)\n", ""},
      {__LINE__, {"to-text", "--lines"}, "", 0, "", ""},
      {__LINE__, {"to-text", "--lines", "--node", "--display-only"}, "010106000002\n7F010400\n", 0,
       "Pci(0x2,0x0)\n,\n", ""},
      {__LINE__, {"to-text", "--lines"}, "7FFF0400\n0g\n\n0101060000027FFF0400\n", 1, "\n\n\nPci(0x2,0x0)\n",
       "devpath to-text: line 2: not a hexadecimal digit at character offset 1\n"
       "devpath to-text: line 3: path has no end-of-entire-path node at byte offset 0\n"
       "devpath to-text: 2 lines were bad\n"},
      {__LINE__, {"from-text", "--lines"}, "Pci(0x2,0x0)\n\n", 0, "0101060000027FFF0400\n7FFF0400\n", ""},
      {__LINE__, {"from-text", "--lines", File}, "", 1, "0101060000027FFF0400\n\n04040E005C0045004600490000007FFF0400\n",
       "devpath from-text: line 2: unknown node keyword at character offset 0\n"
       "devpath from-text: 1 line was bad\n"},
      {__LINE__, {"from-text", "--lines", "--node"}, "Pci(1,2)/Pci(1,3)\nPci(1,2)\n", 1, "\n010106000201\n",
       "devpath from-text: line 1: separator in a single node text at character offset 8\n"
       "devpath from-text: 1 line was bad\n"},
      // Every line on stderr names the line of input it is about, the warnings too.
      {__LINE__, {"from-text", "--lines"}, "Pci(0x2,0x0)\nPci(0x100)\n", 0, "0101060000027FFF0400\n0101060000007FFF0400\n",
       "devpath from-text: line 2: warning: at character offset 4: Pci parameter 1 \"0x100\" is stored as 0x0\n"},
      {__LINE__, {"from-text", "--lines", "--strict"}, "Pci(0x100)\n", 1, "\n",
       "devpath from-text: line 1: at character offset 4: Pci parameter 1 \"0x100\" is stored as 0x0\n"
       "devpath from-text: line 1: TEXT is not read as written (without --strict these are warnings)\n"
       "devpath from-text: 1 line was bad\n"},
      {__LINE__, {"from-text", "--lines", Directory.Path()}, "", 1, "",
       "devpath from-text: cannot read " + Directory.Path() + ": Is a directory\n"},
      {__LINE__, {"to-text", "--lines", Directory.Path() + "/none"}, "", 1, "",
       "devpath to-text: cannot open " + Directory.Path() + "/none: No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments, c.Input), c.Status, c.Out, c.Err);
  }
}

// Results go out in large blocks when no terminal shows them; a reason or a warning on
// stderr still follows the results of the lines before it where the two streams meet.
TEST(DevpathToolTest, LinesAndTheirReasonsKeepTheirOrderWhereTheStreamsMeet) {
  std::string Many;
  std::string ManyShown;
  for (int Line = 0; Line < 6000; ++Line) {  // more than one block of output
    Many += "0101060000027FFF0400\n";
    ManyShown += "Pci(0x2,0x0)\n";
  }
  const std::string kHd = "HD(1,GPT,00000000-0000-0000-0000-000000000000,0x0,0x0,7)";
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
    int Status;
    std::string Both;
  };
  const Case kCases[] = {
      {__LINE__, {"to-text", "--lines"}, Many + "0g\n0101060000027FFF0400\n", 1,
       ManyShown + "devpath to-text: line 6001: not a hexadecimal digit at character offset 1\n\nPci(0x2,0x0)\n"
                   "devpath to-text: 1 line was bad\n"},
      {__LINE__, {"from-text", "--lines"}, "Pci(0x2,0x0)\nFile(\\EFI)\n", 0,
       "0101060000027FFF0400\n"
       "devpath from-text: line 2: warning: \"File(\\EFI)\" at character offset 0 is not a standard node text: read "
       "as \"\\EFI\"\n04040E005C0045004600490000007FFF0400\n"},
      {__LINE__, {"from-text", "--lines", "--strict"}, "Pci(0x2,0x0)\n" + kHd + "\n", 1,
       "0101060000027FFF0400\n"
       "devpath from-text: line 2: at character offset 54: HD parameter 6 \"7\" is not read: the node has no place for "
       "it\n"
       "devpath from-text: line 2: TEXT is not read as written (without --strict these are warnings)\n\n"
       "devpath from-text: 1 line was bad\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = RunDevpath(c.Arguments, c.Input, -1, 0, true);
    ExpectOutcome(Result, c.Status, c.Both, "");
  }
}

// A line longer than a block of input, and a last line without its line end.
TEST(DevpathToolTest, LinesLongerThanABlockConvertWhole) {
  std::string Data;
  for (int Byte = 0; Byte < 65531; ++Byte) Data += "ab";  // a node of the largest Length
  std::string Input = "0101060000027FFF0400\n7E01FFFF" + Data + "7FFF0400\r\n0101060000027FFF0400";
  std::string Shown = "Path(0x7E,0x1,";
  for (int Byte = 0; Byte < 65531; ++Byte) Shown += "AB";
  ExpectOutcome(RunDevpath({"to-text", "--lines"}, Input), 0,
                "Pci(0x2,0x0)\n" + Shown + ")\nPci(0x2,0x0)\n", "");
}

TEST(DevpathToolTest, UsageErrorsExitTwoWithTheUsage) {
  const std::vector<UsageCase> kCases = {
      {__LINE__, {}, "devpath: no command\n"},
      {__LINE__, {"to-hex", "00"}, "devpath: unknown command to-hex\n"},
      {__LINE__, {"to-text"}, "devpath: to-text takes one HEX argument\n"},
      {__LINE__, {"to-text", "7FFF0400", "7FFF0400"}, "devpath: to-text takes one HEX argument\n"},
      {__LINE__, {"to-text", "--shortcuts", "7FFF0400"}, "devpath: unknown flag --shortcuts\n"},
      {__LINE__, {"from-text"}, "devpath: from-text takes one TEXT argument\n"},
      {__LINE__, {"from-text", "--display-only", "Pci(0,0)"}, "devpath: unknown flag --display-only\n"},
      // A word that starts with '-' is a flag, never input; '-' alone is standard input.
      {__LINE__, {"to-text", "-x"}, "devpath: unknown flag -x\n"},
      {__LINE__, {"from-text", "-n", "Pci(0,0)"}, "devpath: unknown flag -n\n"},
      {__LINE__, {"to-text", "-", "-x"}, "devpath: unknown flag -x\n"},
  };
  ExpectUsageErrors(kCases);
}

TEST(DevpathToolTest, HelpDocumentsEveryCommandAndFlag) {
  ExpectHelpNames({"to-text", "from-text", "--display-only", "--allow-shortcuts", "--node", "--help", "standard input",
                   "exit status"});
}

}  // namespace
