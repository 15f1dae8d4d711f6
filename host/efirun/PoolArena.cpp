#include "host/efirun/PoolArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr UINT8 kGuardByte = 0xFD;
constexpr UINT8 kFreedByte = 0xDD;
constexpr UINTN kGranule = POOL_ALIGNMENT;
constexpr UINTN kGranules = POOL_MAX_COST / kGranule;
constexpr UINTN kSlotBytes = (POOL_MAX_BLOCKS + 1) * sizeof(POOL_SLOT);
constexpr UINTN kIndexBytes = kGranules * sizeof(UINT32);
static_assert(POOL_MAX_BLOCKS < (1u << 31) && kGranules < (1u << 31), "slot and granule numbers fit an entry");

UINTN Rounded(UINTN Size) { return (Size + POOL_ALIGNMENT - 1) & ~(UINTN)(POOL_ALIGNMENT - 1); }
// What a block costs: its guard bytes, its bytes rounded up to the alignment.
UINTN SpanOf(UINTN Size) { return POOL_GUARD_BYTES + Rounded(Size) + POOL_GUARD_BYTES; }

constexpr UINT64 kGuardWord = 0x0101010101010101ull * kGuardByte;
constexpr UINT64 kFreedWord = 0x0101010101010101ull * kFreedByte;

UINT64 WordAt(const UINT8* Bytes) {
  UINT64 Word;
  std::memcpy(&Word, Bytes, sizeof Word);
  return Word;
}

VOID PutWord(UINT8* Bytes, UINT64 Word) { std::memcpy(Bytes, &Word, sizeof Word); }

// Every call into the image ends with this check of its blocks' guard bytes and of the
// pattern of each block it freed: eight bytes a test, four tests a step, and a last word
// that overlaps the one before it rather than a byte loop.
bool AllAre(const UINT8* Bytes, UINTN Count, UINT64 Pattern) {
  if (Count < sizeof Pattern) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      if (Bytes[Index] != (UINT8)Pattern) return false;
    }
    return true;
  }
  UINTN Index = 0;
  for (; Index + 4 * sizeof Pattern <= Count; Index += 4 * sizeof Pattern) {
    UINT64 Changed = (WordAt(Bytes + Index) ^ Pattern) | (WordAt(Bytes + Index + 8) ^ Pattern) |
                     (WordAt(Bytes + Index + 16) ^ Pattern) | (WordAt(Bytes + Index + 24) ^ Pattern);
    if (Changed != 0) return false;
  }
  UINT64 Changed = WordAt(Bytes + Count - sizeof Pattern) ^ Pattern;
  for (; Index + sizeof Pattern <= Count; Index += sizeof Pattern) Changed |= WordAt(Bytes + Index) ^ Pattern;
  return Changed == 0;
}

// The guard after a block runs from its end through the rounding to the end of its span,
// 16 to 31 bytes: two 16-byte runs, the second overlapping the first, cover it.
UINT8* SpanEnd(const POOL_BUFFER& Buffer) { return Buffer.Start + Rounded(Buffer.Size) + POOL_GUARD_BYTES; }

VOID Report(POOL_ARENA* Arena, const POOL_BUFFER& Buffer, const char* What) {
  if (!Arena->Fault.empty()) return;
  char Site[64] = "at an image offset that is not known";
  if (Buffer.SiteKnown) std::snprintf(Site, sizeof Site, "at image offset 0x%llX", (unsigned long long)Buffer.Site);
  char Text[256];
  std::snprintf(Text, sizeof Text, "pool buffer %zu (%zu bytes, allocated %s) %s", (size_t)Buffer.Number,
                (size_t)Buffer.Size, Site, What);
  Arena->Fault = Text;
}

// What changed about a block, NULL when nothing did.
const char* GuardsChanged(const POOL_BUFFER& Buffer) {
  const UINT8* Before = Buffer.Start - POOL_GUARD_BYTES;
  if (((WordAt(Before) ^ kGuardWord) | (WordAt(Before + 8) ^ kGuardWord)) != 0) return "was written before its start";
  const UINT8* After = Buffer.Start + Buffer.Size;
  const UINT8* Last = SpanEnd(Buffer) - 16;
  UINT64 Changed = (WordAt(After) ^ kGuardWord) | (WordAt(After + 8) ^ kGuardWord) | (WordAt(Last) ^ kGuardWord) |
                   (WordAt(Last + 8) ^ kGuardWord);
  return Changed != 0 ? "was written past its end" : NULL;
}

