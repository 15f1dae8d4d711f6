// The host pool: freed small blocks come back from their class's list, never mixed with
// another class's, and the counts and failures the tests rely on hold, cached or not.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/platform/HostPool.h"
#include "tests/common/HostPoolFixture.h"

namespace {

class PoolBlocksTest : public HostPoolTest {
 protected:
  VOID* Allocate(UINTN Size) {
    VOID* Buffer = NULL;
    EXPECT_EQ(HostBootServices()->AllocatePool(EfiBootServicesData, Size, &Buffer), EFI_SUCCESS);
    EXPECT_NE(Buffer, nullptr);
    return Buffer;
  }
  VOID Free(VOID* Buffer) { EXPECT_EQ(HostBootServices()->FreePool(Buffer), EFI_SUCCESS); }
};

// The pattern of block Id: every byte depends on both, so a block written over by another,
// or handed out twice, shows.
UINT8 PatternByte(UINTN Id, UINTN Index) { return (UINT8)(Id * 131 + Index * 7 + 1); }

struct LIVE_BLOCK {
  UINT8* Bytes;
  UINTN Size;
  UINTN Id;
};

VOID Fill(const LIVE_BLOCK& Block) {
  for (UINTN Index = 0; Index < Block.Size; ++Index) Block.Bytes[Index] = PatternByte(Block.Id, Index);
}

BOOLEAN Intact(const LIVE_BLOCK& Block) {
  for (UINTN Index = 0; Index < Block.Size; ++Index) {
    if (Block.Bytes[Index] != PatternByte(Block.Id, Index)) return FALSE;
  }
  return TRUE;
}

TEST_F(PoolBlocksTest, AFreedBlockComesBackForASizeOfItsClassLastFreedFirst) {
  VOID* First = Allocate(20);
  VOID* Second = Allocate(20);
  Free(First);
  Free(Second);
  VOID* Again = Allocate(30);
  VOID* AgainToo = Allocate(1);
  if (HOST_POOL_KEEPS_FREED_BLOCKS) {
    EXPECT_EQ(Again, Second);
    EXPECT_EQ(AgainToo, First);
  } else {
    // AddressSanitizer holds freed blocks back, so a use after free is still caught.
    EXPECT_NE(Again, Second);
    EXPECT_NE(AgainToo, First);
  }
  Free(Again);
  Free(AgainToo);
}

// Blocks of every class edge and beyond, allocated and freed in a fixed shuffle: each live
// block keeps its pattern over its whole size, whatever is handed out and written after it,
// and the live count is the number of blocks the test holds.
TEST_F(PoolBlocksTest, LiveBlocksKeepTheirBytesWhileOthersComeAndGo) {
  const UINTN kSizes[] = {0, 1, 16, 31, 32, 33, 48, 49, 80, 81, 130, 144, 145, 260, 272, 273, 520, 528, 529, 4096};
  const UINTN kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);
  std::vector<LIVE_BLOCK> Live;
  UINT32 State = 12345;
  for (UINTN Step = 0; Step < 1500; ++Step) {
    State = State * 1103515245 + 12345;
    UINTN Pick = State >> 16;
    BOOLEAN FreeOne = !Live.empty() && (Live.size() >= 48 || Pick % 3 == 0);
    if (FreeOne) {
      UINTN Index = Pick % Live.size();
      ASSERT_TRUE(Intact(Live[Index])) << "block " << Live[Index].Id << " of " << Live[Index].Size << " bytes changed";
      Free(Live[Index].Bytes);
      Live[Index] = Live.back();
      Live.pop_back();
    } else {
      LIVE_BLOCK Block = {(UINT8*)Allocate(kSizes[Pick % kSizeCount]), kSizes[Pick % kSizeCount], Step};
      ASSERT_NE(Block.Bytes, nullptr);
      Fill(Block);
      Live.push_back(Block);
    }
    ASSERT_EQ(HostLiveAllocations(), LiveAtStart + Live.size()) << "step " << Step;
  }
  for (const LIVE_BLOCK& Block : Live) {
    EXPECT_TRUE(Intact(Block)) << "block " << Block.Id << " of " << Block.Size << " bytes changed";
    Free(Block.Bytes);
  }
}

TEST_F(PoolBlocksTest, TheArmedFailureHitsAnAllocationTheListCouldServe) {
  struct Case {
    int line;
    UINTN Size;
    BOOLEAN Listed;  // a freed block of this size waits on a list
  };
  const Case kCases[] = {
      {__LINE__, 0, TRUE}, {__LINE__, 24, TRUE}, {__LINE__, 130, TRUE}, {__LINE__, 4096, FALSE}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    VOID* Cached = Allocate(c.Size);
    Free(Cached);
    HostFailAllocation(2);
    VOID* First = Allocate(c.Size);
    VOID* Second = &Cached;
    EXPECT_EQ(HostBootServices()->AllocatePool(EfiBootServicesData, c.Size, &Second), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(Second, (VOID*)&Cached) << "a failed allocation leaves the pointer alone";
    EXPECT_TRUE(HostAllocationFailed());
    EXPECT_EQ(HostLiveAllocations(), LiveAtStart + 1);
    VOID* Third = Allocate(c.Size);
    if (HOST_POOL_KEEPS_FREED_BLOCKS && c.Listed) EXPECT_EQ(Third, Cached) << "the failure took nothing from the list";
    EXPECT_EQ(HostLiveAllocations(), LiveAtStart + 2);
    Free(First);
    Free(Third);
    HostFailAllocation(0);
  }
}

TEST_F(PoolBlocksTest, ZeroBytesGiveDistinctBlocksThatFree) {
  VOID* First = Allocate(0);
  VOID* Second = Allocate(0);
  EXPECT_NE(First, Second);
  EXPECT_EQ(HostLiveAllocations(), LiveAtStart + 2);
  Free(First);
  Free(Second);
}

TEST_F(PoolBlocksTest, LargeBlocksHoldTheirWholeSize) {
  for (UINTN Size : {(UINTN)529, (UINTN)65536, (UINTN)1 << 22}) {
    SCOPED_TRACE(Size);
    LIVE_BLOCK Block = {(UINT8*)Allocate(Size), Size, Size};
    Fill(Block);
    LIVE_BLOCK Small = {(UINT8*)Allocate(40), 40, 1};
    Fill(Small);
    EXPECT_TRUE(Intact(Block));
    EXPECT_TRUE(Intact(Small));
    EXPECT_EQ(HostLiveAllocations(), LiveAtStart + 2);
    Free(Small.Bytes);
    Free(Block.Bytes);
  }
}

TEST_F(PoolBlocksTest, ASizeTheHeaderWouldWrapIsRefused) {
  // AddressSanitizer stops the program on such a request rather than returning NULL.
  if (!HOST_POOL_KEEPS_FREED_BLOCKS) GTEST_SKIP() << "blocks carry no header under AddressSanitizer";
  VOID* Buffer = NULL;
  EXPECT_EQ(HostBootServices()->AllocatePool(EfiBootServicesData, MAX_UINTN - 8, &Buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(HostLiveAllocations(), LiveAtStart);
}

TEST_F(PoolBlocksTest, FreeingNullIsRefused) {
  EXPECT_EQ(HostBootServices()->FreePool(NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HostLiveAllocations(), LiveAtStart);
}

TEST_F(PoolBlocksTest, OtherMemoryTypesStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VOID* Buffer = NULL;
  EXPECT_DEATH(HostBootServices()->AllocatePool(EfiLoaderData, 8, &Buffer), "AllocatePool of unexpected memory type 2");
}

}  // namespace
