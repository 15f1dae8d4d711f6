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

const TRACKED_BLOCK* PoolBlockAt(const TRACKED_POOL* Pool, const VOID* Start) {
  auto Block = Pool->Live.find((VOID*)Start);
  return Block == Pool->Live.end() ? NULL : &Block->second;
}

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
  VOID* Memory = PoolArenaAllocate(&Pool->Arena, Size, SiteKnown, Site);
  if (Memory == NULL) {
    if (!Pool->Arena.Fault.empty()) Report(Pool, Pool->Arena.Fault);
    return EFI_OUT_OF_RESOURCES;
  }
  InsertWithSpare(&Pool->Live, &Pool->SpareLive, Memory,
                  TRACKED_BLOCK{Size, Pool->CallName != NULL ? Pool->Calls : 0, false});
  *Buffer = Memory;
  return EFI_SUCCESS;
}

EFI_STATUS PoolFree(TRACKED_POOL* Pool, VOID* Buffer, const char* Who) {
  auto Block = Pool->Live.find(Buffer);
  if (Block == Pool->Live.end()) {
    bool Twice = Buffer != NULL && PoolFreedBefore(Pool, Buffer);
    Report(Pool, std::string(Who) + (Twice ? " freed a block a second time" : " freed a pointer the pool never gave"));
    return EFI_INVALID_PARAMETER;
  }
  EraseToSpare(&Pool->Live, &Pool->SpareLive, Block);
  Pool->Freed[Pool->FreeCount++ % TRACKED_FREES] = Buffer;
  if (PoolArenaFree(&Pool->Arena, Buffer) != POOL_FREED) Report(Pool, Pool->Arena.Fault);
  return EFI_SUCCESS;
}

VOID PoolBeginCall(TRACKED_POOL* Pool, const char* Name) {
  ++Pool->Calls;
  Pool->CallName = Name;
}

VOID PoolEndCall(TRACKED_POOL* Pool, const VOID* Result) {
  const char* Name = Pool->CallName;
  Pool->CallName = NULL;
  if (Result != NULL) {
    auto Block = Pool->Live.find((VOID*)Result);
    if (Block == Pool->Live.end() || Block->second.Call != Pool->Calls) {
      Report(Pool, std::string(Name) + " returned a pointer that is not a block it allocated");
    } else {
      Block->second.Returned = true;
    }
  }
  UINTN Blocks = 0;
  UINTN Bytes = 0;
  for (const auto& Entry : Pool->Live) {
    if (Entry.second.Call != Pool->Calls || Entry.second.Returned) continue;
    ++Blocks;
    Bytes += Entry.second.Size;
  }
  if (Blocks != 0) {
    Report(Pool, std::string(Name) + " leaked " + std::to_string(Blocks) + (Blocks == 1 ? " block" : " blocks") +
                     " of " + std::to_string(Bytes) + " bytes");
  }
}

VOID PoolCheckAll(TRACKED_POOL* Pool) {
  if (!PoolArenaCheck(&Pool->Arena)) Report(Pool, Pool->Arena.Fault);
}

VOID PoolReleaseAll(TRACKED_POOL* Pool) {
  Pool->Live.clear();
  ClosePoolArena(&Pool->Arena);
}

VOID PoolFailAllocation(TRACKED_POOL* Pool, UINTN Nth) {
  Pool->FailCountdown = Nth;
  Pool->FailureDelivered = false;
}
