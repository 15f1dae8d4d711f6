// The option reader under each tool's rules, the number check both tools share, and the
// help the rows make.
#include "host/options/OptionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options/NumberOption.h"

namespace {

// The three rule sets the tools read with: devpath's commands, devpath's leading flags, efirun.
const OPTION_RULES kCommandLike = {"flag", true, true, false, false, false, true};
const OPTION_RULES kLeadingLike = {"flag", true, false, false, true, true, false};
const OPTION_RULES kEfirunLike = {"option", false, false, true, false, false, false};

const std::vector<OPTION> kRows = {
    {"--switch", OptionSwitch, "  --switch      on\n"},
    {"--text", OptionText, "  --text TEXT   any text\n"},
    {"--name", OptionText, "", 0, 0, "a file name", true},
    {"--count", OptionNumber, NULL, 2, 40, "a number", false, "bad count {value}: {least} to {most}"},
};

struct Read {
  bool Fine;
  std::string Reason;
  std::vector<std::string> Positional;
  std::vector<OPTION_VALUE> Values;
};

Read ReadAll(const OPTION_RULES& Rules, const std::vector<std::string>& Arguments) {
  Read Result = {false, "", {}, {}};
  Result.Fine = ReadOptions(Rules, kRows, "cmd", Arguments, &Result.Values, &Result.Positional, &Result.Reason);
  return Result;
}

TEST(OptionTableTest, EachToolsRulesNameTheSameFaultsInTheirOwnWords) {
  struct Case {
    int line;
    const OPTION_RULES* Rules;
    std::vector<std::string> Arguments;
    std::string Reason;  // "" when the reading succeeds
  };
  const Case kCases[] = {
      {__LINE__, &kCommandLike, {"--other"}, "unknown flag --other"},
      {__LINE__, &kCommandLike, {"--other=1"}, "unknown flag --other"},
      {__LINE__, &kEfirunLike, {"--other=1"}, "unknown option --other=1"},
      // Without "--name=VALUE" the whole word names no option.
      {__LINE__, &kEfirunLike, {"--text=a"}, "unknown option --text=a"},
      {__LINE__, &kCommandLike, {"--switch=1"}, "--switch takes no value"},
      // A lone "--" ends devpath's flags; efirun knows no such word.
      {__LINE__, &kCommandLike, {"--", "--other"}, ""},
      {__LINE__, &kEfirunLike, {"--"}, "unknown option --"},
      {__LINE__, &kCommandLike, {"--switch", "--switch"}, ""},
      {__LINE__, &kEfirunLike, {"--switch", "p", "--switch"}, "--switch given twice"},
      {__LINE__, &kCommandLike, {"--text", "a", "--text"}, "--text given twice"},
      {__LINE__, &kLeadingLike, {"--text", "a", "--text"}, "--text needs a value"},
      {__LINE__, &kLeadingLike, {"--text", "a", "--text", "b"}, "--text given twice"},
      {__LINE__, &kEfirunLike, {"--name"}, "--name needs a file name"},
      {__LINE__, &kEfirunLike, {"--name", ""}, "--name needs a file name"},
      {__LINE__, &kCommandLike, {"--name="}, "--name needs a file name"},
      {__LINE__, &kCommandLike, {"--text="}, ""},
      // An empty number is a bad number unless the row counts it as missing.
      {__LINE__, &kEfirunLike, {"--count", ""}, "bad count : 2 to 40"},
      {__LINE__, &kEfirunLike, {"--count", "1"}, "bad count 1: 2 to 40"},
      {__LINE__, &kEfirunLike, {"--count", "41"}, "bad count 41: 2 to 40"},
      {__LINE__, &kEfirunLike, {"--count", "0x10"}, "bad count 0x10: 2 to 40"},
      {__LINE__, &kEfirunLike, {"--count", "40", "--count", "2"}, "--count given twice"},
      {__LINE__, &kCommandLike, {"--count=2", "-", "--count"}, "--count given twice"},
      // Numbers checked last: the unknown flag after a bad number is named.
      {__LINE__, &kCommandLike, {"--count=1", "--other"}, "unknown flag --other"},
      {__LINE__, &kCommandLike, {"--count=1", "p"}, "bad count 1: 2 to 40"},
      {__LINE__, &kEfirunLike, {"--count", "1", "--other"}, "bad count 1: 2 to 40"},
      {__LINE__, &kCommandLike, {"-"}, ""},
      {__LINE__, &kCommandLike, {"-x"}, "unknown flag -x"},
      // The leading flags end at the first other word, be it a flag of the command.
      {__LINE__, &kLeadingLike, {"--switch", "-x", "--other"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Read Result = ReadAll(*c.Rules, c.Arguments);
    EXPECT_EQ(Result.Fine, c.Reason.empty());
    EXPECT_EQ(Result.Reason, c.Reason);
  }
}

TEST(OptionTableTest, ValuesArriveByRowAndTheRestInOrder) {
  Read Result = ReadAll(kCommandLike, {"p", "--count=7", "--text", "--switch", "-", "--", "--name", "q"});
  ASSERT_TRUE(Result.Fine) << Result.Reason;
  EXPECT_EQ(Result.Positional, (std::vector<std::string>{"p", "-", "--name", "q"}));
  ASSERT_EQ(Result.Values.size(), kRows.size());
  // A value is taken as it stands, even when it names a flag.
  EXPECT_TRUE(Result.Values[1].Given);
  EXPECT_EQ(Result.Values[1].Text, "--switch");
  EXPECT_FALSE(Result.Values[0].Given);
  EXPECT_FALSE(Result.Values[2].Given);
  EXPECT_TRUE(Result.Values[3].Given);
  EXPECT_EQ(Result.Values[3].Number, 7u);
}

// The leading flags stop where the command starts, and the reader says where.
TEST(OptionTableTest, LeadingOptionsStopAtTheFirstOtherArgument) {
  std::vector<std::string> Arguments = {"--count", "3", "--switch", "to-text", "--text", "x"};
  OPTION_READER Reader = {&Arguments, 0, false, NULL};
  std::vector<OPTION_VALUE> Values;
  std::string Reason;
  std::vector<size_t> Rows;
  for (OPTION_STEP Step = StepOption; Step != StepEnd;) {
    size_t Row = kRows.size();
    ASSERT_TRUE(ReadOptionStep(kLeadingLike, kRows, &Reader, &Values, &Step, &Row, &Reason)) << Reason;
    if (Step == StepOption) Rows.push_back(Row);
  }
  EXPECT_EQ(Reader.Next, 3u);
  EXPECT_EQ(Rows, (std::vector<size_t>{3, 0}));
  EXPECT_FALSE(Values[1].Given);
}

TEST(OptionTableTest, HelpHoldsTheRowsLinesInOrderAndSkipsTheUndescribed) {
  EXPECT_EQ(OptionHelp(kRows), "  --switch      on\n  --text TEXT   any text\n");
  EXPECT_EQ(FindOption(kRows, "--count"), 3u);
  EXPECT_EQ(FindOption(kRows, "--coun"), kRows.size());
}

TEST(NumberOptionTest, TheWholeTextIsANumberWithinTheRange) {
  struct Case {
    int line;
    std::string Text;
    bool AllowHex;
    UINT64 Least;
    UINT64 Most;
    bool Parses;
    UINT64 Value;
  };
  const Case kCases[] = {
      {__LINE__, "0", false, 0, 86400, true, 0},
      {__LINE__, "86400", false, 0, 86400, true, 86400},
      {__LINE__, "86401", false, 0, 86400, false, 0},
      {__LINE__, "0", false, 1, 86400, false, 0},
      {__LINE__, "007", false, 1, 86400, true, 7},
      {__LINE__, "0x10", false, 0, 86400, false, 0},
      {__LINE__, "0x10", true, 0, 255, true, 16},
      {__LINE__, "0XfF", true, 0, 255, true, 255},
      {__LINE__, "0x100", true, 0, 255, false, 0},
      {__LINE__, "0x", true, 0, 255, false, 0},
      {__LINE__, "0xg", true, 0, 255, false, 0},
      {__LINE__, "", false, 0, 10, false, 0},
      {__LINE__, " 5", false, 0, 10, false, 0},
      {__LINE__, "+5", false, 0, 10, false, 0},
      {__LINE__, "5 ", false, 0, 10, false, 0},
      {__LINE__, "1.5", false, 0, 10, false, 0},
      // Sixteen characters are read; a longer text is refused, leading zeros or not.
      {__LINE__, "0000000000000009", false, 0, 10, true, 9},
      {__LINE__, "00000000000000009", false, 0, 10, false, 0},
      {__LINE__, "18446744073709551617", false, 0, ~0ull, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    UINT64 Value = 12345;
    EXPECT_EQ(ParseNumberWithin(c.Text, c.AllowHex, c.Least, c.Most, &Value), c.Parses);
    EXPECT_EQ(Value, c.Parses ? c.Value : 12345u);
  }
}

}  // namespace
