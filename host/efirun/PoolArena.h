// The image's pool: blocks cut from an arena of the image's own, mapped apart from efirun's
// heap, each between guard bytes; a freed block is filled with a pattern and held back in
// quarantine before its memory is handed out again. Guard bytes or a pattern found changed
// name the block, its size and its allocation site. What the pool may hold is bounded by
// what its blocks cost, guard bytes and rounding included, and by their count.
//
// The records of the blocks lie apart from the arena too, in a table of slots, and an
// index with an entry per 16 bytes of the arena names the slot of the block whose span
// holds them: finding the block of an address, freeing it and allocating cost a few loads
// and stores, with no search and no heap allocation.
#pragma once
#include <string>
#include <unordered_map>

#include "uefi/UefiBase.h"

#define POOL_GUARD_BYTES 16       // before and after every block
#define POOL_ALIGNMENT 16
#define POOL_MAX_BLOCK (64u << 20)
#define POOL_MAX_COST (256u << 20)  // live and quarantined blocks, with their guard bytes
#define POOL_MAX_BLOCKS (1u << 18)
#define POOL_QUARANTINE_BLOCKS 256
#define POOL_QUARANTINE_BYTES (1u << 20)
// Released spans up to this many 16-byte granules are kept by size in a table; longer
// ones by size in a map.
#define POOL_SMALL_SPANS 1024
// The quarantine's ring holds its blocks and the one being added before the oldest leaves.
#define POOL_QUARANTINE_RING 512
static_assert(POOL_QUARANTINE_RING > POOL_QUARANTINE_BLOCKS + 1, "the ring holds the quarantine");

struct POOL_BUFFER {
  UINT8* Start;
  UINTN Size;    // as requested; a zero-byte buffer still has its own address
  UINTN Number;  // 1 for the first buffer of the run, so reports name it the same each run
  bool SiteKnown;
  UINT64 Site;   // the image offset of the AllocatePool call
  UINT64 Tag;    // the arena's user's: the tracked pool's call that allocated it
};

enum POOL_SLOT_STATE : UINT8 { POOL_SLOT_FREE, POOL_SLOT_LIVE, POOL_SLOT_QUARANTINED };

// Slot 0 is none: an index entry of 0 names no block.
struct POOL_SLOT {
  POOL_BUFFER Buffer;  // first: a pointer to it is one to its slot
  UINT32 Previous;  // the live blocks' list, in no particular order
  UINT32 Next;      // of a live block, the next live one; of a free slot, the next free one
  POOL_SLOT_STATE State;
};
static_assert(__builtin_offsetof(POOL_SLOT, Buffer) == 0, "a buffer's record starts its slot");

struct POOL_ARENA {
  UINT8* Base = NULL;      // reserved once, POOL_MAX_COST bytes
  UINTN Used = 0;          // bytes cut from the arena so far
  POOL_SLOT* Slots = NULL; // POOL_MAX_BLOCKS + 1 of them, mapped with the arena
  UINT32* Index = NULL;    // an entry per granule of the arena
  UINT32 SlotsUsed = 0;    // slots handed out at least once, slot 0 aside
  UINT32 FreeSlot = 0;     // the first of the freed slots
  UINT32 LiveFirst = 0;
  UINTN LiveCount = 0;
  UINT32 Quarantine[POOL_QUARANTINE_RING] = {};  // slots, oldest first from QuarantineOldest
  UINTN QuarantineOldest = 0;
  UINTN QuarantineCount = 0;
  UINTN QuarantineBytes = 0;
  // Released spans by their size in granules, last released first: the first granule of a
  // span, plus one; each span's index entry there chains to the next of its size.
  UINT32 SmallSpare[POOL_SMALL_SPANS] = {};
  std::unordered_map<UINTN, UINT32> LargeSpare;
  UINTN Cost = 0;    // of live and quarantined blocks
  UINTN Given = 0;   // buffers given so far
  UINTN Frees = 0;   // buffers put in quarantine so far
  std::string Fault; // the first misuse found, "" while there is none
};

// FALSE when the arena cannot be reserved.
bool OpenPoolArena(POOL_ARENA* Arena);
VOID ClosePoolArena(POOL_ARENA* Arena);

// A new buffer of Size bytes allocated at Site, marked with Tag; NULL when the bounds leave
// no room (the caller returns EFI_OUT_OF_RESOURCES).
UINT8* PoolArenaAllocate(POOL_ARENA* Arena, UINTN Size, bool SiteKnown, UINT64 Site, UINT64 Tag = 0);

enum POOL_FREE { POOL_FREED, POOL_NOT_GIVEN, POOL_FREED_TWICE, POOL_DAMAGED };
// Frees the buffer at Start, checking its guard bytes. POOL_FREED_TWICE and POOL_DAMAGED
// leave the reason in Fault, and so does a block leaving quarantine that was written to.
POOL_FREE PoolArenaFree(POOL_ARENA* Arena, const VOID* Start);

// The same for a live buffer already found (PoolArenaBufferStartingAt), which it does not
// look for again.
POOL_FREE PoolArenaFreeBuffer(POOL_ARENA* Arena, const POOL_BUFFER* Live);

// Checks the guard bytes of every live block and the pattern of every quarantined one;
// FALSE with the reason in Fault at the first that changed, live blocks by address first.
bool PoolArenaCheck(POOL_ARENA* Arena);

// The same for the live blocks and only the Recent blocks put in quarantine last: a caller
// that makes many short calls checks what each call freed, and leaves the older ones to
// the check as they leave quarantine.
bool PoolArenaCheckRecent(POOL_ARENA* Arena, UINTN Recent);

// The live buffer that holds Address, or NULL.
const POOL_BUFFER* PoolArenaBufferAt(const POOL_ARENA& Arena, const VOID* Address);
// A released span's first index entry chains to the next released span of its size; this
// bit marks it, so that it names no slot.
#define POOL_SPARE_ENTRY (1u << 31)

// The live buffer that starts at Start, or NULL. Every free and every check of a result
// asks, so it is inline: slot 0, which an entry of 0 names, is never live.
inline const POOL_BUFFER* PoolArenaBufferStartingAt(const POOL_ARENA& Arena, const VOID* Start) {
  const UINT8* Byte = (const UINT8*)Start;
  if (Arena.Base == NULL || Byte < Arena.Base || (UINTN)(Byte - Arena.Base) >= Arena.Used) return NULL;
  UINT32 Entry = Arena.Index[(UINTN)(Byte - Arena.Base) / POOL_ALIGNMENT];
  if ((Entry & POOL_SPARE_ENTRY) != 0) return NULL;
  const POOL_SLOT& Slot = Arena.Slots[Entry];
  return Slot.State == POOL_SLOT_LIVE && Slot.Buffer.Start == Byte ? &Slot.Buffer : NULL;
}

// Calls Visit(Buffer) for each live buffer, in no particular order.
template <typename VISIT>
VOID ForEachLiveBuffer(const POOL_ARENA& Arena, VISIT Visit) {
  for (UINT32 Slot = Arena.LiveFirst; Slot != 0; Slot = Arena.Slots[Slot].Next) Visit(Arena.Slots[Slot].Buffer);
}
