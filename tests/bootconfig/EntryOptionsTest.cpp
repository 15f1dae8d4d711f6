#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

// make-load-option of the path \A with the description "d" and the flags.
Outcome MakeLoadOption(const std::vector<std::string>& Flags) {
  std::vector<std::string> Arguments = {"make-load-option", "--description", "d"};
  Arguments.insert(Arguments.end(), Flags.begin(), Flags.end());
  Arguments.push_back("\\A");
  return RunDevpath(Arguments);
}

// The entry flags set the attribute word and the optional data of what make-load-option
// (and boot-add, which shares them) builds.
TEST(EntryOptionsTest, FlagsBuildTheAttributeWordAndTheOptionalData) {
  TemporaryDirectory Directory;
  std::string File = Directory.Write("data", std::string("\x01\x02\x00\xFF", 4));
  const std::string kFile = std::string(kFileA) + kEnd;
  struct Case {
    int line;
    std::vector<std::string> Flags;
    UINT32 Attributes;
    std::string OptionalData;
  };
  const Case kCases[] = {
      {__LINE__, {}, 0x1, ""},
      {__LINE__, {"--inactive"}, 0x0, ""},
      {__LINE__, {"--hidden", "--force-reconnect"}, 0xB, ""},
      {__LINE__, {"--category", "app"}, 0x101, ""},
      {__LINE__, {"--attributes", "0x1F01", "--category", "boot"}, 0x1, ""},
      {__LINE__, {"--attributes", "0x80000000", "--inactive", "--hidden"}, 0x80000008, ""},
      {__LINE__, {"--optional-data-text", "ro quiet"}, 0x1, "72006F002000710075006900650074000000"},
      {__LINE__, {"--optional-data-text", ""}, 0x1, "0000"},
      {__LINE__, {"--optional-data-text", "\xC3\xA9"}, 0x1, "E9000000"},
      {__LINE__, {"--optional-data-file", File}, 0x1, "010200FF"},
      {__LINE__, {"--optional-data", "abcd"}, 0x1, "ABCD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = MakeLoadOption(c.Flags);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, HexOf(LoadOptionBytes(c.Attributes, u"d", kFile, c.OptionalData)) + "\n");
  }
}

TEST(EntryOptionsTest, ConflictingOrUnknownFlagValuesAreRefused) {
  struct Case {
    int line;
    std::vector<std::string> Flags;
    int Status;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, {"--optional-data", "AB", "--optional-data-text", "x"}, 2,
       "devpath: make-load-option takes one of --optional-data, --optional-data-text and --optional-data-file\n"},
      {__LINE__, {"--category", "game"}, 2, "devpath: --category takes boot or app, not game\n"},
      {__LINE__, {"--optional-data-file", "/nonexistent/data"}, 1,
       "devpath make-load-option: --optional-data-file: cannot open /nonexistent/data: No such file or directory\n"},
      {__LINE__, {"--optional-data-text", "\xFF"}, 1,
       "devpath make-load-option: --optional-data-text is not UTF-8 at byte offset 0\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = MakeLoadOption(c.Flags);
    EXPECT_EQ(Result.Status, c.Status);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err.substr(0, c.Err.size()), c.Err);
  }
}

}  // namespace
