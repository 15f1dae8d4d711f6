#include "host/bootconfig/LoadOption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"

namespace {

using namespace load_option_bytes;

// What a decode must leave alone when it fails.
LOAD_OPTION Sentinel() { return LOAD_OPTION{0xA5A5A5A5, u"untouched", {1, 2, 3}, {4, 5}}; }

void ExpectSentinel(const LOAD_OPTION& Option) {
  LOAD_OPTION Expected = Sentinel();
  EXPECT_EQ(Option.Attributes, Expected.Attributes);
  EXPECT_EQ(Option.Description, Expected.Description);
  EXPECT_EQ(Option.FilePathList, Expected.FilePathList);
  EXPECT_EQ(Option.OptionalData, Expected.OptionalData);
}

TEST(LoadOptionTest, DecodesEveryPartAndEncodesBackToTheSameBytes) {
  struct Case {
    int line;
    UINT32 Attributes;
    std::u16string Description;
    std::string List;
    std::string Data;
  };
  const Case kCases[] = {
      {__LINE__, 0x00000001, u"Fedora", Cat({kHd, kFileA, kEnd}), ""},
      {__LINE__, 0x00000000, u"", kEnd, ""},  // an empty description and an empty path
      {__LINE__, 0xFFFFFFFF, u"x", Cat({kPci, kEnd}), "41004200"},
      // Optional data that looks like a node or a terminator is still optional data.
      {__LINE__, 0x00000109, u"Shell", Cat({kPci, kEnd}), Cat({kEnd, "0000"})},
      {__LINE__, 0x1, u"two paths", Cat({kPci, kEnd, kCdrom, kEnd}), "FF"},
      {__LINE__, 0x1, u"two instances", Cat({kPci, kInstanceEnd, kFileA, kEnd}), ""},
      {__LINE__, 0x1, u"\xD83D\xDE00 \x201C\x00E9", Cat({kPci, kEnd}), "01"},  // any 16-bit units
      {__LINE__, 0x1, u"\xDC00", Cat({kPci, kEnd}), ""},                       // even a lone surrogate
      {__LINE__, 0x1, u"long end", Cat({kPci, "7FFF0600ABCD"}), ""},           // an end node with data
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes = LoadOptionBytes(c.Attributes, c.Description, c.List, c.Data);
    LOAD_OPTION Option = Sentinel();
    LOAD_OPTION_ERROR Error = {LoadOptionBadPath, DevicePathNodeTooShort, 99, 99, 99};
    ASSERT_TRUE(DecodeLoadOption(Bytes.data(), Bytes.size(), &Option, &Error));
    EXPECT_EQ(Option.Attributes, c.Attributes);
    EXPECT_EQ(Option.Description, c.Description);
    EXPECT_EQ(HexOf(Option.FilePathList), c.List);
    EXPECT_EQ(HexOf(Option.OptionalData), c.Data);

    std::vector<UINT8> Encoded = {0xEE};
    ASSERT_TRUE(EncodeLoadOption(Option, &Encoded, &Error));
    EXPECT_EQ(HexOf(Encoded), HexOf(Bytes));
  }
}

TEST(LoadOptionTest, RefusesEveryFaultWithItsPlaceAndLeavesTheRecordAlone) {
  struct Case {
    int line;
    std::vector<UINT8> Bytes;
    LOAD_OPTION_FAULT Fault;
    DEVICE_PATH_FAULT PathFault;
    size_t Offset;
    size_t Claimed;
    size_t Available;
  };
  const std::string kGood = Cat({kPci, kEnd});
  const Case kCases[] = {
      // Cut inside the fixed part.
      {__LINE__, {}, LoadOptionHeaderCut, DevicePathNoFault, 0, 6, 0},
      {__LINE__, Hex("0100000006"), LoadOptionHeaderCut, DevicePathNoFault, 0, 6, 5},
      // The description runs to the end, or ends on half a character.
      {__LINE__, Hex("010000000A00"), LoadOptionDescriptionUnterminated, DevicePathNoFault, 6, 0, 0},
      {__LINE__, Hex("010000000A00410042"), LoadOptionDescriptionUnterminated, DevicePathNoFault, 6, 0, 0},
      {__LINE__, Hex("010000000A00410000"), LoadOptionDescriptionUnterminated, DevicePathNoFault, 6, 0, 0},
      // The list length against the bytes after the description.
      {__LINE__, LoadOptionBytes(1, u"A", kGood, "", 11), LoadOptionPathListPastEnd, DevicePathNoFault, 10, 11, 10},
      {__LINE__, LoadOptionBytes(1, u"", "", "", 0xFFFF), LoadOptionPathListPastEnd, DevicePathNoFault, 8, 0xFFFF, 0},
      {__LINE__, LoadOptionBytes(1, u"A", "", "", 0), LoadOptionPathListEmpty, DevicePathNoFault, 10, 0, 0},
      {__LINE__, LoadOptionBytes(1, u"A", "", kGood, 0), LoadOptionPathListEmpty, DevicePathNoFault, 10, 0, 0},
      // Nodes inside the list; offsets count from the start of the load option.
      {__LINE__, LoadOptionBytes(1, u"A", Cat({"01010300", kEnd}), ""), LoadOptionBadPath, DevicePathNodeTooShort,
       10, 0, 0},
      {__LINE__, LoadOptionBytes(1, u"A", Cat({kPci, "7FFF0000"}), ""), LoadOptionBadPath, DevicePathNodeTooShort,
       16, 0, 0},
      {__LINE__, LoadOptionBytes(1, u"A", Cat({"01010900", kEnd}), ""), LoadOptionBadPath, DevicePathNodePastEnd,
       10, 0, 0},
      // A node whose Length reaches into the optional data still runs past the list.
      {__LINE__, LoadOptionBytes(1, u"A", Cat({kPci, "7FFF0800"}), "00000000", 10), LoadOptionBadPath,
       DevicePathNodePastEnd, 16, 0, 0},
      {__LINE__, LoadOptionBytes(1, u"A", kPci, ""), LoadOptionBadPath, DevicePathNoEndNode, 16, 0, 0},
      {__LINE__, LoadOptionBytes(1, u"A", Cat({kPci, kInstanceEnd, kPci}), ""), LoadOptionBadPath,
       DevicePathNoEndNode, 26, 0, 0},
      // The end node cut off by the list length, though its bytes follow as optional data.
      {__LINE__, LoadOptionBytes(1, u"A", kGood, "", 8), LoadOptionBadPath, DevicePathHeaderCut, 16, 0, 0},
      // The second path of the list is the bad one.
      {__LINE__, LoadOptionBytes(1, u"A", Cat({kGood, kPci}), ""), LoadOptionBadPath, DevicePathNoEndNode, 26, 0, 0},
      {__LINE__, LoadOptionBytes(1, u"A", Cat({kGood, "7F"}), ""), LoadOptionBadPath, DevicePathHeaderCut, 20, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // The decoder gets a block of exactly the variable's size, so a read past it shows.
    std::vector<UINT8> Exact(c.Bytes);
    Exact.shrink_to_fit();
    LOAD_OPTION Option = Sentinel();
    LOAD_OPTION_ERROR Error = {LoadOptionNoFault, DevicePathNoFault, 0, 0, 0};
    EXPECT_FALSE(DecodeLoadOption(Exact.data(), Exact.size(), &Option, &Error));
    EXPECT_EQ(Error.Fault, c.Fault);
    EXPECT_EQ(Error.PathFault, c.PathFault);
    EXPECT_EQ(Error.Offset, c.Offset);
    EXPECT_EQ(Error.Claimed, c.Claimed);
    EXPECT_EQ(Error.Available, c.Available);
    ExpectSentinel(Option);
  }
}

TEST(LoadOptionTest, ErrorTextsNameTheFaultAndTheOffsetInTheFile) {
  struct Case {
    int line;
    LOAD_OPTION_ERROR Error;
    size_t Base;
    std::string Text;
  };
  const Case kCases[] = {
      {__LINE__, {LoadOptionHeaderCut, DevicePathNoFault, 0, 6, 5}, 4,
       "load option at byte offset 4 cut short: 5 bytes, its fixed part needs 6"},
      {__LINE__, {LoadOptionDescriptionUnterminated, DevicePathNoFault, 6, 0, 0}, 0,
       "description at byte offset 6 has no terminating NUL"},
      {__LINE__, {LoadOptionPathListPastEnd, DevicePathNoFault, 10, 11, 10}, 4,
       "FilePathListLength 11 runs past the end of the data at byte offset 14 (10 bytes left)"},
      {__LINE__, {LoadOptionPathListEmpty, DevicePathNoFault, 10, 0, 0}, 0,
       "FilePathListLength is 0: no file path at byte offset 10"},
      {__LINE__, {LoadOptionBadPath, DevicePathNodeTooShort, 16, 0, 0}, 4,
       "file path list: node Length is below 4 at byte offset 20"},
      {__LINE__, {LoadOptionPathListTooLong, DevicePathNoFault, 0, 65536, 65535}, 0,
       "file path list is 65536 bytes, FilePathListLength holds at most 65535"},
      {__LINE__, {LoadOptionDescriptionHoldsNul, DevicePathNoFault, 8, 0, 0}, 0,
       "description holds a NUL character at byte offset 8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LoadOptionErrorText(c.Error, c.Base), c.Text);
  }
}

TEST(LoadOptionTest, SplitsAListIntoInstancesEachEndedAsAPathOfItsOwn) {
  struct Instance {
    size_t Path;
    size_t Offset;
    std::string Bytes;
  };
  struct Case {
    int line;
    std::string List;
    std::vector<Instance> Instances;
  };
  const Case kCases[] = {
      {__LINE__, kEnd, {{0, 0, kEnd}}},
      {__LINE__, Cat({kHd, kFileA, kEnd}), {{0, 0, Cat({kHd, kFileA, kEnd})}}},
      {__LINE__, Cat({kPci, kInstanceEnd, kFileA, kEnd}), {{0, 0, Cat({kPci, kEnd})}, {0, 10, Cat({kFileA, kEnd})}}},
      {__LINE__, Cat({kPci, kEnd, kFileA, kEnd}), {{0, 0, Cat({kPci, kEnd})}, {1, 10, Cat({kFileA, kEnd})}}},
      // Separators with data of their own: the copy ends with the plain end node.
      {__LINE__, Cat({kPci, "7F010600AAAA", kCdrom, "7FFF0500BB"}),
       {{0, 0, Cat({kPci, kEnd})}, {0, 12, Cat({kCdrom, kEnd})}}},
      {__LINE__, Cat({kInstanceEnd, kEnd}), {{0, 0, kEnd}, {0, 4, kEnd}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<PATH_INSTANCE> Instances;
    LOAD_OPTION_ERROR Error = {LoadOptionNoFault, DevicePathNoFault, 0, 0, 0};
    ASSERT_TRUE(SplitFilePathList(Hex(c.List), &Instances, &Error));
    ASSERT_EQ(Instances.size(), c.Instances.size());
    for (size_t Index = 0; Index < Instances.size(); ++Index) {
      SCOPED_TRACE(Index);
      EXPECT_EQ(Instances[Index].Path, c.Instances[Index].Path);
      EXPECT_EQ(Instances[Index].Offset, c.Instances[Index].Offset);
      EXPECT_EQ(HexOf(Instances[Index].Bytes), c.Instances[Index].Bytes);
    }
  }
}

TEST(LoadOptionTest, SplitRefusesAnEmptyOrBrokenListAndLeavesTheInstancesAlone) {
  struct Case {
    int line;
    std::string List;
    LOAD_OPTION_FAULT Fault;
    DEVICE_PATH_FAULT PathFault;
    size_t Offset;
  };
  const Case kCases[] = {
      {__LINE__, "", LoadOptionPathListEmpty, DevicePathNoFault, 0},
      {__LINE__, Cat({kPci, kEnd, "0101"}), LoadOptionBadPath, DevicePathHeaderCut, 10},
      {__LINE__, Cat({kPci, "7F01FFFF", kEnd}), LoadOptionBadPath, DevicePathNodePastEnd, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<PATH_INSTANCE> Instances = {{7, 7, {7}}};
    LOAD_OPTION_ERROR Error = {LoadOptionNoFault, DevicePathNoFault, 0, 0, 0};
    EXPECT_FALSE(SplitFilePathList(Hex(c.List), &Instances, &Error));
    EXPECT_EQ(Error.Fault, c.Fault);
    EXPECT_EQ(Error.PathFault, c.PathFault);
    EXPECT_EQ(Error.Offset, c.Offset);
    ASSERT_EQ(Instances.size(), 1u);
    EXPECT_EQ(Instances[0].Path, 7u);
  }
}

// A list of n bytes: one generic node of n - 4 bytes and the end node.
std::vector<UINT8> ListOfSize(size_t Size) {
  std::vector<UINT8> List(Size, 0xAB);
  size_t NodeLength = Size - 4;
  List[0] = 0x7E;
  List[1] = 0x01;
  List[2] = (UINT8)(NodeLength & 0xFF);
  List[3] = (UINT8)(NodeLength >> 8);
  std::vector<UINT8> End = Hex(kEnd);
  std::copy(End.begin(), End.end(), List.end() - 4);
  return List;
}

TEST(LoadOptionTest, EncodeKeepsTheListLengthWithinSixteenBitsAndTheDescriptionWithoutNul) {
  struct Case {
    int line;
    LOAD_OPTION Option;
    bool Encodes;
    LOAD_OPTION_FAULT Fault;
    size_t Offset;
    size_t Claimed;
  };
  // The largest list: a node of 65531 bytes and the end node, 65535 in all.
  const Case kCases[] = {
      {__LINE__, {1, u"big", ListOfSize(0xFFFF), {}}, true, LoadOptionNoFault, 0, 0},
      {__LINE__, {1, u"big", ListOfSize(0x10000), {}}, false, LoadOptionPathListTooLong, 0, 0x10000},
      {__LINE__, {1, u"big", ListOfSize(0x20004), {}}, false, LoadOptionPathListTooLong, 0, 0x20004},
      {__LINE__, {1, std::u16string(u"A\0B", 3), Hex(kEnd), {}}, false, LoadOptionDescriptionHoldsNul, 8, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes = {0xEE};
    LOAD_OPTION_ERROR Error = {LoadOptionNoFault, DevicePathNoFault, 0, 0, 0};
    ASSERT_EQ(EncodeLoadOption(c.Option, &Bytes, &Error), c.Encodes);
    if (!c.Encodes) {
      EXPECT_EQ(Error.Fault, c.Fault);
      EXPECT_EQ(Error.Offset, c.Offset);
      EXPECT_EQ(Error.Claimed, c.Claimed);
      EXPECT_EQ(Bytes, std::vector<UINT8>{0xEE});
      continue;
    }
    // Header, "big" and its NUL, then the list.
    ASSERT_EQ(Bytes.size(), 6u + 8u + c.Option.FilePathList.size());
    EXPECT_EQ(Bytes[4], 0xFF);
    EXPECT_EQ(Bytes[5], 0xFF);
    LOAD_OPTION Back = Sentinel();
    ASSERT_TRUE(DecodeLoadOption(Bytes.data(), Bytes.size(), &Back, &Error));
    EXPECT_EQ(Back.FilePathList, c.Option.FilePathList);
    EXPECT_TRUE(Back.OptionalData.empty());
  }
}

}  // namespace
