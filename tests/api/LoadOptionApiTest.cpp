// The API's load options: parsed from bytes written by the layout, built back byte for
// byte, and refused with the offset and reason of their fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmosflag/LoadOption.h"
#include "tests/bootconfig/LoadOptionBytes.h"

namespace {

using namespace load_option_bytes;

// One load option in three forms: the arguments that lay out its bytes, the text the API gives,
// and the hex both sides are compared in. Paths holds a hex string for each path, end node
// included, and Data is the optional data in hex.
struct RoundTripCase {
  int line;
  UINT32 Attributes;
  std::u16string Description;  // as the bytes hold it
  const char* Utf8;            // as the API gives it
  std::vector<std::string> Paths;
  const char* Data;
};

// The last row has an empty description and a path that is an end node alone, the least a path
// list can hold here.
const RoundTripCase kRoundTrips[] = {
    {__LINE__, 1, u"Linux", "Linux", {Cat({kHd, kFileA, kEnd})}, ""},
    // Two paths in the list, the first of two instances; hidden, application category.
    {__LINE__, 0x109, u"B\u00f6\u00f6t \u20ac", "B\xC3\xB6\xC3\xB6t \xE2\x82\xAC",
     {Cat({kPci, kInstanceEnd, kCdrom, kEnd}), Cat({kVenPcAnsi, kEnd})}, "424F"},
    {__LINE__, 0, u"", "", {Cat({kEnd})}, "00010203"},
};

TEST(LoadOptionApiTest, ParsedOptionsBuildBackToTheirBytes) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.line);
    // The paths are hex text, so joining the strings joins their bytes. The parser has to find the
    // borders again by the end nodes: the second row must come back as two paths, since the
    // instance end inside its first path splits nothing.
    std::string List;
    for (const std::string& Path : c.Paths) List += Path;
    std::vector<UINT8> Bytes = LoadOptionBytes(c.Attributes, c.Description, List, c.Data);

    cmosflag::Result<cmosflag::LoadOption> Parsed = cmosflag::ParseLoadOption(Bytes);
    ASSERT_TRUE(Parsed.Ok()) << Parsed.Failure().Reason;
    EXPECT_EQ(Parsed.Value().Attributes, c.Attributes);
    EXPECT_EQ(Parsed.Value().Description, c.Utf8);
    // The count must match before the loop, which indexes the parsed paths by the table's size.
    ASSERT_EQ(Parsed.Value().Paths.size(), c.Paths.size());
    for (size_t Index = 0; Index < c.Paths.size(); ++Index) EXPECT_EQ(HexOf(Parsed.Value().Paths[Index]), c.Paths[Index]);
    EXPECT_EQ(HexOf(Parsed.Value().OptionalData), c.Data);

    // Building starts from the parsed value, not from the table, so a field lost or changed in
    // parsing shows up as a byte difference.
    cmosflag::Result<cmosflag::Bytes> Built = cmosflag::BuildLoadOption(Parsed.Value());
    ASSERT_TRUE(Built.Ok()) << Built.Failure().Reason;
    EXPECT_EQ(HexOf(Built.Value()), HexOf(Bytes));
  }
}

// Takes a path from text to bytes, into an option, through build and parse, and back to the same
// text.
TEST(LoadOptionApiTest, PathsFromTextBuildAnOptionThatListsThem) {
  cmosflag::LoadOption Option;
  Option.Description = "Example";
  cmosflag::Result<cmosflag::Bytes> Path = cmosflag::FromText(std::string(kHdText) + "/\\EFI\\BOOT\\BOOTX64.EFI");
  ASSERT_TRUE(Path.Ok()) << Path.Failure().Reason;
  Option.Paths.push_back(Path.Value());
  cmosflag::Result<cmosflag::Bytes> Built = cmosflag::BuildLoadOption(Option);
  ASSERT_TRUE(Built.Ok()) << Built.Failure().Reason;
  cmosflag::Result<cmosflag::LoadOption> Parsed = cmosflag::ParseLoadOption(Built.Value());
  ASSERT_TRUE(Parsed.Ok()) << Parsed.Failure().Reason;
  // Attributes was never set above, so this checks the value a new LoadOption starts with.
  EXPECT_EQ(Parsed.Value().Attributes, cmosflag::kLoadOptionActive);
  ASSERT_EQ(Parsed.Value().Paths.size(), 1u);
  cmosflag::Result<std::string> Text = cmosflag::ToText(Parsed.Value().Paths[0]);
  ASSERT_TRUE(Text.Ok());
  EXPECT_EQ(Text.Value(), std::string(kHdText) + "/\\EFI\\BOOT\\BOOTX64.EFI");
}

