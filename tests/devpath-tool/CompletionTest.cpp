// The bash, zsh and fish completions of devpath offer every command and, for each command,
// exactly the flags its --help lists, read from the tool itself, so a flag added to the
// command table and not to a completion (or left in one after it went) fails here. Each
// completion runs in its own shell: bash's function with COMP_WORDS, fish's complete -C,
// and zsh's function with compadd, _describe and _files standing in for the completion
// system, which needs a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace tool_process;

// What a completion offers; a file argument shows as the markers below, since the shells
// list the files of the directory they run in, which holds one file and one directory.
using Offer = std::set<std::string>;
const char kFile[] = "<file>";
const char kDirectory[] = "<directory>";
const char kProbeFile[] = "probe-file";
const char kProbeDirectory[] = "probe-dir";

struct Shell {
  const char* Name;
  const char* Completion;  // under doc/
  const char* Script;      // run as SHELL -c SCRIPT _ WORD... (fish keeps the _ in argv); one offer a line
};

const Shell kShells[] = {
    {"bash", "devpath.bash-completion",
     "source \"$COMPLETION\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _devpath;"
     " printf '%s\\n' \"${COMPREPLY[@]}\""},
    // compadd filters by the word's prefix in zsh; the harness filters every shell's offer.
    {"zsh", "devpath.zsh-completion",
     "compadd() { [[ $1 == -- ]] && shift; print -rl -- \"$@\" };"
     " _describe() { print -rl -- ${${(P)4}%%:*} };"
     " _files() { [[ $1 == -/ ]] && print -r -- '<directory>' || print -rl -- '<file>' '<directory>' };"
     " words=(\"$@\"); CURRENT=$#words; PREFIX=$words[CURRENT]; source \"$COMPLETION\""},
    {"fish", "devpath.fish-completion",
     "source $COMPLETION; complete -C (string join -- ' ' $argv[2..-1]) | string replace -r '\\t.*' ''"},
};

void PrintTo(const Shell& Which, std::ostream* Out) { *Out << Which.Name; }

