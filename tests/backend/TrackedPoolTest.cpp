// The pool given to the image: each call may leave behind only its result, and every free
// must be of a live block; the first misuse is kept, named, and nothing misused reaches
// the heap.
#include "host/backend/TrackedPool.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Plays the image's part against a fresh pool for each test: allocations and frees run between
// PoolBeginCall and PoolEndCall, and the verdict is then read from Pool.Fault. That string holds
// on to its first message, so a test that provokes several faults clears it between them.
class TrackedPoolTest : public ::testing::Test {
 protected:
  // Several tests end with blocks still live, the leaked ones among them; they are given back
  // here.
  void TearDown() override { PoolReleaseAll(&Pool); }
  VOID* Allocate(UINTN Size) {
    VOID* Buffer = NULL;
    // A fatal ASSERT needs a void function, so a failure here is recorded and NULL goes back to
    // the caller.
    EXPECT_EQ(PoolAllocate(&Pool, EfiBootServicesData, Size, &Buffer), EFI_SUCCESS);
    return Buffer;
  }
  // One library call that allocates Sizes, frees the blocks numbered in Frees and returns
  // the one numbered Result (-1: NULL).
  VOID* Call(const char* Name, const std::vector<UINTN>& Sizes, const std::vector<int>& Frees, int Result) {
    PoolBeginCall(&Pool, Name);
    std::vector<VOID*> Blocks;
    for (UINTN Size : Sizes) Blocks.push_back(Allocate(Size));
    // Frees holds indexes into Blocks, in allocation order, so each must be below Sizes.size().
    for (int Index : Frees) EXPECT_EQ(PoolFree(&Pool, Blocks[Index], Name), EFI_SUCCESS);
    VOID* Returned = Result < 0 ? NULL : Blocks[Result];
    PoolEndCall(&Pool, Returned);
    return Returned;
  }
  TRACKED_POOL Pool = {};
};

