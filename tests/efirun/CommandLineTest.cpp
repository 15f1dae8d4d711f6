// Usage errors: exit status 2, one line naming the error and a pointer to the help on
// stderr, and no run.
#include "EfirunHarness.h"

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "host/efirun/CommandLine.h"

namespace {

struct Case {
  int line;
  std::vector<std::string> Arguments;  // after the image, unless NoImage
  bool NoImage;
  const char* Reason;
};

const Case kCases[] = {
    {__LINE__, {}, true, "no image given"},
    {__LINE__, {"--cmos"}, true, "--cmos needs a file name"},
    {__LINE__, {"get"}, false, "get needs a mask"},
    {__LINE__, {"set", "0x1", "clear"}, false, "clear needs a mask"},
    {__LINE__, {"toggle", "1"}, false, "unknown action toggle"},
    {__LINE__, {"GET", "1"}, false, "unknown action GET"},
    {__LINE__, {"get", "256"}, false, "bad mask 256 for get"},
    {__LINE__, {"get", "0x100"}, false, "bad mask 0x100 for get"},
    {__LINE__, {"set", "-1"}, false, "bad mask -1 for set"},
    {__LINE__, {"set", ""}, false, "bad mask  for set"},
    {__LINE__, {"set", "0x"}, false, "bad mask 0x for set"},
    {__LINE__, {"set", "5x"}, false, "bad mask 5x for set"},
    {__LINE__, {"set", " 5"}, false, "bad mask  5 for set"},
    {__LINE__, {"set", "x5"}, false, "bad mask x5 for set"},
    {__LINE__, {"clear", "0xg"}, false, "bad mask 0xg for clear"},
    {__LINE__, {"clear", "18446744073709551617"}, false, "bad mask 18446744073709551617 for clear"},
    {__LINE__, {"--verbose"}, false, "unknown option --verbose"},
    {__LINE__, {"--cmos", "a.bin", "--cmos", "b.bin"}, false, "--cmos given twice"},
    {__LINE__, {"--timeout"}, false, "--timeout needs a number of seconds"},
    {__LINE__, {"--timeout", "0"}, false, "bad timeout 0; give 1 to 86400 seconds"},
    {__LINE__, {"--timeout", "86401"}, false, "bad timeout 86401; give 1 to 86400 seconds"},
    {__LINE__, {"--timeout", "0x10"}, false, "bad timeout 0x10; give 1 to 86400 seconds"},
    {__LINE__, {"--timeout", "1.5"}, false, "bad timeout 1.5; give 1 to 86400 seconds"},
    {__LINE__, {"--timeout", "-1"}, false, "bad timeout -1; give 1 to 86400 seconds"},
    {__LINE__, {"--timeout", "5", "--timeout", "6"}, false, "--timeout given twice"},
    {__LINE__, {"--trace", "get", "1", "--trace"}, false, "--trace given twice"},
    {__LINE__, {"--interrupts", "--interrupts"}, false, "--interrupts given twice"},
    {__LINE__, {"--interrupt"}, false, "unknown option --interrupt"},
    // efirun takes no "--name=VALUE" and no lone "--".
    {__LINE__, {"--cmos=c.bin"}, false, "unknown option --cmos=c.bin"},
    {__LINE__, {"--", "get", "1"}, false, "unknown option --"},
    {__LINE__, {"--cmos", ""}, false, "--cmos needs a file name"},
    // An empty number is a bad one: only --cmos counts its empty value as missing.
    {__LINE__, {"--timeout", ""}, false, "bad timeout ; give 1 to 86400 seconds"},
    // A mask is the next word whatever it looks like, so --help there is a bad mask.
    {__LINE__, {"get", "--help"}, false, "bad mask --help for get"},
    // Errors come in the order of the words: --help after one does not answer.
    {__LINE__, {"--verbose", "--help"}, false, "unknown option --verbose"},
};

const char* const kUsageLine =
    "usage: efirun IMAGE [--cmos FILE] [--timeout SECONDS] [--interrupts] [--trace] [ACTION ...]";

class CommandLineTest : public EfirunTest {};

TEST_F(CommandLineTest, UsageErrors) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> Arguments;
    if (!c.NoImage) Arguments.push_back(ImagePath());
    Arguments.insert(Arguments.end(), c.Arguments.begin(), c.Arguments.end());
    RUN_OUTPUT Run = RunEfirun(Arguments);
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, std::string("efirun: ") + c.Reason + "\nsee 'efirun --help'\n");
  }
}

TEST_F(CommandLineTest, VersionPrintsTheProjectVersion) {
  for (std::vector<std::string> Arguments : {std::vector<std::string>{"--version"},
                                             std::vector<std::string>{ImagePath(), "--version", "get", "1"}}) {
    SCOPED_TRACE(Arguments.size());
    RUN_OUTPUT Run = RunEfirun(Arguments);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.Out, std::string("efirun ") + PROJECT_VERSION + "\n");
  }
}

