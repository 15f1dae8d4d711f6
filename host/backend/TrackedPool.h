// A pool that keeps a record of every block it gives, for a library each of whose calls
// must leave behind nothing but its result. Misuse is recorded, never acted on: a block
// freed twice or a pointer the pool never gave is refused. The blocks come from an arena of
// the pool's own, apart from the heap, between guard bytes (PoolArena): a block written
// before its start or past its end is recorded as it is freed.
#pragma once
#include <string>

#include "host/efirun/PoolArena.h"
#include "uefi/UefiSystemTable.h"

// The last frees, kept without allocating (so a call that balances its blocks also
// balances the heap): a pointer that is not live but is among them was freed before.
#define TRACKED_FREES 1024

// The arena keeps the record of each live block; its Tag is the call that allocated it, 0
// outside calls.
struct TRACKED_POOL {
  VOID* Freed[TRACKED_FREES];
  UINTN FreeCount;  // frees so far; Freed holds the last TRACKED_FREES of them
  UINT64 Calls;                     // calls begun so far
  const char* CallName;             // the call in progress, NULL between calls
  UINTN CallBlocks;                 // blocks the call in progress allocated and has not freed
  UINTN FailCountdown;
  bool FailureDelivered;
  std::string Fault;  // the first misuse, "" while there is none
  POOL_ARENA Arena;   // reserved at the first allocation
};

// Site is the image offset of the AllocatePool call, when SiteKnown.
EFI_STATUS PoolAllocate(TRACKED_POOL* Pool, EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer, bool SiteKnown = false,
                        UINT64 Site = 0);
// Who names the freeing side in a fault: the call in progress, or the caller's name.
EFI_STATUS PoolFree(TRACKED_POOL* Pool, VOID* Buffer, const char* Who);

// A library call starts; blocks allocated until PoolEndCall belong to it.
VOID PoolBeginCall(TRACKED_POOL* Pool, const char* Name);
// The call returned Result (NULL allowed): Result passes to the caller, and any other block
// the call allocated and did not free is a leak; so is a result the pool never gave.
VOID PoolEndCall(TRACKED_POOL* Pool, const VOID* Result);

// The live block that starts at Start, or NULL.
inline const POOL_BUFFER* PoolBlockAt(const TRACKED_POOL* Pool, const VOID* Start) {
  return PoolArenaBufferStartingAt(Pool->Arena, Start);
}
// The blocks allocated and not yet freed.
UINTN PoolLiveBlocks(const TRACKED_POOL* Pool);
// TRUE when Start is among the last TRACKED_FREES blocks freed.
bool PoolFreedBefore(const TRACKED_POOL* Pool, const VOID* Start);

// Records the first damage to any block of the arena, live or in quarantine.
VOID PoolCheckAll(TRACKED_POOL* Pool);

// Frees every live block and the arena, for a pool that is given up with the image that
// used it.
VOID PoolReleaseAll(TRACKED_POOL* Pool);

// The Nth allocation from now fails once (1 = the next one); 0 turns it off.
VOID PoolFailAllocation(TRACKED_POOL* Pool, UINTN Nth);
