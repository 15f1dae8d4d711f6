// The pool's arena finds a changed byte wherever it lies: in the guard before a block, in
// the rounding and the guard after it, and in a block held in quarantine, for sizes on
// either side of the eight bytes its checks compare at a time; and it finds nothing in a
// block written only inside its own bytes.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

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

// The arena finds blocks through an index of its own; a plain record of the live and the
// quarantined blocks, kept beside it through allocations and frees of every size (spans
// short and long, reused as they leave quarantine), must agree with it on every answer:
// what a free finds, which buffer holds an address, which block starts at one.
TEST_F(PoolArenaTest, ItsIndexAnswersAsAPlainRecordOfItsBlocks) {
  std::map<UINT8*, UINTN> Live;
  std::deque<std::pair<UINT8*, UINTN>> Quarantine;
  UINTN QuarantineBytes = 0;
  std::mt19937 Random(7);
  const UINTN kSizes[] = {0, 1, 8, 24, 100, 600, 20000, 70000};
  auto Probe = [&](const UINT8* Address, const UINT8* Holder) {
    const POOL_BUFFER* Found = PoolArenaBufferAt(Arena, Address);
    EXPECT_EQ(Found != NULL ? Found->Start : nullptr, Holder) << (const VOID*)Address;
  };
  for (int Step = 0; Step < 4000; ++Step) {
    SCOPED_TRACE("step " + std::to_string(Step));
    UINTN Choice = Random() % 10;
    if (Choice < 5 || Live.empty()) {
      UINTN Size = kSizes[Random() % (sizeof kSizes / sizeof kSizes[0])];
      UINT8* Block = PoolArenaAllocate(&Arena, Size, false, 0, Step);
      ASSERT_NE(Block, nullptr);
      ASSERT_EQ(Live.count(Block), 0u);
      Live[Block] = Size;
      const POOL_BUFFER* Found = PoolArenaBufferStartingAt(Arena, Block);
      ASSERT_NE(Found, nullptr);
      EXPECT_EQ(Found->Size, Size);
      EXPECT_EQ(Found->Tag, (UINT64)Step);
      continue;
    }
    if (Choice < 9) {
      auto Victim = std::next(Live.begin(), (long)(Random() % Live.size()));
      EXPECT_EQ(PoolArenaFree(&Arena, Victim->first), POOL_FREED);
      Quarantine.push_back(*Victim);
      QuarantineBytes += Victim->second;
      Live.erase(Victim);
      while (Quarantine.size() > POOL_QUARANTINE_BLOCKS || QuarantineBytes > POOL_QUARANTINE_BYTES) {
        QuarantineBytes -= Quarantine.front().second;
        Quarantine.pop_front();
      }
      continue;
    }
    // A free of a quarantined block, of an address inside a live one, and of a start that
    // lies in no block.
    if (!Quarantine.empty()) {
      UINT8* Freed = Quarantine[Random() % Quarantine.size()].first;
      if (Live.count(Freed) == 0) EXPECT_EQ(PoolArenaFree(&Arena, Freed), POOL_FREED_TWICE);
    }
    auto Some = std::next(Live.begin(), (long)(Random() % Live.size()));
    if (Some->second > 1) {
      EXPECT_EQ(PoolArenaFree(&Arena, Some->first + 1), POOL_NOT_GIVEN);
      EXPECT_EQ(PoolArenaBufferStartingAt(Arena, Some->first + 1), nullptr);
    }
    EXPECT_EQ(PoolArenaFree(&Arena, Arena.Base + Arena.Used + 64), POOL_NOT_GIVEN);
  }
  ASSERT_EQ(Arena.LiveCount, Live.size());
  // Every live block holds its own bytes and no guard byte around it; blocks never overlap.
  const UINT8* PreviousEnd = NULL;
  for (const auto& Entry : Live) {
    UINT8* Start = Entry.first;
    UINTN Size = Entry.second;
    EXPECT_TRUE(PreviousEnd == NULL || Start - POOL_GUARD_BYTES >= PreviousEnd);
    PreviousEnd = Start + RoundedSize(Size) + POOL_GUARD_BYTES;
    Probe(Start, Start);
    if (Size > 0) Probe(Start + Size - 1, Start);
    Probe(Start - 1, nullptr);
    Probe(Start - POOL_GUARD_BYTES, nullptr);
    if (Size > 0) Probe(Start + Size, nullptr);
    Probe(Start + RoundedSize(Size) + POOL_GUARD_BYTES - 1, nullptr);
  }
  for (const auto& Entry : Quarantine) {
    if (Live.count(Entry.first) == 0) Probe(Entry.first, nullptr);
  }
  Probe(Arena.Base - 1, nullptr);
  Probe(Arena.Base + Arena.Used, nullptr);
  EXPECT_TRUE(PoolArenaCheck(&Arena)) << Arena.Fault;
}

// The check goes over the live blocks in an order of its own, but of several damaged blocks
// it names the first by address, whichever it came to first.
TEST_F(PoolArenaTest, OfTwoDamagedBlocksTheFirstByAddressIsNamed) {
  UINT8* First = PoolArenaAllocate(&Arena, 16, false, 0);
  UINT8* Second = PoolArenaAllocate(&Arena, 16, false, 0);
  UINT8* Third = PoolArenaAllocate(&Arena, 16, false, 0);
  ASSERT_TRUE(First != NULL && Second != NULL && Third != NULL);
  ASSERT_LT(First, Third);
  Third[16] = 0;
  First[-1] = 0;
  EXPECT_FALSE(PoolArenaCheck(&Arena));
  EXPECT_EQ(Arena.Fault, "pool buffer 1 (16 bytes, allocated at an image offset that is not known) was written before "
                         "its start");
}

}  // namespace
