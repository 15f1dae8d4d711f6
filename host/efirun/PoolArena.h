// The image's pool: blocks cut from an arena of the image's own, mapped apart from efirun's
// heap, each between guard bytes; a freed block is filled with a pattern and held back in
// quarantine before its memory is handed out again. Guard bytes or a pattern found changed
// name the block, its size and its allocation site. What the pool may hold is bounded by
// what its blocks cost, guard bytes and rounding included, and by their count.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/efirun/SpareNodes.h"
#include "uefi/UefiBase.h"

#define POOL_GUARD_BYTES 16       // before and after every block
#define POOL_ALIGNMENT 16
#define POOL_MAX_BLOCK (64u << 20)
#define POOL_MAX_COST (256u << 20)  // live and quarantined blocks, with their guard bytes
#define POOL_MAX_BLOCKS (1u << 18)
#define POOL_QUARANTINE_BLOCKS 256
#define POOL_QUARANTINE_BYTES (1u << 20)

struct POOL_BUFFER {
  UINT8* Start;
  UINTN Size;    // as requested; a zero-byte buffer still has its own address
  UINTN Number;  // 1 for the first buffer of the run, so reports name it the same each run
  bool SiteKnown;
  UINT64 Site;   // the image offset of the AllocatePool call
};

struct POOL_ARENA {
  UINT8* Base = NULL;  // reserved once, POOL_MAX_COST bytes
  UINTN Used = 0;      // bytes cut from the arena so far
  std::map<const UINT8*, POOL_BUFFER> Live;
  SPARE_NODES<std::map<const UINT8*, POOL_BUFFER>> SpareLive;  // nodes of freed blocks
  std::deque<POOL_BUFFER> Quarantine;  // oldest first
  UINTN QuarantineBytes = 0;
  std::unordered_map<UINTN, std::vector<UINT8*>> Spare;  // block starts by span, for reuse
  UINTN Cost = 0;    // of live and quarantined blocks
  UINTN Given = 0;   // buffers given so far
  UINTN Frees = 0;   // buffers put in quarantine so far
  std::string Fault; // the first misuse found, "" while there is none
};

// FALSE when the arena cannot be reserved.
bool OpenPoolArena(POOL_ARENA* Arena);
VOID ClosePoolArena(POOL_ARENA* Arena);

// A new buffer of Size bytes allocated at Site; NULL when the bounds leave no room (the
// caller returns EFI_OUT_OF_RESOURCES) or when taking a block out of quarantine found
// misuse (Fault then says what).
UINT8* PoolArenaAllocate(POOL_ARENA* Arena, UINTN Size, bool SiteKnown, UINT64 Site);

enum POOL_FREE { POOL_FREED, POOL_NOT_GIVEN, POOL_FREED_TWICE, POOL_DAMAGED };
// Frees the buffer at Start, checking its guard bytes. POOL_FREED_TWICE and POOL_DAMAGED
// leave the reason in Fault, and so does a block leaving quarantine that was written to.
POOL_FREE PoolArenaFree(POOL_ARENA* Arena, const VOID* Start);

// Checks the guard bytes of every live block and the pattern of every quarantined one;
// FALSE with the reason in Fault at the first that changed.
bool PoolArenaCheck(POOL_ARENA* Arena);

// The same for the live blocks and only the Recent blocks put in quarantine last: a caller
// that makes many short calls checks what each call freed, and leaves the older ones to
// the check as they leave quarantine.
bool PoolArenaCheckRecent(POOL_ARENA* Arena, UINTN Recent);

// The live buffer that holds Address, or NULL.
const POOL_BUFFER* PoolArenaBufferAt(const POOL_ARENA& Arena, const VOID* Address);