TEST_F(CommandLineTest, OptionsMayComeBeforeTheImage) {
  std::string Cmos = Path("c.bin");
  RUN_OUTPUT Run = RunEfirun({"--cmos", Cmos, "--timeout", "86400", ImagePath(), "set", "7"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(LinesStartingWith(Run.Out, "SetFlag"),
            std::vector<std::string>{"SetFlag(0x07, TRUE): CMOS[0x48] 0x00 -> 0x07"});
  std::vector<UINT8> Expected(128, 0);
  Expected[0x48] = 0x07;
  EXPECT_EQ(ReadBytes(Cmos), Expected);
}

// The help states every exit status, one per line, in order.
TEST_F(CommandLineTest, HelpPrintsTheUsageAndTheExitStatuses) {
  RUN_OUTPUT Run = RunEfirun({"--help"});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Err, "");
  std::vector<std::string> Out = Lines(Run.Out);
  EXPECT_EQ(Out.at(0), kUsageLine);
  std::vector<std::string> Statuses;
  for (const std::string& Line : Out) {
    if (Line.size() > 4 && Line[0] == ' ' && Line[1] == ' ' && Line[2] >= '0' && Line[2] <= '9') Statuses.push_back(Line.substr(2, 3));
  }
  EXPECT_EQ(Statuses, (std::vector<std::string>{"0  ", "1  ", "2  ", "3  ", "4  ", "5  "})) << Run.Out;
}

// The manual page's OPTIONS: each entry's names ("\-h", "\-\-help") and the word of its
// value ("FILE"; "" for a switch), with the text that describes it.
struct ManualEntry {
  std::string Value;
  std::string Text;
};

std::map<std::string, ManualEntry> ManualOptions() {
  std::ifstream Stream(std::string(SOURCE_DIR) + "/doc/efirun.1", std::ios::binary);
  std::string Manual((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
  size_t Start = Manual.find("\n.SH OPTIONS\n");
  size_t End = Manual.find("\n.SH ", Start + 1);
  std::map<std::string, ManualEntry> Entries;
  if (Start == std::string::npos) return Entries;
  std::vector<std::string> Section = Lines(Manual.substr(Start, End - Start));
  std::regex Name("\\\\-(\\\\-)?([a-z][a-z-]*|[a-z])");
  std::regex Value("^\\.BI \\S+ \" ([A-Z]+)\"$");
  for (size_t At = 0; At + 1 < Section.size(); ++At) {
    if (Section[At] != ".TP") continue;
    const std::string& Head = Section[At + 1];
    std::string Text;
    for (size_t Next = At + 2; Next < Section.size() && Section[Next] != ".TP"; ++Next) Text += Section[Next] + "\n";
    std::smatch Found;
    std::string Word = std::regex_search(Head, Found, Value) ? std::string(Found[1]) : "";
    for (auto From = Head.cbegin(); std::regex_search(From, Head.cend(), Found, Name); From = Found[0].second) {
      Entries[std::string(Found[1].matched ? "--" : "-") + std::string(Found[2])] = ManualEntry{Word, Text};
    }
  }
  return Entries;
}

// The option rows that efirun reads with and prints its help from, the manual page's
// OPTIONS and the usage's synopsis name the same options, each taking the same value.
TEST_F(CommandLineTest, TheOptionTableTheManualPageAndTheSynopsisAgree) {
  std::map<std::string, ManualEntry> Manual = ManualOptions();
  const std::vector<OPTION>& Rows = EfirunOptions();
  std::string Usage = EfirunUsage();
  std::string Synopsis = Usage.substr(0, Usage.find('\n', Usage.find('\n') + 1));
  ASSERT_GE(Manual.size(), 7u);
  EXPECT_EQ(Manual.size(), Rows.size());
  for (const OPTION& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    auto Entry = Manual.find(Row.Name);
    ASSERT_NE(Entry, Manual.end());
    EXPECT_EQ(Entry->second.Value.empty(), Row.Kind == OptionSwitch) << Entry->second.Value;
    std::string Shown = std::string(Row.Name) + (Entry->second.Value.empty() ? "" : " " + Entry->second.Value);
    // A row without lines of its own is named on the synopsis's second line, or is
    // another name of one that is (the manual page describes -h with --help).
    if (Row.Help == NULL) {
      std::string Last = Synopsis.substr(Synopsis.rfind(' '));
      bool Named = Synopsis.find(" " + Shown + " ") != std::string::npos || Last == " " + Shown;
      if (!Named) EXPECT_EQ(Entry->second.Text, Manual.at("--help").Text);
      continue;
    }
    EXPECT_EQ(std::string(Row.Help).rfind("  " + Shown + " ", 0), 0u) << Row.Help;
    EXPECT_NE(Synopsis.find("[" + Shown + "]"), std::string::npos) << Synopsis;
    if (Row.Kind != OptionNumber) continue;
    // The range the reading holds the number to is the one both texts state.
    std::string Range = std::to_string(Row.Least) + " to " + std::to_string(Row.Most);
    EXPECT_NE(Entry->second.Text.find(Range), std::string::npos) << Entry->second.Text;
    EXPECT_NE(std::string(Row.Help).find(Range), std::string::npos) << Row.Help;
  }
}

}  // namespace
