#include "host/backend/TrackedPool.h"


namespace {

VOID Report(TRACKED_POOL* Pool, const std::string& Fault) {
  if (Pool->Fault.empty()) Pool->Fault = "image pool: " + Fault;
}

}  // namespace

// A second free of a block freed longer ago is reported as a pointer the pool never gave,
// still a fault.
bool PoolFreedBefore(const TRACKED_POOL* Pool, const VOID* Buffer) {
  UINTN Kept = Pool->FreeCount < TRACKED_FREES ? Pool->FreeCount : TRACKED_FREES;
  for (UINTN Index = 0; Index < Kept; ++Index) {
    if (Pool->Freed[Index] == Buffer) return true;
  }
  return false;
}

UINTN PoolLiveBlocks(const TRACKED_POOL* Pool) { return Pool->Arena.LiveCount; }

EFI_STATUS PoolAllocate(TRACKED_POOL* Pool, EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer, bool SiteKnown,
                        UINT64 Site) {
  if (Buffer == NULL) return EFI_INVALID_PARAMETER;
  if (Type != EfiBootServicesData) {
    Report(Pool, std::string(Pool->CallName != NULL ? Pool->CallName : "the image") +
                     " allocated memory of type " + std::to_string((UINT32)Type));
    return EFI_INVALID_PARAMETER;
  }
  if (Pool->FailCountdown != 0 && --Pool->FailCountdown == 0) {
    Pool->FailureDelivered = true;
    return EFI_OUT_OF_RESOURCES;
  }
  if (Pool->Arena.Base == NULL && !OpenPoolArena(&Pool->Arena)) return EFI_OUT_OF_RESOURCES;
  // A zero-byte request still yields a distinct block that FreePool accepts.
  bool InCall = Pool->CallName != NULL;
  VOID* Memory = PoolArenaAllocate(&Pool->Arena, Size, SiteKnown, Site, InCall ? Pool->Calls : 0);
  if (Memory == NULL) {
    if (!Pool->Arena.Fault.empty()) Report(Pool, Pool->Arena.Fault);
    return EFI_OUT_OF_RESOURCES;
  }
  if (InCall) ++Pool->CallBlocks;
  *Buffer = Memory;
  return EFI_SUCCESS;
}

EFI_STATUS PoolFree(TRACKED_POOL* Pool, VOID* Buffer, const char* Who) {
  const POOL_BUFFER* Block = PoolBlockAt(Pool, Buffer);
  if (Block == NULL) {
    bool Twice = Buffer != NULL && PoolFreedBefore(Pool, Buffer);
    Report(Pool, std::string(Who) + (Twice ? " freed a block a second time" : " freed a pointer the pool never gave"));
    return EFI_INVALID_PARAMETER;
  }
  if (Pool->CallName != NULL && Block->Tag == Pool->Calls) --Pool->CallBlocks;
  Pool->Freed[Pool->FreeCount++ % TRACKED_FREES] = Buffer;
  if (PoolArenaFreeBuffer(&Pool->Arena, Block) != POOL_FREED) Report(Pool, Pool->Arena.Fault);
  return EFI_SUCCESS;
}

VOID PoolBeginCall(TRACKED_POOL* Pool, const char* Name) {
  ++Pool->Calls;
  Pool->CallName = Name;
  Pool->CallBlocks = 0;
}

// The call's blocks are counted as they come and go, so a call that leaves only its result
// costs no walk over the live blocks; a leak is measured by one.
VOID PoolEndCall(TRACKED_POOL* Pool, const VOID* Result) {
  const char* Name = Pool->CallName;
  Pool->CallName = NULL;
  UINTN Left = Pool->CallBlocks;
  if (Result != NULL) {
    const POOL_BUFFER* Block = PoolBlockAt(Pool, Result);
    if (Block == NULL || Block->Tag != Pool->Calls) {
      Report(Pool, std::string(Name) + " returned a pointer that is not a block it allocated");
    } else {
      --Left;
    }
  }
  if (Left == 0) return;
  UINTN Blocks = 0;
  UINTN Bytes = 0;
  ForEachLiveBuffer(Pool->Arena, [&](const POOL_BUFFER& Buffer) {
    if (Buffer.Tag != Pool->Calls || Buffer.Start == Result) return;
    ++Blocks;
    Bytes += Buffer.Size;
  });
  Report(Pool, std::string(Name) + " leaked " + std::to_string(Blocks) + (Blocks == 1 ? " block" : " blocks") +
                   " of " + std::to_string(Bytes) + " bytes");
}

VOID PoolCheckAll(TRACKED_POOL* Pool) {
  if (!PoolArenaCheck(&Pool->Arena)) Report(Pool, Pool->Arena.Fault);
}

VOID PoolReleaseAll(TRACKED_POOL* Pool) { ClosePoolArena(&Pool->Arena); }

VOID PoolFailAllocation(TRACKED_POOL* Pool, UINTN Nth) {
  Pool->FailCountdown = Nth;
  Pool->FailureDelivered = false;
}
