// What a user expects of any command-line tool: --version, per-command help, short usage
// errors, and a write failure that is reported instead of lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace tool_process;

TEST(ToolConventionsTest, VersionIsTheProjectVersion) {
  ExpectOutcome(RunDevpath({"--version"}), 0, std::string("devpath ") + PROJECT_VERSION + "\n", "");
}

TEST(ToolConventionsTest, EachCommandPrintsItsOwnHelp) {
  std::set<std::string> Commands = ToolCommands();
  EXPECT_GE(Commands.size(), 17u);
  for (const std::string& Command : Commands) {
    for (const char* Flag : {"--help", "-h"}) {
      SCOPED_TRACE(Command + " " + Flag);
      Outcome Result = RunDevpath({Command, "--display-only", Flag});
      EXPECT_EQ(Result.Status, 0);
      EXPECT_EQ(Result.Err, "");
      EXPECT_EQ(Result.Out.rfind(std::string("usage:\n  devpath ") + Command + " ", 0), 0u) << Result.Out;
      // Only this command's part of the usage.
      EXPECT_EQ(Result.Out.find("  devpath ", 8), std::string::npos) << Result.Out;
    }
  }
}

TEST(ToolConventionsTest, HelpAfterALoneDashDashIsAnArgument) {
  Outcome Result = RunDevpath({"from-text", "--", "--help"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out, "040412002D002D00680065006C00700000007FFF0400\n");
}

TEST(ToolConventionsTest, AUsageErrorIsOneLineAndAPointerToHelp) {
  const std::vector<UsageCase> kCases = {
      {__LINE__, {}, "devpath: no command\n"},
      {__LINE__, {"--versions"}, "devpath: unknown command --versions\n"},
      {__LINE__, {"to-text", "--lines", "a", "b"}, "devpath: to-text --lines takes at most one FILE argument\n"},
      {__LINE__, {"from-text", "--lines", "a", "b"}, "devpath: from-text --lines takes at most one FILE argument\n"},
  };
  ExpectUsageErrors(kCases);
}

std::string ReadSource(const std::string& Relative) {
  std::string Text;
  std::FILE* File = std::fopen((std::string(SOURCE_DIR) + "/" + Relative).c_str(), "rb");
  if (File == nullptr) return Text;
  char Chunk[4096];
  size_t Got;
  while ((Got = std::fread(Chunk, 1, sizeof(Chunk), File)) > 0) Text.append(Chunk, Got);
  std::fclose(File);
  return Text;
}

// A command the usage names is in the manual page's synopsis and in the completion.
TEST(ToolConventionsTest, TheManualPageAndTheCompletionNameEveryCommand) {
  std::string Manual = ReadSource("doc/devpath.1");
  std::string Completion = ReadSource("doc/devpath.bash-completion");
  size_t Start = Completion.find("local commands=\"");
  ASSERT_NE(Start, std::string::npos);
  std::string Commands = " " + Completion.substr(Start + 16, Completion.find('"', Start + 16) - Start - 16) + " ";
  std::set<std::string> Names = ToolCommands();
  for (const std::string& Name : Names) {
    EXPECT_NE(Manual.find("\n.B devpath " + Name + "\n"), std::string::npos) << Name;
    EXPECT_NE(Commands.find(" " + Name + " "), std::string::npos) << Name;
  }
  EXPECT_GE(Names.size(), 17u);
}

// Each flag a command's help lists (its synopsis and the lines that start with a flag) is
// described in the manual page. (CompletionTest holds the completions to the same flags.)
TEST(ToolConventionsTest, EachFlagOfACommandIsInTheManualPage) {
  std::string Manual = ReadSource("doc/devpath.1");
  size_t Count = 0;
  for (const std::string& Command : ToolCommands()) {
    SCOPED_TRACE(Command);
    for (const std::string& Flag : CommandFlags(Command)) {
      if (Flag == "--help" || Flag == "-o") continue;
      ++Count;
      std::string Escaped;
      for (char Character : Flag) Escaped += Character == '-' ? std::string("\\-") : std::string(1, Character);
      EXPECT_NE(Manual.find(Escaped), std::string::npos) << Flag;
    }
  }
  EXPECT_GE(Count, 100u);
}

// Output to a full device is exit 1 with a message, not silence.
TEST(ToolConventionsTest, AFailureToWriteStandardOutputIsExitOneWithAMessage) {
  int Full = open("/dev/full", O_WRONLY);
  ASSERT_GE(Full, 0);
  struct Case {
    int line;
    int Out;
    std::vector<std::string> Arguments;
    std::string Input;
    std::string Err;
  };
  const std::string kNoSpace = "devpath: cannot write standard output: No space left on device\n";
  const Case kCases[] = {
      {__LINE__, Full, {"to-text", "7FFF0400"}, "", kNoSpace},
      {__LINE__, Full, {"from-text", "Pci(0,0)"}, "", kNoSpace},
      {__LINE__, Full, {"--help"}, "", kNoSpace},
      {__LINE__, Full, {"--version"}, "", kNoSpace},
      {__LINE__, Full, {"from-text", "--lines"}, std::string(20000, '\n'), kNoSpace},
      {__LINE__, Full, {"make-load-option", "-o", "-", "--description", "d", "Pci(0,0)"}, "",
       "devpath make-load-option: cannot write standard output: No space left on device\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = RunDevpath(c.Arguments, c.Input, c.Out);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, c.Err);
  }
  close(Full);
}

// A reader that closes the pipe early ("| head -n 1") has what it wanted: the output
// stops quietly, as other tools' output does there, and the status is that of the work
// done until then, 1 only when a line read before was bad.
TEST(ToolConventionsTest, AClosedPipeEndsTheOutputQuietly) {
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  close(Pipe[0]);
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
    int Status;
    std::string Err;
  };
  std::string Good;
  for (int Line = 0; Line < 20000; ++Line) Good += "Pci(0x1,0x0)\n";
  const Case kCases[] = {
      {__LINE__, {"to-text", "7FFF0400"}, "", 0, ""},
      {__LINE__, {"--help"}, "", 0, ""},
      {__LINE__, {"from-text", "--lines"}, Good, 0, ""},
      {__LINE__, {"from-text", "--lines"}, "Foo(1)\n" + Good, 1,
       "devpath from-text: line 1: unknown node keyword at character offset 0\n"
       "devpath from-text: 1 line was bad\n"},
      {__LINE__, {"make-load-option", "-o", "-", "--description", "d", "Pci(0,0)"}, "", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = RunDevpath(c.Arguments, c.Input, Pipe[1]);
    EXPECT_EQ(Result.Status, c.Status);
    EXPECT_EQ(Result.Err, c.Err);
  }
  close(Pipe[1]);
}

// Memory that runs out is reported as such, never as input that is not a path. The
// sanitizers reserve address space of their own, so there the limit cannot be set.
TEST(ToolConventionsTest, RunningOutOfMemoryIsReportedAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot hold under AddressSanitizer";
#else
  // Zeros: a node whose Length is 0, once it is read whole.
  const std::string kZeros(12000000, '0');
  const size_t kLimit = 16u * 1024 * 1024;
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    size_t Limit;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, {"to-text", "-"}, 0, "devpath to-text: node Length is below 4 at byte offset 0\n"},
      {__LINE__, {"to-text", "-"}, kLimit, "devpath: out of memory\n"},
      {__LINE__, {"to-text", "--lines"}, kLimit, "devpath to-text: out of memory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments, kZeros, -1, c.Limit), 1, "", c.Err);
  }
#endif
}

}  // namespace
