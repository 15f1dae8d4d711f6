// The boot configuration's command table: each command's option rows show in its help as
// they are read.
#include "host/bootconfig/BootCommandTable.h"

#include <gtest/gtest.h>

#include "tests/devpath-tool/OptionRows.h"

namespace {

TEST(BootCommandTableTest, EachRowsHelpLinesNameItAndWhatItTakes) {
  size_t Described = 0;
  for (unsigned Row = 0; Row < kBootCommands.Count; ++Row) {
    Described += tool_process::ExpectRowsShownInHelp(kBootCommands.Rows[Row].Name, kBootCommands.Rows[Row].Options);
  }
  EXPECT_GE(Described, 60u);
}

}  // namespace
