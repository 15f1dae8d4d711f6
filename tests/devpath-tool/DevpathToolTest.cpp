#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/devpath-tool/ToolProcess.h"

namespace {

using tool_process::Outcome;
using tool_process::RunDevpath;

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
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = RunDevpath(c.Arguments, c.Input);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, c.Out);
    EXPECT_EQ(Result.Err, "");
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
    Outcome Result = RunDevpath(c.Arguments, c.Input);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, c.Err);
  }
}

TEST(DevpathToolTest, UsageErrorsExitTwoWithTheUsage) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Reason;
  };
  const Case kCases[] = {
      {__LINE__, {}, "devpath: no command\n"},
      {__LINE__, {"to-hex", "00"}, "devpath: unknown command to-hex\n"},
      {__LINE__, {"to-text"}, "devpath: to-text takes one HEX argument\n"},
      {__LINE__, {"to-text", "7FFF0400", "7FFF0400"}, "devpath: to-text takes one HEX argument\n"},
      {__LINE__, {"to-text", "--shortcuts", "7FFF0400"}, "devpath: unknown flag --shortcuts\n"},
      {__LINE__, {"from-text"}, "devpath: from-text takes one TEXT argument\n"},
      {__LINE__, {"from-text", "--display-only", "Pci(0,0)"}, "devpath: unknown flag --display-only\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    tool_process::ExpectUsageError(c.Arguments, c.Reason);
  }
}

TEST(DevpathToolTest, HelpDocumentsEveryCommandAndFlag) {
  Outcome Result = RunDevpath({"--help"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Err, "");
  for (const char* Word : {"to-text", "from-text", "--display-only", "--allow-shortcuts", "--node", "--help",
                           "standard input", "exit status"}) {
    EXPECT_NE(Result.Out.find(Word), std::string::npos) << Word;
  }
}

}  // namespace
