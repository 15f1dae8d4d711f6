// The whole-path helpers: sizing a binary path within a bound, building one node by node,
// and the fault texts. The image does not export them: host build only.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "support/Memory.h"
#include "tests/common/HostPoolFixture.h"
#include "tests/common/LibraryFixture.h"

namespace {

using testkit::Hex;
using testkit::HexOf;

const char kPci[] = "01 01 06 00 00 02 ";
const char kOdd[] = "7E 01 05 00 AB ";
const char kInstance[] = "7F 01 04 00 ";
const char kEnd[] = "7F FF 04 00 ";

// The bytes in an exactly sized heap block, so the sanitizer build sees any read past them.
UINTN Check(const std::string& Text, UINTN MaxSize, DEVICE_PATH_ERROR* Error) {
  std::vector<UINT8> Bytes = Hex(Text);
  Bytes.resize(MaxSize);
  Bytes.shrink_to_fit();
  UINT8 Sentinel = 0;
  return CheckDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)(Bytes.empty() ? &Sentinel : Bytes.data()), MaxSize,
                         Error);
}

TEST(CheckDevicePathHostOnlyTest, SizesThePathThroughItsEndNodeWithinTheBound) {
  struct Case {
    int line;
    std::string Bytes;
    UINTN MaxSize;
    UINTN Size;  // 0: refused
    DEVICE_PATH_FAULT Fault;
    UINTN Position;
  };
  const std::string kPath = std::string(kPci) + kInstance + kOdd + kEnd;
  const Case kCases[] = {
      {__LINE__, kEnd, 4, 4, DevicePathNoFault, 4},
      {__LINE__, kPath, 19, 19, DevicePathNoFault, 19},
      {__LINE__, kPath + kPci, 25, 19, DevicePathNoFault, 19},  // what follows the end node is not read
      {__LINE__, kPath, 18, 0, DevicePathHeaderCut, 15},
      {__LINE__, kPath, 14, 0, DevicePathNodePastEnd, 10},
      {__LINE__, kPath, 15, 0, DevicePathNoEndNode, 15},
      {__LINE__, kPath, 0, 0, DevicePathNoEndNode, 0},
      {__LINE__, std::string(kPci) + "01 01 02 00 " + kEnd, 14, 0, DevicePathNodeTooShort, 6},
      {__LINE__, std::string(kPci) + "01 01 00 00 " + kEnd, 14, 0, DevicePathNodeTooShort, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    DEVICE_PATH_ERROR Error = {DEVICE_PATH_FAULT_COUNT, 12345};
    EXPECT_EQ(Check(c.Bytes, c.MaxSize, &Error), c.Size);
    EXPECT_EQ(Error.Fault, c.Fault);
    EXPECT_EQ(Error.Position, c.Position);
    EXPECT_EQ(Check(c.Bytes, c.MaxSize, NULL), c.Size);  // no report asked for
  }
  DEVICE_PATH_ERROR Error = {};
  EXPECT_EQ(CheckDevicePath(NULL, 100, &Error), 0u);
  EXPECT_EQ(Error.Fault, DevicePathNullInput);
}

TEST(DevicePathFaultTextHostOnlyTest, EveryFaultHasItsOwnText) {
  std::set<std::string> Seen;
  for (int Fault = 0; Fault < DEVICE_PATH_FAULT_COUNT; ++Fault) {
    SCOPED_TRACE(Fault);
    std::string Text = DevicePathFaultText((DEVICE_PATH_FAULT)Fault);
    EXPECT_NE(Text, "");
    EXPECT_NE(Text, "unknown fault");
    EXPECT_TRUE(Seen.insert(Text).second) << "said twice: " << Text;
  }
  EXPECT_STREQ(DevicePathFaultText(DEVICE_PATH_FAULT_COUNT), "unknown fault");
}

class DevicePathBuilderHostOnlyTest : public HostPoolTest {
 protected:
  void TearDown() override {
    if (Builder.Bytes != NULL) FreeBuffer(Builder.Bytes);
    Builder = {};
    HostPoolTest::TearDown();
  }

  // Appends the node from its bytes, copied into an exactly sized block.
  bool Append(const std::string& Node) {
    std::vector<UINT8> Bytes = Hex(Node);
    Bytes.shrink_to_fit();
    return AppendDeviceNode(&Builder, (const EFI_DEVICE_PATH_PROTOCOL*)Bytes.data()) != FALSE;
  }
  std::string Built() const { return HexOf(std::vector<UINT8>(Builder.Bytes, Builder.Bytes + Builder.Length)); }

  // The finished path, through its end node; "<null>" when it could not be finished.
  std::string Finish() {
    EFI_DEVICE_PATH_PROTOCOL* Path = FinishDevicePath(&Builder);
    if (Path == NULL) return "<null>";
    UINTN Size = CheckDevicePath(Path, (UINTN)-1, NULL);
    std::string Text = HexOf(std::vector<UINT8>((const UINT8*)Path, (const UINT8*)Path + Size));
    FreeBuffer(Path);
    return Text;
  }

  DEVICE_PATH_BUILDER Builder = {};
};

TEST_F(DevicePathBuilderHostOnlyTest, FinishingAFreshBuilderGivesTheEmptyPath) {
  EXPECT_EQ(Finish(), HexOf(Hex(kEnd)));
  EXPECT_EQ(Builder.Bytes, nullptr);
  EXPECT_EQ(Builder.Length, 0u);
  EXPECT_EQ(Builder.Size, 0u);
}

TEST_F(DevicePathBuilderHostOnlyTest, NodesFollowEachOtherAndTheBuilderIsFreshAfterwards) {
  std::string Expected;
  for (int Index = 0; Index < 1000; ++Index) {
    const char* Node = Index % 3 == 0 ? kPci : Index % 3 == 1 ? kOdd : kInstance;
    ASSERT_TRUE(Append(Node));
    Expected += HexOf(Hex(Node));
    ASSERT_EQ(Builder.Length * 2, Expected.size());
    ASSERT_GE(Builder.Size, Builder.Length);
  }
  EXPECT_EQ(Built(), Expected);
  EXPECT_EQ(Finish(), Expected + HexOf(Hex(kEnd)));
  EXPECT_EQ(Builder.Bytes, nullptr);
  EXPECT_EQ(Builder.Length, 0u);
  EXPECT_EQ(Builder.Size, 0u);
  // The same builder starts a new path.
  ASSERT_TRUE(Append(kOdd));
  EXPECT_EQ(Finish(), HexOf(Hex(std::string(kOdd) + kEnd)));
}

// A node as long as a Length can say is copied whole.
TEST_F(DevicePathBuilderHostOnlyTest, TheLargestNodeIsCopiedWhole) {
  std::vector<UINT8> Node(MAX_NODE_LENGTH);
  Node[0] = 0x7E;
  Node[1] = 0x02;
  Node[2] = 0xFF;
  Node[3] = 0xFF;
  for (UINTN Index = 4; Index < Node.size(); ++Index) Node[Index] = (UINT8)(Index * 7);
  ASSERT_TRUE(Append(kPci));
  ASSERT_TRUE(AppendDeviceNode(&Builder, (const EFI_DEVICE_PATH_PROTOCOL*)Node.data()));
  EXPECT_EQ(Finish(), HexOf(Hex(kPci)) + HexOf(Node) + HexOf(Hex(kEnd)));
}

// Growth that fails leaves the path built so far whole and owned by the builder; once memory
// is there again, the path goes on.
TEST_F(DevicePathBuilderHostOnlyTest, FailedGrowthKeepsThePathSoFar) {
  ASSERT_TRUE(Append(kPci));
  while (Builder.Size - Builder.Length >= 5) ASSERT_TRUE(Append(kOdd));
  const std::string SoFar = Built();
  HostFailAllocation(1);
  EXPECT_FALSE(Append(kOdd));
  EXPECT_TRUE(HostAllocationFailed());
  EXPECT_EQ(Built(), SoFar);
  ASSERT_TRUE(Append(kOdd));
  EXPECT_EQ(Built(), SoFar + HexOf(Hex(kOdd)));
}

TEST_F(DevicePathBuilderHostOnlyTest, EveryAllocationFailureWhileBuildingLeaksNothing) {
  std::string Expected;
  for (int Index = 0; Index < 40; ++Index) Expected += HexOf(Hex(kPci));
  Expected += HexOf(Hex(kEnd));
  testkit::ExpectEveryAllocationFailure(
      HostLibraryBackend(),
      [&] {
        DEVICE_PATH_BUILDER Local = {};
        for (int Index = 0; Index < 40; ++Index) {
          std::vector<UINT8> Node = Hex(kPci);
          if (!AppendDeviceNode(&Local, (const EFI_DEVICE_PATH_PROTOCOL*)Node.data())) {
            if (Local.Bytes != NULL) FreeBuffer(Local.Bytes);
            return std::string("<null>");
          }
        }
        EFI_DEVICE_PATH_PROTOCOL* Path = FinishDevicePath(&Local);
        if (Path == NULL) {
          if (Local.Bytes != NULL) FreeBuffer(Local.Bytes);
          return std::string("<null>");
        }
        std::string Text = HexOf(std::vector<UINT8>((const UINT8*)Path, (const UINT8*)Path + 40 * 6 + 4));
        FreeBuffer(Path);
        return Text;
      },
      Expected, "<null>");
}

}  // namespace
