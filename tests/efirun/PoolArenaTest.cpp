// The pool's arena finds a changed byte wherever it lies: in the guard before a block, in
// the rounding and the guard after it, and in a block held in quarantine, for sizes on
// either side of the eight bytes its checks compare at a time; and it finds nothing in a
// block written only inside its own bytes.
#include <gtest/gtest.h>

#include <string>

#include "host/efirun/PoolArena.h"

namespace {

const UINTN kSizes[] = {0, 1, 5, 7, 8, 9, 15, 16, 17, 24, 31, 33, 100};

UINTN RoundedSize(UINTN Size) { return (Size + POOL_ALIGNMENT - 1) & ~(UINTN)(POOL_ALIGNMENT - 1); }

// A fresh arena for each case: the first fault it finds is the one it keeps.
class PoolArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenPoolArena(&Arena)); }
  void TearDown() override { ClosePoolArena(&Arena); }
  void Reopen() {
    ClosePoolArena(&Arena);
    ASSERT_TRUE(OpenPoolArena(&Arena));
  }
  POOL_ARENA Arena;
};

TEST_F(PoolArenaTest, AChangedByteOfEitherGuardIsFoundAsTheBlockIsFreed) {
  for (UINTN Size : kSizes) {
    INTN End = (INTN)(RoundedSize(Size) + POOL_GUARD_BYTES);
    for (INTN Offset = -POOL_GUARD_BYTES; Offset < End; ++Offset) {
      if (Offset >= 0 && Offset < (INTN)Size) continue;  // the block's own bytes
      SCOPED_TRACE("size " + std::to_string(Size) + ", offset " + std::to_string(Offset));
      Reopen();
      UINT8* Block = PoolArenaAllocate(&Arena, Size, false, 0);
      ASSERT_NE(Block, nullptr);
      Block[Offset] ^= 0x01;
      EXPECT_EQ(PoolArenaFree(&Arena, Block), POOL_DAMAGED);
      const char* Expected = Offset < 0 ? "was written before its start" : "was written past its end";
      EXPECT_NE(Arena.Fault.find(Expected), std::string::npos) << Arena.Fault;
    }
  }
}

TEST_F(PoolArenaTest, AChangedByteOfAFreedBlockIsFoundByTheCheck) {
  for (UINTN Size : kSizes) {
    for (UINTN Offset = 0; Offset < Size; ++Offset) {
      SCOPED_TRACE("size " + std::to_string(Size) + ", offset " + std::to_string(Offset));
      Reopen();
      UINT8* Block = PoolArenaAllocate(&Arena, Size, false, 0);
      ASSERT_NE(Block, nullptr);
      ASSERT_EQ(PoolArenaFree(&Arena, Block), POOL_FREED);
      ASSERT_TRUE(PoolArenaCheck(&Arena)) << Arena.Fault;
      Block[Offset] ^= 0x01;
      EXPECT_FALSE(PoolArenaCheck(&Arena));
      EXPECT_NE(Arena.Fault.find("was written after FreePool"), std::string::npos) << Arena.Fault;
    }
  }
}

TEST_F(PoolArenaTest, ABlockWrittenOnlyInsideItsBytesIsFreedClean) {
  for (UINTN Size : kSizes) {
    SCOPED_TRACE("size " + std::to_string(Size));
    UINT8* Block = PoolArenaAllocate(&Arena, Size, false, 0);
    ASSERT_NE(Block, nullptr);
    for (UINTN Offset = 0; Offset < Size; ++Offset) Block[Offset] = (UINT8)(Offset * 37 + 1);
    EXPECT_TRUE(PoolArenaCheck(&Arena)) << Arena.Fault;
    EXPECT_EQ(PoolArenaFree(&Arena, Block), POOL_FREED);
    EXPECT_TRUE(PoolArenaCheck(&Arena)) << Arena.Fault;
    EXPECT_EQ(Arena.Fault, "");
  }
}

}  // namespace