TEST_F(TrackedPoolTest, ACallMayLeaveOnlyItsResult) {
  struct Case {
    int line;
    std::vector<UINTN> Sizes;
    std::vector<int> Frees;
    int Result;
    std::string Fault;
  };
  // The third row returns its 32-byte block and leaves the other two: 16 + 8 = 24 bytes in 2
  // blocks. A block of 0 bytes still counts as one.
  const Case kCases[] = {
      {__LINE__, {16, 32}, {0}, 1, ""},
      {__LINE__, {16, 32, 8}, {0, 2}, -1, "image pool: Walk leaked 1 block of 32 bytes"},
      {__LINE__, {16, 32, 8}, {}, 1, "image pool: Walk leaked 2 blocks of 24 bytes"},
      {__LINE__, {0}, {}, -1, "image pool: Walk leaked 1 block of 0 bytes"},
      {__LINE__, {}, {}, -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Pool.Fault.clear();
    VOID* Result = Call("Walk", c.Sizes, c.Frees, c.Result);
    EXPECT_EQ(Pool.Fault, c.Fault);
    // Blocks leaked by earlier rows stay live in the same pool, yet the last row expects no fault:
    // only the call's own blocks count against it.
    if (Result != NULL) EXPECT_EQ(PoolFree(&Pool, Result, "FreeResult"), EFI_SUCCESS);
  }
}

// The blocks a call leaves are counted as it allocates and frees them: a block of an
// earlier call that it frees makes up for none of its own.
TEST_F(TrackedPoolTest, FreeingAnEarlierCallsBlockHidesNoLeak) {
  // One block is live when Second begins and one when it ends, so comparing live totals would miss
  // the 40-byte leak.
  VOID* Earlier = Call("First", {8}, {}, 0);
  PoolBeginCall(&Pool, "Second");
  Allocate(40);
  EXPECT_EQ(PoolFree(&Pool, Earlier, "Second"), EFI_SUCCESS);
  PoolEndCall(&Pool, NULL);
  EXPECT_EQ(Pool.Fault, "image pool: Second leaked 1 block of 40 bytes");
}

// Earlier is still live and came from this pool, but First allocated it, so Second may not return
// it.
TEST_F(TrackedPoolTest, AResultMustBeABlockOfThatCall) {
  VOID* Earlier = Call("First", {8}, {}, 0);
  PoolBeginCall(&Pool, "Second");
  PoolEndCall(&Pool, Earlier);
  EXPECT_EQ(Pool.Fault, "image pool: Second returned a pointer that is not a block it allocated");
  int Local = 0;
  Pool.Fault.clear();
  PoolBeginCall(&Pool, "Third");
  PoolEndCall(&Pool, &Local);
  EXPECT_EQ(Pool.Fault, "image pool: Third returned a pointer that is not a block it allocated");
}

TEST_F(TrackedPoolTest, AFreeMustBeOfALiveBlock) {
  int Local = 0;
  struct Case {
    int line;
    // A function, so that a row's own allocation and first free run inside the loop, after the
    // fault is cleared.
    std::function<VOID*()> Pointer;
    std::string Fault;
  };
  const Case kCases[] = {
      {__LINE__, [&] {
         VOID* Block = Allocate(4);
         PoolFree(&Pool, Block, "FreeResult");
         return Block;
       },
       "image pool: FreeResult freed a block a second time"},
      {__LINE__, [&] { return (VOID*)&Local; }, "image pool: FreeResult freed a pointer the pool never gave"},
      {__LINE__, [&] { return (VOID*)NULL; }, "image pool: FreeResult freed a pointer the pool never gave"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Pool.Fault.clear();
    VOID* Pointer = c.Pointer();
    // Counted after Pointer() has done its setup, so the check below sees only what the refused
    // free does.
    UINTN Live = PoolLiveBlocks(&Pool);
    EXPECT_EQ(PoolFree(&Pool, Pointer, "FreeResult"), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Pool.Fault, c.Fault);
    EXPECT_EQ(PoolLiveBlocks(&Pool), Live);
  }
}

TEST_F(TrackedPoolTest, TheFirstFaultIsKept) {
  int Local = 0;
  PoolFree(&Pool, &Local, "First");
  PoolFree(&Pool, &Local, "Second");
  EXPECT_EQ(Pool.Fault, "image pool: First freed a pointer the pool never gave");
}

TEST_F(TrackedPoolTest, OnlyBootServicesDataIsGiven) {
  VOID* Buffer = NULL;
  PoolBeginCall(&Pool, "Walk");
  EXPECT_EQ(PoolAllocate(&Pool, EfiLoaderData, 8, &Buffer), EFI_INVALID_PARAMETER);
  // The refused request gave no block, so ending with NULL adds no leak.
  PoolEndCall(&Pool, NULL);
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Pool.Fault, "image pool: Walk allocated memory of type 2");
  EXPECT_EQ(PoolAllocate(&Pool, EfiBootServicesData, 8, NULL), EFI_INVALID_PARAMETER);
}

TEST_F(TrackedPoolTest, TheArmedAllocationFailsOnce) {
  // Counting starts at the arming: the first allocation succeeds, the second fails and the third
  // succeeds, which leaves 2 live blocks.
  PoolFailAllocation(&Pool, 2);
  VOID* First = Allocate(8);
  // Starts as a known non-null value, so that any write by the failing call would show.
  VOID* Second = First;
  EXPECT_EQ(PoolAllocate(&Pool, EfiBootServicesData, 8, &Second), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Second, First) << "a failed allocation leaves the pointer alone";
  EXPECT_TRUE(Pool.FailureDelivered);
  EXPECT_NE(Allocate(8), nullptr);
  EXPECT_EQ(PoolLiveBlocks(&Pool), 2u);
  // Zero disarms the injection and resets FailureDelivered.
  PoolFailAllocation(&Pool, 0);
  EXPECT_FALSE(Pool.FailureDelivered);
  EXPECT_EQ(Pool.Fault, "");
}

}  // namespace
