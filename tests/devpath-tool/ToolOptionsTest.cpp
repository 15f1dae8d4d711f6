#include "host/devpath-tool/ToolOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"
#include "tests/devpath-tool/OptionRows.h"

namespace {

const std::vector<OPTION> kRows = {
    {"--flag", OptionSwitch, NULL}, {"--name", OptionText, NULL}, {"-o", OptionText, NULL}};

TEST(ToolOptionsTest, SplitsFlagsValuesAndPositionalArguments) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    bool Splits;
    std::string Reason;
    bool Flag;
    bool NameGiven;
    std::string Name;
    bool OutputGiven;
    std::string Output;
    std::vector<std::string> Positional;
  };
  const Case kCases[] = {
      {__LINE__, {}, true, "", false, false, "", false, "", {}},
      {__LINE__, {"a", "b"}, true, "", false, false, "", false, "", {"a", "b"}},
      {__LINE__, {"--flag", "--name", "x y", "p"}, true, "", true, true, "x y", false, "", {"p"}},
      {__LINE__, {"p", "--name=x=y", "-o", "out"}, true, "", false, true, "x=y", true, "out", {"p"}},
      {__LINE__, {"--name="}, true, "", false, true, "", false, "", {}},
      // A value is taken as it stands, even when it looks like a flag.
      {__LINE__, {"--name", "--flag"}, true, "", false, true, "--flag", false, "", {}},
      // "-" alone is standard input, a positional argument; any other '-' word is a flag.
      {__LINE__, {"-", "-o", "-"}, true, "", false, false, "", true, "-", {"-"}},
      {__LINE__, {"--", "--flag", "--name", "-o", "-x"}, true, "", false, false, "", false, "",
       {"--flag", "--name", "-o", "-x"}},
      {__LINE__, {"--flag", "--flag"}, true, "", true, false, "", false, "", {}},
      {__LINE__, {"--other"}, false, "unknown flag --other", false, false, "", false, "", {}},
      {__LINE__, {"--other=1"}, false, "unknown flag --other", false, false, "", false, "", {}},
      {__LINE__, {"p", "-x"}, false, "unknown flag -x", false, false, "", false, "", {"p"}},
      {__LINE__, {"-flag"}, false, "unknown flag -flag", false, false, "", false, "", {}},
      {__LINE__, {"p", "-x"}, false, "unknown flag -x", false, false, "", false, "", {"p"}},
      {__LINE__, {"-flag"}, false, "unknown flag -flag", false, false, "", false, "", {}},
      {__LINE__, {"--flag=1"}, false, "--flag takes no value", false, false, "", false, "", {}},
      {__LINE__, {"p", "--name"}, false, "--name needs a value", false, false, "", false, "", {"p"}},
      {__LINE__, {"-o"}, false, "-o needs a value", false, false, "", false, "", {}},
      {__LINE__, {"--name", "a", "--name=b"}, false, "--name given twice", false, true, "a", false, "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    bool Flag = false;
    TOOL_VALUE Name = {"", false};
    TOOL_VALUE Output = {"", false};
    const TOOL_OPTION kOptions[] = {{"--flag", &Flag, nullptr}, {"--name", nullptr, &Name}, {"-o", nullptr, &Output}};
    std::vector<std::string> Positional;
    std::string Reason;
    EXPECT_EQ(SplitOptions("cmd", kRows, c.Arguments, kOptions, 3, &Positional, &Reason), c.Splits);
    EXPECT_EQ(Reason, c.Reason);
    EXPECT_EQ(Flag, c.Flag);
    EXPECT_EQ(Name.Given, c.NameGiven);
    EXPECT_EQ(Name.Text, c.Name);
    EXPECT_EQ(Output.Given, c.OutputGiven);
    EXPECT_EQ(Output.Text, c.Output);
    EXPECT_EQ(Positional, c.Positional);
  }
}

// A number is checked once every flag is read, so an unknown flag is named first, and its
// error names the command; its value arrives read.
TEST(ToolOptionsTest, NumbersAreCheckedLastAndNameTheCommand) {
  const std::vector<OPTION> kWithNumber = {
      {"--flag", OptionSwitch, NULL},
      {"--wait", OptionNumber, NULL, 0, 60, NULL, false, "{command}: --wait {value} is not from {least} to {most}"}};
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Reason;
    UINT32 Number;
  };
  const Case kCases[] = {
      {__LINE__, {"--wait", "60"}, "", 60},
      {__LINE__, {"--wait=0"}, "", 0},
      {__LINE__, {"--wait", "61"}, "cmd: --wait 61 is not from 0 to 60", 0},
      {__LINE__, {"--wait="}, "cmd: --wait  is not from 0 to 60", 0},
      {__LINE__, {"--wait", "x", "--other"}, "unknown flag --other", 0},
      {__LINE__, {"--wait", "x", "--flag=1"}, "--flag takes no value", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    bool Flag = false;
    TOOL_VALUE Wait = {"", false};
    const TOOL_OPTION kOptions[] = {{"--wait", nullptr, &Wait}, {"--flag", &Flag, nullptr}};
    std::vector<std::string> Positional;
    std::string Reason;
    EXPECT_EQ(SplitOptions("cmd", kWithNumber, c.Arguments, kOptions, &Positional, &Reason), c.Reason.empty());
    EXPECT_EQ(Reason, c.Reason);
    if (c.Reason.empty()) EXPECT_EQ(Wait.Number, c.Number);
  }
}

// A flag the command reads that its table lacks, one its table names that it does not
// read, and one read as the other kind stop the tool: the table and the command disagree.
TEST(ToolOptionsDeathTest, ATableAndItsCommandMustAgree) {
  bool Flag = false;
  TOOL_VALUE Value = {"", false};
  struct Case {
    int line;
    std::vector<TOOL_OPTION> Options;
    const char* Message;
  };
  const Case kCases[] = {
      {__LINE__, {{"--flag", &Flag, nullptr}, {"--name", nullptr, &Value}, {"-o", nullptr, &Value}, {"--more", &Flag, nullptr}},
       "devpath cmd: --more is read but not in the command's table"},
      {__LINE__, {{"--flag", &Flag, nullptr}, {"--name", nullptr, &Value}}, "devpath cmd: -o is in the command's table but not read"},
      {__LINE__, {{"--flag", nullptr, &Value}, {"--name", nullptr, &Value}, {"-o", nullptr, &Value}},
       "devpath cmd: --flag is read as another kind"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> Positional;
    std::string Reason;
    EXPECT_DEATH(SplitOptions("cmd", kRows, {}, c.Options.data(), (unsigned)c.Options.size(), &Positional, &Reason),
                 c.Message);
  }
}

// The path commands' rows and those of the flags before the command show in the help as
// OptionRows.h says (the boot configuration's are tested beside their table).
TEST(ToolOptionsTest, EachRowsHelpLinesNameItAndWhatItTakes) {
  using tool_process::ExpectRowsShownInHelp;
  size_t Described = ExpectRowsShownInHelp("devpath", ImageOptions());
  for (unsigned Row = 0; Row < kPathCommands.Count; ++Row) {
    Described += ExpectRowsShownInHelp(kPathCommands.Rows[Row].Name, kPathCommands.Rows[Row].Options);
  }
  EXPECT_GE(Described, 8u);
}

}  // namespace
