#include "host/efirun/PoolArena.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr UINT8 kGuardByte = 0xFD;
constexpr UINT8 kFreedByte = 0xDD;

UINTN Rounded(UINTN Size) { return (Size + POOL_ALIGNMENT - 1) & ~(UINTN)(POOL_ALIGNMENT - 1); }
// What a block costs: its guard bytes, its bytes rounded up to the alignment.
UINTN SpanOf(UINTN Size) { return POOL_GUARD_BYTES + Rounded(Size) + POOL_GUARD_BYTES; }

// Eight bytes a test, then the rest one by one: every call into the image ends with this
// check of its blocks' guard bytes and of the pattern of each block it freed.
bool AllAre(const UINT8* Bytes, UINTN Count, UINT8 Value) {
  const UINT64 Pattern = 0x0101010101010101ull * Value;
  UINTN Index = 0;
  for (; Index + sizeof Pattern <= Count; Index += sizeof Pattern) {
    UINT64 Word;
    std::memcpy(&Word, Bytes + Index, sizeof Word);
    if (Word != Pattern) return false;
  }
  for (; Index < Count; ++Index) {
    if (Bytes[Index] != Value) return false;
  }
  return true;
}

VOID Report(POOL_ARENA* Arena, const POOL_BUFFER& Buffer, const char* What) {
  if (!Arena->Fault.empty()) return;
  char Site[64] = "at an image offset that is not known";
  if (Buffer.SiteKnown) std::snprintf(Site, sizeof Site, "at image offset 0x%llX", (unsigned long long)Buffer.Site);
  char Text[256];
  std::snprintf(Text, sizeof Text, "pool buffer %zu (%zu bytes, allocated %s) %s", (size_t)Buffer.Number,
                (size_t)Buffer.Size, Site, What);
  Arena->Fault = Text;
}

// The guard bytes either side of Buffer; FALSE, reported, when either changed.
bool GuardsHold(POOL_ARENA* Arena, const POOL_BUFFER& Buffer) {
  if (!AllAre(Buffer.Start - POOL_GUARD_BYTES, POOL_GUARD_BYTES, kGuardByte)) {
    Report(Arena, Buffer, "was written before its start");
    return false;
  }
  UINTN After = Rounded(Buffer.Size) - Buffer.Size + POOL_GUARD_BYTES;
  if (!AllAre(Buffer.Start + Buffer.Size, After, kGuardByte)) {
    Report(Arena, Buffer, "was written past its end");
    return false;
  }
  return true;
}

bool QuarantinedHolds(POOL_ARENA* Arena, const POOL_BUFFER& Buffer) {
  if (!AllAre(Buffer.Start, Buffer.Size, kFreedByte)) {
    Report(Arena, Buffer, "was written after FreePool");
    return false;
  }
  return GuardsHold(Arena, Buffer);
}

// Releases the oldest quarantined blocks while the quarantine is over its bounds; FALSE
// when one of them was written to after it was freed.
bool Release(POOL_ARENA* Arena) {
  while (Arena->Quarantine.size() > POOL_QUARANTINE_BLOCKS || Arena->QuarantineBytes > POOL_QUARANTINE_BYTES) {
    POOL_BUFFER Oldest = Arena->Quarantine.front();
    if (!QuarantinedHolds(Arena, Oldest)) return false;
    Arena->Quarantine.pop_front();
    UINTN Span = SpanOf(Oldest.Size);
    Arena->QuarantineBytes -= Oldest.Size;
    Arena->Cost -= Span;
    Arena->Spare[Span].push_back(Oldest.Start - POOL_GUARD_BYTES);
  }
  return true;
}

}  // namespace

// Inaccessible memory on either side of the arena, so that a write run off its first or
// last block meets no mapping of efirun's, wherever the kernel put the arena.
constexpr UINTN kArenaFence = 1u << 20;

bool OpenPoolArena(POOL_ARENA* Arena) {
  *Arena = POOL_ARENA{};
  const UINTN Mapping = POOL_MAX_COST + 2 * kArenaFence;
  VOID* Memory = mmap(NULL, Mapping, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Memory == MAP_FAILED) return false;
  UINT8* Base = (UINT8*)Memory + kArenaFence;
  if (mprotect(Base, POOL_MAX_COST, PROT_READ | PROT_WRITE) != 0) {
    munmap(Memory, Mapping);
    return false;
  }
  Arena->Base = Base;
  return true;
}

