// The host pool, with its free lists, against the plain pool that always allocates anew
// (tests/twins/FreshPool): through the pool helpers, the same results, contents, live
// counts and injected failures step by step.
#include <gtest/gtest.h>

#include <vector>

#include "tests/common/HostPoolFixture.h"
#include "tests/twins/FastMatchesPlain.h"

namespace {

using twins::POOL_STEP;

class HostPoolTwinTest : public HostPoolTest {};

TEST_F(HostPoolTwinTest, ScriptsAcrossTheSizeClasses) {
  using twins::PoolAllocate;
  using twins::PoolCopy;
  using twins::PoolFail;
  using twins::PoolFree;
  using twins::PoolReallocate;
  struct Case {
    int line;
    std::vector<POOL_STEP> Steps;
  };
  const Case kCases[] = {
      // Grow and shrink through every class and out of them, the contents carried.
      {__LINE__,
       {{PoolAllocate, 0, 6}, {PoolReallocate, 0, 10}, {PoolReallocate, 0, 33}, {PoolReallocate, 0, 130},
        {PoolReallocate, 0, 528}, {PoolReallocate, 0, 529}, {PoolReallocate, 0, 4096}, {PoolReallocate, 0, 17},
        {PoolReallocate, 0, 0}, {PoolReallocate, 0, 64}}},
      // A freed block comes back for the next request of its class, which must not see the
      // old contents as its own or disturb a live neighbour.
      {__LINE__,
       {{PoolAllocate, 0, 48}, {PoolAllocate, 1, 48}, {PoolFree, 0, 0}, {PoolReallocate, 2, 40},
        {PoolCopy, 3, 33}, {PoolFree, 1, 0}, {PoolFree, 2, 0}, {PoolReallocate, 3, 47}, {PoolAllocate, 4, 32}}},
      // A reallocation from nothing is a zero-filled block; of zero bytes, a block all the same.
      {__LINE__, {{PoolReallocate, 5, 260}, {PoolReallocate, 6, 0}, {PoolAllocate, 7, 0}, {PoolCopy, 8, 0}}},
      // Failures armed for the first, second and third allocation from then on: the old block
      // of a failed reallocation stays as it was.
      {__LINE__,
       {{PoolAllocate, 0, 100}, {PoolFail, 0, 1}, {PoolReallocate, 0, 200}, {PoolReallocate, 0, 200},
        {PoolFail, 0, 2}, {PoolCopy, 1, 20}, {PoolReallocate, 1, 520}, {PoolAllocate, 2, 9},
        {PoolFail, 0, 3}, {PoolFree, 1, 0}, {PoolAllocate, 1, 16}, {PoolAllocate, 3, 700}, {PoolCopy, 4, 5}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(twins::ComparePools(c.Steps), "");
  }
}

TEST_F(HostPoolTwinTest, MoreFreesThanAListKeeps) {
  // Forty blocks of one class freed together, then taken again: the lists keep 32 of them.
  std::vector<POOL_STEP> Steps;
  for (int Round = 0; Round < 2; ++Round) {
    for (UINTN Slot = 0; Slot < twins::kPoolSlots; ++Slot) Steps.push_back({twins::PoolAllocate, Slot, 140});
    for (UINTN Slot = 0; Slot < twins::kPoolSlots; ++Slot) Steps.push_back({twins::PoolFree, Slot, 0});
  }
  for (UINTN Slot = 0; Slot < twins::kPoolSlots; ++Slot) Steps.push_back({twins::PoolReallocate, Slot, 144});
  EXPECT_EQ(twins::ComparePools(Steps), "");
}

TEST_F(HostPoolTwinTest, DrawnScripts) {
  const UINTN kSizes[] = {0, 1, 8, 16, 17, 32, 33, 48, 49, 64, 80, 81, 130, 144, 145, 260, 272, 273, 520, 528, 529, 2000};
  UINT64 State = 0xD1B54A32D192ED03ull;
  auto Draw = [&](UINTN Bound) {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return (UINTN)((State >> 33) % Bound);
  };
  for (UINTN Drawn = 0; Drawn < 300; ++Drawn) {
    std::vector<POOL_STEP> Steps;
    for (UINTN Step = 0; Step < 64; ++Step) {
      twins::POOL_ACTION Action = (twins::POOL_ACTION)Draw(5);
      UINTN Size = Action == twins::PoolFail ? 1 + Draw(4) : kSizes[Draw(ARRAY_SIZE(kSizes))];
      Steps.push_back({Action, Draw(twins::kPoolSlots), Size});
    }
    ASSERT_EQ(twins::ComparePools(Steps), "") << "script " << Drawn;
  }
}

}  // namespace