// Whether PATH has the shell; a completion whose shell is missing is skipped.
bool Installed(const std::string& Program) {
  std::istringstream Path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string Directory; std::getline(Path, Directory, ':');) {
    if (!Directory.empty() && access((Directory + "/" + Program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs the completion for Words (the last one the word being completed) in a directory of
// its own, and what it offers, filtered by the word's prefix as the shell shows it.
Offer Complete(const Shell& Which, const std::vector<std::string>& Words) {
  TemporaryDirectory Here;
  Here.Write(kProbeFile, "");
  EXPECT_EQ(mkdir((Here.Path() + "/" + kProbeDirectory).c_str(), 0755), 0);
  int Out = TemporaryFile("");
  std::string Completion = std::string(SOURCE_DIR) + "/doc/" + Which.Completion;
  std::vector<const char*> Argv = {Which.Name};
  if (std::string(Which.Name) == "fish") Argv.push_back("--no-config");
  if (std::string(Which.Name) == "zsh") Argv.push_back("-f");
  Argv.insert(Argv.end(), {"-c", Which.Script, "_"});
  for (const std::string& Word : Words) Argv.push_back(Word.c_str());
  Argv.push_back(nullptr);
  pid_t Child = fork();
  if (Child == 0) {
    if (chdir(Here.Path().c_str()) != 0) _exit(126);
    setenv("COMPLETION", Completion.c_str(), 1);
    dup2(Out, 1);
    execvp(Argv[0], const_cast<char* const*>(Argv.data()));
    _exit(127);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status)) << Which.Name;
  Offer Offered;
  std::istringstream Lines(ReadAll(Out));
  close(Out);
  const std::string& Current = Words.back();
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line == kProbeFile) Line = kFile;
    if (Line == kProbeDirectory || Line == std::string(kProbeDirectory) + "/") Line = kDirectory;
    bool Marker = Line == kFile || Line == kDirectory;
    if (!Line.empty() && (Marker || Line.compare(0, Current.size(), Current) == 0)) Offered.insert(Line);
  }
  return Offered;
}

Offer Without(Offer From, const char* Prefix) {
  for (auto At = From.begin(); At != From.end();) At = At->rfind(Prefix, 0) == 0 ? From.erase(At) : ++At;
  return From;
}

class CompletionTest : public ::testing::TestWithParam<Shell> {
 protected:
  void SetUp() override {
    if (!Installed(GetParam().Name)) GTEST_SKIP() << GetParam().Name << " is not installed";
  }
};

TEST_P(CompletionTest, OffersEveryCommandOfTheUsage) {
  Offer Commands = ToolCommands();
  ASSERT_GE(Commands.size(), 17u);
  EXPECT_EQ(Without(Complete(GetParam(), {"devpath", ""}), "-"), Commands);
  // After the global flags, too.
  EXPECT_EQ(Without(Complete(GetParam(), {"devpath", "--image", "CmosFlag.efi", "--image-timeout", "5", ""}), "-"),
            Commands);
  Offer Global = {"--help", "--version", "--image", "--image-timeout"};
  EXPECT_EQ(Complete(GetParam(), {"devpath", "-"}), Global);
}

TEST_P(CompletionTest, OffersExactlyTheFlagsOfEachCommandsHelp) {
  for (const std::string& Command : ToolCommands()) {
    SCOPED_TRACE(Command);
    Offer Flags = CommandFlags(Command);
    EXPECT_GE(Flags.size(), 3u);
    EXPECT_EQ(Complete(GetParam(), {"devpath", Command, "-"}), Flags);
    EXPECT_EQ(Complete(GetParam(), {"devpath", "--image", "CmosFlag.efi", Command, "--"}),
              Without(Flags, "-o"));
  }
}

TEST_P(CompletionTest, OffersTheValuesAndFilesAFlagOrACommandTakes) {
  struct Case {
    int line;
    std::vector<std::string> Words;
    Offer Offered;
  };
  const Case kCases[] = {
      {__LINE__, {"devpath", "boot-add", "--category", ""}, {"boot", "app"}},
      {__LINE__, {"devpath", "boot-edit", "--category", "a"}, {"app"}},
      {__LINE__, {"devpath", "make-load-option", "--category", ""}, {"boot", "app"}},
      {__LINE__, {"devpath", "--image", ""}, {kFile, kDirectory}},
      {__LINE__, {"devpath", "--image-timeout", ""}, {}},
      {__LINE__, {"devpath", "boot-entries", ""}, {kDirectory}},
      {__LINE__, {"devpath", "boot-save", "--efivars", ""}, {kDirectory}},
      {__LINE__, {"devpath", "boot-order", "--wait", ""}, {}},
      {__LINE__, {"devpath", "load-option", "--json", ""}, {kFile, kDirectory}},
      {__LINE__, {"devpath", "make-load-option", "-o", ""}, {kFile, kDirectory}},
      {__LINE__, {"devpath", "boot-add", "--disk", ""}, {kFile, kDirectory}},
      {__LINE__, {"devpath", "boot-restore", ""}, {kFile, kDirectory}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Complete(GetParam(), c.Words), c.Offered);
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest, ::testing::ValuesIn(kShells),
                         [](const ::testing::TestParamInfo<Shell>& Info) { return std::string(Info.param.Name); });

// The flags the help shows taking a value ("--wait SECONDS", "-o FILE", "--category
// boot|app"): in the synopsis of each command and of the tool, and in the flags' lines.
// The help prints each command's option rows, and ToolOptionsTest and BootCommandTableTest
// hold a row's lines to the kind it is read as.
Offer ValuedFlags() {
  std::string Help = RunDevpath({"--help"}).Out;
  Offer Valued;
  std::regex Flag("(^|[ [|,])(--[a-z][a-z-]*|-o) ([A-Z][A-Z-]*|[a-z]+\\|[a-z]+)(?=[ \\]|,]|$)");
  std::istringstream Lines(Help);
  for (std::string Line; std::getline(Lines, Line);) {
    bool Synopsis = Line.rfind("  devpath ", 0) == 0;
    bool Flags = Line.rfind("    -", 0) == 0 || Line.rfind("      -", 0) == 0;
    if (!Synopsis && !Flags) continue;
    std::string Part = Synopsis ? Line : Line.substr(0, Line.find("  ", Line.find('-')));
    std::smatch Found;
    for (auto At = Part.cbegin(); std::regex_search(At, Part.cend(), Found, Flag); At = Found[2].second) {
      Valued.insert(Found[2]);
    }
  }
  return Valued;
}

std::string Completion(const char* Name) {
  std::ifstream Stream(std::string(SOURCE_DIR) + "/doc/" + Name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
}

// The flags of the patterns of the first case block after Start, where a completion
// offers a flag's value ("--wait", "-o"). A pattern line starts with a flag and ends its
// patterns at ')' (or goes on to the next line).
Offer CaseFlags(const std::string& Text, const std::string& Start) {
  size_t From = Text.find(Start);
  if (From == std::string::npos) return {};
  std::istringstream Block(Text.substr(From, Text.find("esac", From) - From));
  Offer Flags;
  std::regex Flag("(--[a-z-]+|-[a-z])(?=[ |)\\\\]|$)");
  for (std::string Line; std::getline(Block, Line);) {
    size_t First = Line.find_first_not_of(' ');
    if (First == std::string::npos || Line[First] != '-') continue;
    std::string Patterns = Line.substr(First, Line.find(')') - First);
    std::smatch Found;
    for (auto At = Patterns.cbegin(); std::regex_search(At, Patterns.cend(), Found, Flag); At = Found[0].second) {
      Flags.insert(Found[1]);
    }
  }
  return Flags;
}

// The completions skip the value of exactly the flags that take one: a flag that comes to
// take a value, or stops taking one, in its row and not in a completion (which would then
// complete its value as a command argument, or skip the next word) fails here.
TEST(CompletionKindsTest, TheFlagsTakingAValueAreThoseOfTheTable) {
  Offer Valued = ValuedFlags();
  ASSERT_GE(Valued.size(), 15u);
  EXPECT_EQ(CaseFlags(Completion("devpath.bash-completion"), "case $prev in"), Valued);
  EXPECT_EQ(CaseFlags(Completion("devpath.zsh-completion"), "case $words[CURRENT-1] in"), Valued);
  // fish: each flag's line takes a value with -x (no files) or -r (a file).
  std::istringstream Lines(Completion("devpath.fish-completion"));
  std::regex Long("^(?:__devpath_flag (?:\"[^\"]*\"|\\S+) (\\S+)|complete .* -([ls]) (\\S+))(.*)$");
  Offer FishValued;
  Offer FishSwitches;
  for (std::string Line; std::getline(Lines, Line);) {
    std::smatch Found;
    if (!std::regex_match(Line, Found, Long)) continue;
    std::string Name = Found[1].matched ? "--" + std::string(Found[1])
                       : Found[2] == "s" ? "-" + std::string(Found[3])
                                         : "--" + std::string(Found[3]);
    std::string Rest = Found[4];
    bool Takes = std::regex_search(Rest, std::regex("(^| )-[xr]( |$)"));
    (Takes ? FishValued : FishSwitches).insert(Name);
  }
  EXPECT_EQ(FishValued, Valued);
  for (const std::string& Name : Valued) EXPECT_EQ(FishSwitches.count(Name), 0u) << Name;
}

}  // namespace
