// How a command's option rows show in its help, checked for any command table.
#pragma once
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host/options/OptionTable.h"

namespace tool_process {

// A row's lines start with its name and, when it takes a value, the word for the value
// ("--wait SECONDS", "--category boot|app"); a row whose lines are those of the row
// before is named in that row's first line; a number's lines state its range. The number
// of rows with lines of their own.
inline size_t ExpectRowsShownInHelp(const std::string& Command, const std::vector<OPTION>& Rows) {
  std::regex Shown("^ +(-[a-z-]*|--[a-z-]+)( ([A-Z][A-Z-]*|[a-z]+\\|[a-z]+))?(,|  |\n)");
  size_t Described = 0;
  std::string FirstLine;
  for (const OPTION& Row : Rows) {
    SCOPED_TRACE(Command + " " + Row.Name);
    if (Row.Help == NULL) continue;
    std::string Help = Row.Help;
    if (Help.empty()) {
      EXPECT_TRUE(std::regex_search(FirstLine, std::regex(std::string(" ") + Row.Name + "[ ,\n]"))) << FirstLine;
      continue;
    }
    ++Described;
    FirstLine = Help.substr(0, Help.find('\n') + 1);
    std::smatch Found;
    EXPECT_TRUE(std::regex_search(FirstLine, Found, Shown)) << FirstLine;
    EXPECT_EQ(Found[1], Row.Name);
    EXPECT_EQ(Found[2].matched, Row.Kind != OptionSwitch) << FirstLine;
    if (Row.Kind != OptionNumber) continue;
    std::string Range = std::to_string(Row.Least) + " to " + std::to_string(Row.Most);
    EXPECT_NE(Help.find(Range), std::string::npos) << Help;
  }
  return Described;
}

}  // namespace tool_process