const char* QuarantinedChanged(const POOL_BUFFER& Buffer) {
  if (!AllAre(Buffer.Start, Buffer.Size, kFreedWord)) return "was written after FreePool";
  return GuardsChanged(Buffer);
}

// The guard bytes either side of Buffer; FALSE, reported, when either changed.
bool GuardsHold(POOL_ARENA* Arena, const POOL_BUFFER& Buffer) {
  const char* Changed = GuardsChanged(Buffer);
  if (Changed != NULL) Report(Arena, Buffer, Changed);
  return Changed == NULL;
}

bool QuarantinedHolds(POOL_ARENA* Arena, const POOL_BUFFER& Buffer) {
  const char* Changed = QuarantinedChanged(Buffer);
  if (Changed != NULL) Report(Arena, Buffer, Changed);
  return Changed == NULL;
}

UINT32 GranuleOf(const POOL_ARENA& Arena, const UINT8* Address) {
  return (UINT32)((UINTN)(Address - Arena.Base) / kGranule);
}

constexpr UINT32 kSpareEntry = POOL_SPARE_ENTRY;

// The slot whose block's span holds Address, or 0; the slot is only a candidate, which the
// caller checks against its block.
UINT32 SlotAt(const POOL_ARENA& Arena, const VOID* Address) {
  const UINT8* Byte = (const UINT8*)Address;
  if (Arena.Base == NULL || Byte < Arena.Base || (UINTN)(Byte - Arena.Base) >= Arena.Used) return 0;
  UINT32 Entry = Arena.Index[GranuleOf(Arena, Byte)];
  return (Entry & kSpareEntry) != 0 ? 0 : Entry;
}

// The slot of the block in State that starts at Start, or 0.
UINT32 SlotStartingAt(const POOL_ARENA& Arena, const VOID* Start, POOL_SLOT_STATE State) {
  UINT32 Slot = SlotAt(Arena, Start);
  if (Slot == 0 || Arena.Slots[Slot].State != State || Arena.Slots[Slot].Buffer.Start != Start) return 0;
  return Slot;
}

UINT32* SpareHead(POOL_ARENA* Arena, UINTN Granules) {
  if (Granules < POOL_SMALL_SPANS) return &Arena->SmallSpare[Granules];
  return &Arena->LargeSpare[Granules];
}

// A released span of Span bytes to cut the next block from, NULL when there is none.
UINT8* TakeSpare(POOL_ARENA* Arena, UINTN Span) {
  UINTN Granules = Span / kGranule;
  UINT32* Head;
  if (Granules < POOL_SMALL_SPANS) {
    Head = &Arena->SmallSpare[Granules];
  } else {
    auto Found = Arena->LargeSpare.find(Granules);
    if (Found == Arena->LargeSpare.end()) return NULL;
    Head = &Found->second;
  }
  if (*Head == 0) return NULL;
  UINT32 First = *Head - 1;
  *Head = Arena->Index[First] & ~kSpareEntry;
  return Arena->Base + (UINTN)First * kGranule;
}

VOID GiveSpare(POOL_ARENA* Arena, UINT8* Block, UINTN Span) {
  UINT32* Head = SpareHead(Arena, Span / kGranule);
  UINT32 First = GranuleOf(*Arena, Block);
  Arena->Index[First] = kSpareEntry | *Head;
  *Head = First + 1;
}

UINT32 TakeSlot(POOL_ARENA* Arena) {
  if (Arena->FreeSlot != 0) {
    UINT32 Slot = Arena->FreeSlot;
    Arena->FreeSlot = Arena->Slots[Slot].Next;
    return Slot;
  }
  return ++Arena->SlotsUsed;  // the count bound keeps it within the table
}

VOID GiveSlot(POOL_ARENA* Arena, UINT32 Slot) {
  Arena->Slots[Slot].State = POOL_SLOT_FREE;
  Arena->Slots[Slot].Next = Arena->FreeSlot;
  Arena->FreeSlot = Slot;
}

VOID Unlink(POOL_ARENA* Arena, UINT32 Slot) {
  POOL_SLOT& Record = Arena->Slots[Slot];
  if (Record.Previous != 0) {
    Arena->Slots[Record.Previous].Next = Record.Next;
  } else {
    Arena->LiveFirst = Record.Next;
  }
  if (Record.Next != 0) Arena->Slots[Record.Next].Previous = Record.Previous;
  --Arena->LiveCount;
}

