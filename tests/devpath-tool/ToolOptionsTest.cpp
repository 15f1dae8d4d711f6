#include "host/devpath-tool/ToolOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    EXPECT_EQ(SplitOptions(c.Arguments, kOptions, 3, &Positional, &Reason), c.Splits);
    EXPECT_EQ(Reason, c.Reason);
    EXPECT_EQ(Flag, c.Flag);
    EXPECT_EQ(Name.Given, c.NameGiven);
    EXPECT_EQ(Name.Text, c.Name);
    EXPECT_EQ(Output.Given, c.OutputGiven);
    EXPECT_EQ(Output.Text, c.Output);
    EXPECT_EQ(Positional, c.Positional);
  }
}

}  // namespace
