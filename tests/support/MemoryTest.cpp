#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "support/Memory.h"
#include "tests/common/HostPoolFixture.h"

namespace {

constexpr UINTN kArena = 40;

std::vector<UINT8> Pattern(UINTN Size) {
  std::vector<UINT8> Bytes(Size);
  for (UINTN Index = 0; Index < Size; ++Index) Bytes[Index] = (UINT8)(0xA0 + Index);
  return Bytes;
}

TEST(CopyMayOverlapTest, LeavesTheSourceBytesAsTheyWereBeforeTheCopy) {
  struct Case {
    int line;
    UINTN SourceOffset;
    UINTN DestinationOffset;
    UINTN Length;
  };
  const Case kCases[] = {
      {__LINE__, 0, 20, 11},   // one word and a three-byte tail
      {__LINE__, 1, 21, 11},   // both misaligned
      {__LINE__, 3, 22, 16},   // exact words, misaligned
      {__LINE__, 0, 20, 7},    // tail only
      {__LINE__, 0, 20, 1},
      {__LINE__, 0, 3, 10},    // destination above the source, overlapping: backward
      {__LINE__, 0, 1, 17},    // overlap by one byte distance, backward
      {__LINE__, 0, 9, 10},    // last source byte is the first destination byte
      {__LINE__, 0, 10, 10},   // adjacent, no overlap: forward
      {__LINE__, 10, 0, 10},   // adjacent the other way round
      {__LINE__, 0, 8, 9},     // one byte shared: the last word may not be read late
      {__LINE__, 8, 0, 9},
      {__LINE__, 0, 4, 5},     // half words, overlapping
      {__LINE__, 2, 20, 4},    // one half word
      {__LINE__, 2, 21, 6},    // two half words that overlap each other
      {__LINE__, 1, 22, 8},    // one word
      {__LINE__, 3, 0, 10},    // destination below the source, overlapping: forward
      {__LINE__, 1, 0, 24},    // overlap by one byte distance, forward over words
      {__LINE__, 5, 5, 10},    // same place
      {__LINE__, 0, 20, 0},    // nothing
      {__LINE__, 0, 0, kArena},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Arena = Pattern(kArena);
    const std::vector<UINT8> Before = Arena;
    VOID* Result = CopyMayOverlap(Arena.data() + c.DestinationOffset, Arena.data() + c.SourceOffset, c.Length);
    EXPECT_EQ(Result, Arena.data() + c.DestinationOffset);
    for (UINTN Index = 0; Index < kArena; ++Index) {
      BOOLEAN InDestination = Index >= c.DestinationOffset && Index < c.DestinationOffset + c.Length;
      UINT8 Expected = InDestination ? Before[c.SourceOffset + (Index - c.DestinationOffset)] : Before[Index];
      ASSERT_EQ(Arena[Index], Expected) << "byte " << Index;
    }
  }
}

TEST(CopyMayOverlapTest, CopiesBetweenSeparateBuffersOfEveryTailLength) {
  for (UINTN Length = 0; Length <= 33; ++Length) {
    SCOPED_TRACE(Length);
    std::vector<UINT8> Source = Pattern(Length + 1);
    std::vector<UINT8> Destination(Length + 2, 0x5A);
    EXPECT_EQ(CopyMayOverlap(Destination.data() + 1, Source.data() + 1, Length), Destination.data() + 1);
    EXPECT_EQ(Destination[0], 0x5A);
    EXPECT_EQ(0, std::memcmp(Destination.data() + 1, Source.data() + 1, Length));
    EXPECT_EQ(Destination[Length + 1], 0x5A);
  }
}

TEST(ZeroBytesTest, ZeroesExactlyTheRange) {
  struct Case {
    int line;
    UINTN Offset;
    UINTN Length;
  };
  const Case kCases[] = {
      {__LINE__, 0, 0},  {__LINE__, 3, 0},  {__LINE__, 0, 1},  {__LINE__, 1, 7},
      {__LINE__, 0, 8},  {__LINE__, 3, 11}, {__LINE__, 5, 16}, {__LINE__, 0, kArena},
      {__LINE__, 1, 3},  {__LINE__, 4, 2},  {__LINE__, 1, 4},  {__LINE__, 2, 6},  {__LINE__, 7, 9},  {__LINE__, 9, 17},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Arena = Pattern(kArena);
    const std::vector<UINT8> Before = Arena;
    EXPECT_EQ(ZeroBytes(Arena.data() + c.Offset, c.Length), Arena.data() + c.Offset);
    for (UINTN Index = 0; Index < kArena; ++Index) {
      BOOLEAN InRange = Index >= c.Offset && Index < c.Offset + c.Length;
      ASSERT_EQ(Arena[Index], InRange ? 0 : Before[Index]) << "byte " << Index;
    }
  }
}

// Records what the helpers ask of the pool, on top of the host heap, and keeps a guard
// zone behind every buffer so a write past its end is seen when it is freed.
constexpr UINTN kGuard = 16;
constexpr UINT8 kGuardByte = 0xCD;

struct PoolLog {
  UINTN Allocations = 0;
  EFI_MEMORY_TYPE LastType = EfiReservedMemoryType;
  UINTN LastSize = 0;
  UINTN Frees = 0;
  VOID* LastFreed = NULL;
  UINTN GuardsBroken = 0;
  BOOLEAN FailWithGarbage = FALSE;
  std::map<VOID*, UINTN> Sizes;
};
PoolLog Log;

EFI_STATUS EFIAPI RecordingAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  ++Log.Allocations;
  Log.LastType = Type;
  Log.LastSize = Size;
  if (Log.FailWithGarbage) {
    *Buffer = (VOID*)(UINTN)0x1234;  // a failing pool may still scribble on the result
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = HostBootServices()->AllocatePool(Type, Size + kGuard, Buffer);
  if (Status != EFI_SUCCESS) return Status;
  std::memset((UINT8*)*Buffer + Size, kGuardByte, kGuard);
  Log.Sizes[*Buffer] = Size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RecordingFreePool(VOID* Buffer) {
  ++Log.Frees;
  Log.LastFreed = Buffer;
  auto Entry = Log.Sizes.find(Buffer);
  if (Entry != Log.Sizes.end()) {
    const UINT8* Guard = (const UINT8*)Buffer + Entry->second;
    for (UINTN Index = 0; Index < kGuard; ++Index) {
      if (Guard[Index] != kGuardByte) {
        ++Log.GuardsBroken;
        break;
      }
    }
    Log.Sizes.erase(Entry);
  }
  return HostBootServices()->FreePool(Buffer);
}

class PoolTest : public HostPoolTest {
 protected:
  void SetUp() override {
    HostPoolTest::SetUp();
    Log = PoolLog{};
    Services = *HostBootServices();
    Services.AllocatePool = RecordingAllocatePool;
    Services.FreePool = RecordingFreePool;
    DriverBootServices = &Services;
  }
  void TearDown() override {
    EXPECT_EQ(Log.GuardsBroken, 0u) << "a write ran past the end of a pool buffer";
    HostInstallBootServices();
    HostPoolTest::TearDown();
  }
  // A pool buffer holding the pattern, owned by the test.
  UINT8* PatternBuffer(UINTN Size) {
    UINT8* Buffer = (UINT8*)HostAllocate(Size);
    std::vector<UINT8> Bytes = Pattern(Size);
    std::copy(Bytes.begin(), Bytes.end(), Buffer);
    return Buffer;
  }
  VOID* HostAllocate(UINTN Size) {
    VOID* Buffer = NULL;
    EXPECT_EQ(HostBootServices()->AllocatePool(EfiBootServicesData, Size, &Buffer), EFI_SUCCESS);
    return Buffer;
  }
  VOID HostFree(VOID* Buffer) { HostBootServices()->FreePool(Buffer); }
  EFI_BOOT_SERVICES Services;
};

TEST_F(PoolTest, AllocateBufferAsksForBootServicesDataOfTheGivenSize) {
  for (UINTN Size : {(UINTN)0, (UINTN)1, (UINTN)64}) {
    SCOPED_TRACE(Size);
    VOID* Buffer = AllocateBuffer(Size);
    ASSERT_NE(Buffer, nullptr);
    EXPECT_EQ(Log.LastType, EfiBootServicesData);
    EXPECT_EQ(Log.LastSize, Size);
    EXPECT_EQ(HostLiveAllocations(), LiveAtStart + 1);
    FreeBuffer(Buffer);
    EXPECT_EQ(Log.LastFreed, Buffer);
    EXPECT_EQ(HostLiveAllocations(), LiveAtStart);
  }
}

TEST_F(PoolTest, AllocationFailureGivesNullWhateverThePoolLeftInThePointer) {
  Log.FailWithGarbage = TRUE;
  EXPECT_EQ(AllocateBuffer(16), nullptr);
  UINT8 Source[4] = {1, 2, 3, 4};
  EXPECT_EQ(AllocateCopy(sizeof(Source), Source), nullptr);
  EXPECT_EQ(ReallocateBuffer(0, 8, NULL), nullptr);
  EXPECT_EQ(Log.Allocations, 3u);
  EXPECT_EQ(Log.Frees, 0u);
}

TEST_F(PoolTest, AllocationFailureOfTheHostPoolGivesNull) {
  UINT8 Source[4] = {1, 2, 3, 4};
  HostFailAllocation(1);
  EXPECT_EQ(AllocateBuffer(16), nullptr);
  EXPECT_TRUE(HostAllocationFailed());
  HostFailAllocation(1);
  EXPECT_EQ(AllocateCopy(sizeof(Source), Source), nullptr);
  EXPECT_TRUE(HostAllocationFailed());
  EXPECT_EQ(HostLiveAllocations(), LiveAtStart);
}

TEST_F(PoolTest, AllocateCopyHoldsTheSourceBytes) {
  for (UINTN Size : {(UINTN)1, (UINTN)11, (UINTN)16, (UINTN)37}) {
    SCOPED_TRACE(Size);
    std::vector<UINT8> Source = Pattern(Size);
    UINT8* Copy = (UINT8*)AllocateCopy(Size, Source.data());
    ASSERT_NE(Copy, nullptr);
    EXPECT_NE(Copy, Source.data());
    EXPECT_EQ(Log.LastSize, Size);
    EXPECT_EQ(std::vector<UINT8>(Copy, Copy + Size), Source);
    FreeBuffer(Copy);
  }
}

TEST_F(PoolTest, AllocateCopyOfNothingDoesNotReadTheSource) {
  VOID* Copy = AllocateCopy(0, NULL);
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Log.LastSize, 0u);
  FreeBuffer(Copy);
}

TEST_F(PoolTest, ReallocateBufferCarriesTheSmallerSizeAndZeroesTheRest) {
  struct Case {
    int line;
    UINTN OldSize;
    UINTN NewSize;
    BOOLEAN HasOld;
  };
  const Case kCases[] = {
      {__LINE__, 6, 10, TRUE},   // grow: 6 kept, 4 zero
      {__LINE__, 10, 6, TRUE},   // shrink: 6 kept
      {__LINE__, 9, 9, TRUE},
      {__LINE__, 0, 12, TRUE},   // nothing carried, old still freed
      {__LINE__, 12, 0, TRUE},
      {__LINE__, 0, 13, FALSE},  // a zero-filled allocation
      {__LINE__, 40, 13, FALSE}, // OldSize is ignored without a buffer
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    UINTN FreesBefore = Log.Frees;
    UINT8* Old = c.HasOld ? PatternBuffer(c.OldSize) : NULL;
    UINT8* New = (UINT8*)ReallocateBuffer(c.OldSize, c.NewSize, Old);
    ASSERT_NE(New, nullptr);
    EXPECT_NE(New, Old);
    EXPECT_EQ(Log.LastSize, c.NewSize);
    EXPECT_EQ(Log.Frees - FreesBefore, c.HasOld ? 1u : 0u);
    if (c.HasOld) EXPECT_EQ(Log.LastFreed, Old);
    EXPECT_EQ(HostLiveAllocations(), LiveAtStart + 1);
    UINTN Carried = c.HasOld ? (c.OldSize < c.NewSize ? c.OldSize : c.NewSize) : 0;
    std::vector<UINT8> Expected(c.NewSize, 0);
    std::vector<UINT8> Source = Pattern(Carried);
    std::copy(Source.begin(), Source.end(), Expected.begin());
    EXPECT_EQ(std::vector<UINT8>(New, New + c.NewSize), Expected);
    FreeBuffer(New);
  }
}

TEST_F(PoolTest, ReallocateBufferFailureKeepsTheOldBuffer) {
  UINT8* Old = PatternBuffer(6);
  HostFailAllocation(1);
  EXPECT_EQ(ReallocateBuffer(6, 10, Old), nullptr);
  EXPECT_TRUE(HostAllocationFailed());
  EXPECT_EQ(Log.Frees, 0u);
  EXPECT_EQ(HostLiveAllocations(), LiveAtStart + 1);
  EXPECT_EQ(std::vector<UINT8>(Old, Old + 6), Pattern(6));
  HostFree(Old);
}

TEST_F(PoolTest, GrowBufferAtLeastDoublesAndCarriesWhatIsInUse) {
  struct Case {
    int line;
    UINTN Size;
    UINTN Used;
    UINTN Needed;
    UINTN NewSize;  // 0: no allocation, the buffer stays
  };
  const Case kCases[] = {
      {__LINE__, 0, 0, 1, 64},      // the first growth takes 64 bytes
      {__LINE__, 0, 0, 100, 100},   // or what is needed
      {__LINE__, 64, 10, 64, 0},    // room enough
      {__LINE__, 64, 64, 65, 128},  // doubles
      {__LINE__, 64, 30, 200, 200}, // needed beats doubling
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    UINT8* Old = c.Size != 0 ? PatternBuffer(c.Size) : NULL;
    UINTN Size = c.Size;
    UINTN FreesBefore = Log.Frees;
    UINT8* New = (UINT8*)GrowBuffer(Old, c.Used, &Size, c.Needed);
    if (c.NewSize == 0) {
      EXPECT_EQ(New, Old);
      EXPECT_EQ(Size, c.Size);
      EXPECT_EQ(Log.Frees, FreesBefore);
    } else {
      ASSERT_NE(New, nullptr);
      EXPECT_EQ(Size, c.NewSize);
      EXPECT_EQ(Log.LastSize, c.NewSize);
      EXPECT_EQ(Log.Frees - FreesBefore, Old != NULL ? 1u : 0u);
      std::vector<UINT8> Expected(c.NewSize, 0);
      std::vector<UINT8> Source = Pattern(c.Used);
      std::copy(Source.begin(), Source.end(), Expected.begin());
      EXPECT_EQ(std::vector<UINT8>(New, New + c.NewSize), Expected);
    }
    if (New != NULL) FreeBuffer(New);
  }
}

TEST_F(PoolTest, GrowBufferFailureKeepsTheBufferAndItsSize) {
  UINT8* Old = PatternBuffer(8);
  UINTN Size = 8;
  HostFailAllocation(1);
  EXPECT_EQ(GrowBuffer(Old, 8, &Size, 9), nullptr);
  EXPECT_TRUE(HostAllocationFailed());
  EXPECT_EQ(Size, 8u);
  EXPECT_EQ(Log.Frees, 0u);
  EXPECT_EQ(std::vector<UINT8>(Old, Old + 8), Pattern(8));
  HostFree(Old);
}

}  // namespace