UINT32 QuarantinedSlot(const POOL_ARENA& Arena, UINTN Position) {
  return Arena.Quarantine[(Arena.QuarantineOldest + Position) % POOL_QUARANTINE_RING];
}

// Releases the oldest quarantined blocks while the quarantine is over its bounds; FALSE
// when one of them was written to after it was freed.
bool Release(POOL_ARENA* Arena) {
  while (Arena->QuarantineCount > POOL_QUARANTINE_BLOCKS || Arena->QuarantineBytes > POOL_QUARANTINE_BYTES) {
    UINT32 Slot = QuarantinedSlot(*Arena, 0);
    const POOL_BUFFER& Oldest = Arena->Slots[Slot].Buffer;
    if (!QuarantinedHolds(Arena, Oldest)) return false;
    Arena->QuarantineOldest = (Arena->QuarantineOldest + 1) % POOL_QUARANTINE_RING;
    --Arena->QuarantineCount;
    UINTN Span = SpanOf(Oldest.Size);
    Arena->QuarantineBytes -= Oldest.Size;
    Arena->Cost -= Span;
    GiveSpare(Arena, Oldest.Start - POOL_GUARD_BYTES, Span);
    GiveSlot(Arena, Slot);
  }
  return true;
}

// The live buffers by address, as the checks report them: of several blocks found
// damaged, the first by address is named.
std::vector<const POOL_BUFFER*> LiveByAddress(const POOL_ARENA& Arena) {
  std::vector<const POOL_BUFFER*> Live;
  Live.reserve(Arena.LiveCount);
  ForEachLiveBuffer(Arena, [&Live](const POOL_BUFFER& Buffer) { Live.push_back(&Buffer); });
  std::sort(Live.begin(), Live.end(),
            [](const POOL_BUFFER* Left, const POOL_BUFFER* Right) { return Left->Start < Right->Start; });
  return Live;
}

