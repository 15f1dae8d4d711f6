// The image's pool catches what firmware pool bugs do: a write before a buffer or past its
// end, a write after FreePool, a second FreePool; each stops the run with one line naming
// the buffer, its size and the AllocatePool call that made it, and the call that found it.
// Requests past what the pool's blocks may cost fail as out of memory.
#include <cstdio>

#include "EfirunHarness.h"
#include "ImageCode.h"

namespace {

std::string Hex(UINT64 Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%llX", (unsigned long long)Value);
  return Text;
}

class PoolTest : public EfirunTest {};

TEST_F(PoolTest, EachMisuseNamesTheBufferAndWhereItWasAllocated) {
  for (UINTN Index = 0; Index < kPoolMisuseCount; ++Index) {
    const POOL_MISUSE& c = kPoolMisuses[Index];
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    CODE Code = c.Program(ServicePrologue());
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Signal, 0);
    std::string Found = c.FoundBy < 0 ? "found as the function at image offset " + Hex(EntryRva()) + " returned"
                                      : "found by FreePool at image offset " + Hex(CallOffset(Code, (UINTN)c.FoundBy));
    EXPECT_EQ(Run.Err, "efirun: the image faulted: pool buffer 1 (" + std::to_string(c.Size) +
                           " bytes, allocated at image offset " + Hex(CallOffset(Code, 0)) + ") " + c.Misuse + "; " +
                           Found + "\n");
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
  }
}

// AllocatePool of 0 or 1 bytes in a loop, never freeing: each block costs its guard bytes
// and the pool's count of blocks is bounded, so AllocatePool soon answers
// EFI_OUT_OF_RESOURCES, which the entry point returns.
TEST_F(PoolTest, SmallAllocationsInALoopRunOutOfResources) {
  for (UINT32 Size : {0u, 1u}) {
    SCOPED_TRACE(Size);
    RUN_OUTPUT Run = RunCode(SmallAllocationsInALoop(Size).Bytes);
    EXPECT_EQ(Run.Status, 1) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned"),
              std::vector<std::string>{EntryLine("Out of Resources", 0x8000000000000009ull)});
  }
}

}  // namespace