TEST(LoadOptionApiTest, DamagedBytesGiveTheOffsetAndReasonOfTheirFault) {
  struct Case {
    int line;
    std::vector<UINT8> Bytes;
    size_t Offset;
    const char* Reason;
  };
  // The fixed part takes 6 bytes, so a description starts at 6; "A" with its NUL takes 4 more, so
  // the list starts at 10. The fifth argument of LoadOptionBytes sets a FilePathListLength other
  // than the list's real size: 9 is claimed where 4 bytes follow. In the last row the Pci node
  // takes 6 bytes, so the bad node is at 10 + 6 = 16.
  const Case kCases[] = {
      {__LINE__, Hex("0100000004"), 0, "load option cut short: 5 bytes, its fixed part needs 6"},
      {__LINE__, Hex("01000000040041004200"), 6, "description has no terminating NUL"},
      {__LINE__, LoadOptionBytes(1, u"A", kEnd, "", 9), 10, "FilePathListLength 9 runs past the end of the data (4 bytes left)"},
      {__LINE__, LoadOptionBytes(1, u"A", "", "00"), 10, "FilePathListLength is 0: no file path"},
      // The list's fault is counted from the start of the load option.
      {__LINE__, LoadOptionBytes(1, u"A", Cat({kPci, "7FFF0300"}), ""), 16, "file path list: node Length is below 4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    cmosflag::Result<cmosflag::LoadOption> Parsed = cmosflag::ParseLoadOption(c.Bytes);
    ASSERT_FALSE(Parsed.Ok());
    EXPECT_EQ(Parsed.Failure().Offset, c.Offset);
    EXPECT_EQ(Parsed.Failure().Reason, c.Reason);
  }
}

TEST(LoadOptionApiTest, OptionsThatCannotBeWrittenAreRefused) {
  struct Case {
    int line;
    const char* Description;
    std::vector<std::string> Paths;
    // Counted inside the part at fault, since no option bytes exist yet: in the numbered path, or
    // in the UTF-8 description. It is 0 where the list as a whole is refused.
    size_t Offset;
    const char* Reason;
  };
  // A path of 65535 bytes fills the list to its bound; a second path passes it.
  const std::string Full = Cat({"0404FBFF", std::string((0xFFFB - 4) * 2, '0'), kEnd});
  // Full is one node of 0xFFFB = 65531 bytes and a 4-byte end node, 65535 together; another end
  // node makes 65539. In the third row the path ends after 6 + 4 bytes, so the extra node is
  // reported at 10.
  const Case kCases[] = {
      {__LINE__, "A", {}, 0, "no path: a load option names the image it loads"},
      {__LINE__, "A", {Cat({kEnd}), kPci}, 6, "path 2: path has no end-of-entire-path node"},
      {__LINE__, "A", {Cat({kPci, kEnd, kEnd})}, 10, "path 1: bytes after the end-of-entire-path node"},
      {__LINE__, "ab\xC3", {Cat({kEnd})}, 2, "description is not UTF-8"},
      {__LINE__, "A", {Full, kEnd}, 0, "file path list is 65539 bytes, FilePathListLength holds at most 65535"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    cmosflag::LoadOption Option;
    Option.Description = c.Description;
    for (const std::string& Path : c.Paths) Option.Paths.push_back(Hex(Path));
    cmosflag::Result<cmosflag::Bytes> Built = cmosflag::BuildLoadOption(Option);
    ASSERT_FALSE(Built.Ok());
    EXPECT_EQ(Built.Failure().Offset, c.Offset);
    EXPECT_EQ(Built.Failure().Reason, c.Reason);
  }
  // The bound itself is allowed: the same Full path that fails with a second one after it builds
  // alone.
  cmosflag::LoadOption AtBound;
  AtBound.Paths.push_back(Hex(Full));
  EXPECT_TRUE(cmosflag::BuildLoadOption(AtBound).Ok());
  // A NUL inside the description is refused at its byte.
  cmosflag::LoadOption Option;
  // The length is given because a plain C string would stop at the NUL and leave "ab", a good
  // description. The table's const char* field could not carry this case for the same reason.
  Option.Description = std::string("ab\0c", 4);
  Option.Paths.push_back(Hex(kEnd));
  cmosflag::Result<cmosflag::Bytes> Built = cmosflag::BuildLoadOption(Option);
  ASSERT_FALSE(Built.Ok());
  EXPECT_EQ(Built.Failure().Offset, 2u);
  EXPECT_EQ(Built.Failure().Reason, "description holds a NUL character");
}

}  // namespace