// The live blocks and the last Recent quarantined ones, unchanged. The check passes over
// them once without reporting; only when something changed does it go over them again in
// the order the report follows.
bool CheckLiveAndRecent(POOL_ARENA* Arena, UINTN Recent) {
  UINTN Count = Arena->QuarantineCount;
  UINTN First = Count - (Recent < Count ? Recent : Count);
  bool Intact = true;
  for (UINT32 Slot = Arena->LiveFirst; Slot != 0 && Intact; Slot = Arena->Slots[Slot].Next) {
    Intact = GuardsChanged(Arena->Slots[Slot].Buffer) == NULL;
  }
  for (UINTN Position = First; Position < Count && Intact; ++Position) {
    Intact = QuarantinedChanged(Arena->Slots[QuarantinedSlot(*Arena, Position)].Buffer) == NULL;
  }
  if (Intact) return true;
  for (const POOL_BUFFER* Buffer : LiveByAddress(*Arena)) {
    if (!GuardsHold(Arena, *Buffer)) return false;
  }
  for (UINTN Position = First; Position < Count; ++Position) {
    if (!QuarantinedHolds(Arena, Arena->Slots[QuarantinedSlot(*Arena, Position)].Buffer)) return false;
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
  // The records, apart from the blocks: a write run off a block meets guard bytes or the
  // fence, never a record.
  VOID* Records = mmap(NULL, kSlotBytes + kIndexBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
  if (Records == MAP_FAILED || mprotect(Base, POOL_MAX_COST, PROT_READ | PROT_WRITE) != 0) {
    if (Records != MAP_FAILED) munmap(Records, kSlotBytes + kIndexBytes);
    munmap(Memory, Mapping);
    return false;
  }
  Arena->Base = Base;
  Arena->Slots = (POOL_SLOT*)Records;
  Arena->Index = (UINT32*)((UINT8*)Records + kSlotBytes);
  return true;
}

VOID ClosePoolArena(POOL_ARENA* Arena) {
  if (Arena->Base != NULL) munmap(Arena->Base - kArenaFence, POOL_MAX_COST + 2 * kArenaFence);
  if (Arena->Slots != NULL) munmap(Arena->Slots, kSlotBytes + kIndexBytes);
  *Arena = POOL_ARENA{};
}

UINT8* PoolArenaAllocate(POOL_ARENA* Arena, UINTN Size, bool SiteKnown, UINT64 Site, UINT64 Tag) {
  if (Arena->Base == NULL || Size > POOL_MAX_BLOCK) return NULL;
  UINTN Span = SpanOf(Size);
  if (Span > POOL_MAX_COST - Arena->Cost || Arena->LiveCount + Arena->QuarantineCount >= POOL_MAX_BLOCKS) {
    return NULL;
  }
  UINT8* Block = TakeSpare(Arena, Span);
  if (Block == NULL) {
    if (Span > POOL_MAX_COST - Arena->Used) return NULL;  // the arena is cut up into spans of other sizes
    Block = Arena->Base + Arena->Used;
    Arena->Used += Span;
  }
  UINT8* Start = Block + POOL_GUARD_BYTES;
  PutWord(Block, kGuardWord);
  PutWord(Block + 8, kGuardWord);
  UINT8* Last = Block + Span - 16;
  PutWord(Start + Size, kGuardWord);
  PutWord(Start + Size + 8, kGuardWord);
  PutWord(Last, kGuardWord);
  PutWord(Last + 8, kGuardWord);
  UINT32 Slot = TakeSlot(Arena);
  POOL_SLOT& Record = Arena->Slots[Slot];
  Record.Buffer = POOL_BUFFER{Start, Size, ++Arena->Given, SiteKnown, Site, Tag};
  Record.State = POOL_SLOT_LIVE;
  Record.Previous = 0;
  Record.Next = Arena->LiveFirst;
  if (Arena->LiveFirst != 0) Arena->Slots[Arena->LiveFirst].Previous = Slot;
  Arena->LiveFirst = Slot;
  ++Arena->LiveCount;
  std::fill_n(Arena->Index + GranuleOf(*Arena, Block), Span / kGranule, Slot);
  Arena->Cost += Span;
  return Start;
}

POOL_FREE PoolArenaFree(POOL_ARENA* Arena, const VOID* Start) {
  const POOL_BUFFER* Live = PoolArenaBufferStartingAt(*Arena, Start);
  if (Live != NULL) return PoolArenaFreeBuffer(Arena, Live);
  UINT32 Freed = SlotStartingAt(*Arena, Start, POOL_SLOT_QUARANTINED);
  if (Freed == 0) return POOL_NOT_GIVEN;
  Report(Arena, Arena->Slots[Freed].Buffer, "was freed a second time");
  return POOL_FREED_TWICE;
}

POOL_FREE PoolArenaFreeBuffer(POOL_ARENA* Arena, const POOL_BUFFER* Live) {
  // The record is the first member of its slot.
  UINT32 Slot = (UINT32)((const POOL_SLOT*)(const VOID*)Live - Arena->Slots);
  Unlink(Arena, Slot);
  const POOL_BUFFER& Buffer = Arena->Slots[Slot].Buffer;
  // A damaged block is never handed out again.
  if (!GuardsHold(Arena, Buffer)) {
    GiveSlot(Arena, Slot);
    return POOL_DAMAGED;
  }
  std::memset(Buffer.Start, kFreedByte, Buffer.Size);
  Arena->Slots[Slot].State = POOL_SLOT_QUARANTINED;
  Arena->Quarantine[(Arena->QuarantineOldest + Arena->QuarantineCount++) % POOL_QUARANTINE_RING] = Slot;
  ++Arena->Frees;
  Arena->QuarantineBytes += Buffer.Size;
  return Release(Arena) ? POOL_FREED : POOL_DAMAGED;
}

bool PoolArenaCheck(POOL_ARENA* Arena) { return CheckLiveAndRecent(Arena, Arena->QuarantineCount); }

bool PoolArenaCheckRecent(POOL_ARENA* Arena, UINTN Recent) { return CheckLiveAndRecent(Arena, Recent); }

const POOL_BUFFER* PoolArenaBufferAt(const POOL_ARENA& Arena, const VOID* Address) {
  UINT32 Slot = SlotAt(Arena, Address);
  if (Slot == 0 || Arena.Slots[Slot].State != POOL_SLOT_LIVE) return NULL;
  const POOL_BUFFER& Buffer = Arena.Slots[Slot].Buffer;
  const UINT8* Byte = (const UINT8*)Address;
  // A zero-byte buffer is still named by its start.
  if (Byte != Buffer.Start && (Byte < Buffer.Start || (UINTN)(Byte - Buffer.Start) >= Buffer.Size)) return NULL;
  return &Buffer;
}
