#include "host/platform/HostPool.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "host/platform/HostPlatform.h"
#include "support/Arithmetic.h"

namespace {

// Freed small blocks wait on a LIFO list of their size class and are handed out again
// without the C library, as a firmware pool keeps its free lists.
// Class k holds 16 * 2^k + 16 bytes: a power of two and a little more, because the text
// buffers ask for a power of two of characters and one more for the NUL (130, 260, 520).
constexpr UINTN kClassCount = 6;
constexpr UINTN kUncached = kClassCount;
constexpr UINTN kLargestCached = ((UINTN)16 << (kClassCount - 1)) + 16;
// A bound on what a list keeps, so a burst of frees returns to the heap.
constexpr UINTN kListDepth = 32;

// Ahead of the caller's bytes; 16 bytes keep them aligned as malloc's are.
struct BLOCK_HEADER {
  UINTN Class;  // kUncached: the block returns to the heap when freed
  BLOCK_HEADER* Next;
};
static_assert(sizeof(BLOCK_HEADER) == 16, "the caller's bytes stay 16-byte aligned");

constexpr BOOLEAN kKeepsFreedBlocks = HOST_POOL_KEEPS_FREED_BLOCKS;
constexpr UINTN kHeaderSize = kKeepsFreedBlocks ? sizeof(BLOCK_HEADER) : 0;

struct FREE_LIST {
  BLOCK_HEADER* Head;
  UINTN Count;
};

struct HOST_POOL {
  UINTN Live;  // blocks given and not yet freed; blocks on the lists are not counted
  UINTN FailCountdown;
  BOOLEAN FailureDelivered;
  FREE_LIST Free[kClassCount];
  BOOLEAN DrainArmed;  // the thread's lists go back to the heap when it ends
};
// Each thread has a pool of its own, so threads that convert at once share no list and no
// count, and the fast paths stay without a lock. A block freed in another thread than the
// one that allocated it joins the freeing thread's lists. The initial-exec model keeps each
// access one instruction in the shared library too.
__attribute__((tls_model("initial-exec"))) thread_local HOST_POOL Pool;

// Gives the blocks on a thread's lists back to the heap when the thread ends: a thread key
// whose value is set when the thread first puts a block on a list, outside the fast paths.
// (The process's own end frees everything anyway.)
VOID DrainFreeLists(VOID*) {
  for (FREE_LIST& List : Pool.Free) {
    while (List.Head != NULL) {
      BLOCK_HEADER* Block = List.Head;
      List.Head = Block->Next;
      std::free(Block);
    }
    List.Count = 0;
  }
}

pthread_key_t MakeDrainKey() {
  pthread_key_t Key;
  // Without a key the lists of an ending thread stay allocated; nothing else changes.
  if (pthread_key_create(&Key, DrainFreeLists) != 0) return (pthread_key_t)-1;
  return Key;
}

VOID DrainAtThreadExit() {
  static const pthread_key_t Key = MakeDrainKey();
  if (Key != (pthread_key_t)-1) pthread_setspecific(Key, &Pool);
  Pool.DrainArmed = TRUE;
}

// Size is at most kLargestCached.
UINTN ClassOf(UINTN Size) { return 60 - (UINTN)__builtin_clzll(Larger(Size, 32) - 17); }
UINTN ClassCapacity(UINTN Class) { return ((UINTN)16 << Class) + 16; }

// Everything the fast path does not handle: the memory-type check, an armed failure, a
// large block, an empty list.
__attribute__((noinline)) EFI_STATUS EFIAPI AllocateFromHeap(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  if (PoolType != EfiBootServicesData) {
    std::fprintf(stderr, "host: AllocatePool of unexpected memory type %d\n", (int)PoolType);
    std::abort();
  }
  if (Pool.FailCountdown != 0 && --Pool.FailCountdown == 0) {
    Pool.FailureDelivered = TRUE;
    return EFI_OUT_OF_RESOURCES;
  }
  if (Size > MAX_UINTN - kHeaderSize) return EFI_OUT_OF_RESOURCES;
  UINTN Class = kKeepsFreedBlocks && Size <= kLargestCached ? ClassOf(Size) : kUncached;
  // A zero-byte request still yields a distinct buffer that FreePool accepts.
  UINTN Bytes = Class != kUncached ? ClassCapacity(Class) : Larger(Size, 1);
  UINT8* Memory = (UINT8*)std::malloc(kHeaderSize + Bytes);
  if (Memory == NULL) return EFI_OUT_OF_RESOURCES;
  if (kKeepsFreedBlocks) ((BLOCK_HEADER*)Memory)->Class = Class;
  ++Pool.Live;
  *Buffer = Memory + kHeaderSize;
  return EFI_SUCCESS;
}

// The first block a thread puts on a list: its lists are to be drained when it ends; then
// the free goes on as every later one does.
__attribute__((noinline)) EFI_STATUS EFIAPI ArmDrainAndFree(VOID* Buffer) {
  DrainAtThreadExit();
  return HostPoolFree(Buffer);
}

__attribute__((noinline)) EFI_STATUS EFIAPI ReturnToHeap(VOID* Buffer) {
  --Pool.Live;
  std::free((UINT8*)Buffer - kHeaderSize);
  return EFI_SUCCESS;
}

}  // namespace

// The fast paths make no call, so these EFIAPI functions save no xmm registers; every
// other case jumps to the out-of-line functions above.
EFI_STATUS EFIAPI HostPoolAllocate(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  if (!kKeepsFreedBlocks || PoolType != EfiBootServicesData || Pool.FailCountdown != 0 || Size > kLargestCached) {
    return AllocateFromHeap(PoolType, Size, Buffer);
  }
  FREE_LIST* List = &Pool.Free[ClassOf(Size)];
  BLOCK_HEADER* Block = List->Head;
  if (Block == NULL) return AllocateFromHeap(PoolType, Size, Buffer);
  List->Head = Block->Next;
  --List->Count;
  ++Pool.Live;
  *Buffer = Block + 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostPoolFree(VOID* Buffer) {
  if (Buffer == NULL) return EFI_INVALID_PARAMETER;
  if (!kKeepsFreedBlocks) return ReturnToHeap(Buffer);
  BLOCK_HEADER* Block = (BLOCK_HEADER*)Buffer - 1;
  if (Block->Class >= kClassCount) return ReturnToHeap(Buffer);
  FREE_LIST* List = &Pool.Free[Block->Class];
  if (List->Count == kListDepth) return ReturnToHeap(Buffer);
  if (!Pool.DrainArmed) return ArmDrainAndFree(Buffer);
  Block->Next = List->Head;
  List->Head = Block;
  ++List->Count;
  --Pool.Live;
  return EFI_SUCCESS;
}

VOID HostFailAllocation(UINTN Nth) {
  Pool.FailCountdown = Nth;
  Pool.FailureDelivered = FALSE;
}

BOOLEAN HostAllocationFailed() { return Pool.FailureDelivered; }

UINTN HostLiveAllocations() { return Pool.Live; }