VOID ClosePoolArena(POOL_ARENA* Arena) {
  if (Arena->Base != NULL) munmap(Arena->Base - kArenaFence, POOL_MAX_COST + 2 * kArenaFence);
  *Arena = POOL_ARENA{};
}

UINT8* PoolArenaAllocate(POOL_ARENA* Arena, UINTN Size, bool SiteKnown, UINT64 Site) {
  if (Arena->Base == NULL || Size > POOL_MAX_BLOCK) return NULL;
  UINTN Span = SpanOf(Size);
  if (Span > POOL_MAX_COST - Arena->Cost || Arena->Live.size() + Arena->Quarantine.size() >= POOL_MAX_BLOCKS) {
    return NULL;
  }
  UINT8* Block = NULL;
  auto Spare = Arena->Spare.find(Span);
  if (Spare != Arena->Spare.end() && !Spare->second.empty()) {
    Block = Spare->second.back();
    Spare->second.pop_back();
  } else if (Span <= POOL_MAX_COST - Arena->Used) {
    Block = Arena->Base + Arena->Used;
    Arena->Used += Span;
  } else {
    return NULL;  // the arena is cut up into spans of other sizes
  }
  UINT8* Start = Block + POOL_GUARD_BYTES;
  std::memset(Block, kGuardByte, POOL_GUARD_BYTES);
  std::memset(Start + Size, kGuardByte, Span - POOL_GUARD_BYTES - Size);
  InsertWithSpare(&Arena->Live, &Arena->SpareLive, (const UINT8*)Start,
                  POOL_BUFFER{Start, Size, ++Arena->Given, SiteKnown, Site});
  Arena->Cost += Span;
  return Start;
}

POOL_FREE PoolArenaFree(POOL_ARENA* Arena, const VOID* Start) {
  auto Found = Arena->Live.find((const UINT8*)Start);
  if (Found == Arena->Live.end()) {
    for (const POOL_BUFFER& Freed : Arena->Quarantine) {
      if (Freed.Start != Start) continue;
      Report(Arena, Freed, "was freed a second time");
      return POOL_FREED_TWICE;
    }
    return POOL_NOT_GIVEN;
  }
  POOL_BUFFER Buffer = Found->second;
  EraseToSpare(&Arena->Live, &Arena->SpareLive, Found);
  // A damaged block is never handed out again.
  if (!GuardsHold(Arena, Buffer)) return POOL_DAMAGED;
  std::memset(Buffer.Start, kFreedByte, Buffer.Size);
  Arena->Quarantine.push_back(Buffer);
  ++Arena->Frees;
  Arena->QuarantineBytes += Buffer.Size;
  return Release(Arena) ? POOL_FREED : POOL_DAMAGED;
}

bool PoolArenaCheck(POOL_ARENA* Arena) {
  for (const auto& Entry : Arena->Live) {
    if (!GuardsHold(Arena, Entry.second)) return false;
  }
  for (const POOL_BUFFER& Freed : Arena->Quarantine) {
    if (!QuarantinedHolds(Arena, Freed)) return false;
  }
  return true;
}

bool PoolArenaCheckRecent(POOL_ARENA* Arena, UINTN Recent) {
  for (const auto& Entry : Arena->Live) {
    if (!GuardsHold(Arena, Entry.second)) return false;
  }
  UINTN Count = Arena->Quarantine.size();
  for (UINTN Index = Count - (Recent < Count ? Recent : Count); Index < Count; ++Index) {
    if (!QuarantinedHolds(Arena, Arena->Quarantine[Index])) return false;
  }
  return true;
}

const POOL_BUFFER* PoolArenaBufferAt(const POOL_ARENA& Arena, const VOID* Address) {
  auto After = Arena.Live.upper_bound((const UINT8*)Address);
  if (After == Arena.Live.begin()) return NULL;
  const POOL_BUFFER& Buffer = std::prev(After)->second;
  const UINT8* Byte = (const UINT8*)Address;
  // A zero-byte buffer is still named by its start.
  if (Byte != Buffer.Start && (UINTN)(Byte - Buffer.Start) >= Buffer.Size) return NULL;
  return &Buffer;
}
