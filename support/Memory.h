// Raw memory and pool helpers, and the boot-services pointer they allocate through.
#pragma once
#include "support/Arithmetic.h"
#include "uefi/UefiSystemTable.h"

// The firmware's boot services, recorded once by the driver's entry point; the pool
// helpers below are the only code that calls through it.
extern EFI_BOOT_SERVICES* DriverBootServices;

// The zero fill has no byte loop, which the host compiler would make a call to the C
// library's memset.

// Constant-size moves keep word access well defined at any alignment; they compile to
// single loads and stores, so the image needs no C library behind them.
static inline UINT64 LoadWord(const UINT8* Source) {
  UINT64 Word;
  __builtin_memcpy(&Word, Source, sizeof(Word));
  return Word;
}

static inline VOID StoreWord(UINT8* Destination, UINT64 Word) { __builtin_memcpy(Destination, &Word, sizeof(Word)); }

static inline UINT32 LoadHalfWord(const UINT8* Source) {
  UINT32 Half;
  __builtin_memcpy(&Half, Source, sizeof(Half));
  return Half;
}

static inline VOID StoreHalfWord(UINT8* Destination, UINT32 Half) { __builtin_memcpy(Destination, &Half, sizeof(Half)); }

// Ranges that do not overlap: the last word (or half word) is copied from the end, over
// bytes the one before it may have copied already, so no byte loop is left for the rest.
// Inline: for the walkers' short copies a call costs more than the copy.
static inline VOID CopyDisjoint(VOID* Destination, const VOID* Source, UINTN Length) {
  UINT8* To = (UINT8*)Destination;
  const UINT8* From = (const UINT8*)Source;
  if (Length >= 8) {
    for (UINTN Index = 0; Index + 8 < Length; Index += 8) StoreWord(To + Index, LoadWord(From + Index));
    StoreWord(To + Length - 8, LoadWord(From + Length - 8));
    return;
  }
  if (Length >= 4) {
    StoreHalfWord(To, LoadHalfWord(From));
    StoreHalfWord(To + Length - 4, LoadHalfWord(From + Length - 4));
    return;
  }
  for (UINTN Index = 0; Index < Length; ++Index) To[Index] = From[Index];
}

// Overlap-safe copy; returns Destination.
VOID* EFIAPI CopyMayOverlap(VOID* Destination, const VOID* Source, UINTN Length);
// Returns Buffer.
VOID* EFIAPI ZeroBytes(VOID* Buffer, UINTN Length);

// Pool buffers of EfiBootServicesData; NULL on failure. The caller owns the result.
VOID* EFIAPI AllocateBuffer(UINTN Size);
VOID* AllocateCopy(UINTN Size, const VOID* Source);
// Zero beyond the carried bytes; the old buffer is freed on success, untouched on failure.
VOID* ReallocateBuffer(UINTN OldSize, UINTN NewSize, VOID* OldBuffer);
VOID EFIAPI FreeBuffer(VOID* Buffer);

// The size GrowBuffer gives a buffer of Size bytes that must hold Needed bytes.
static inline UINTN GrownSize(UINTN Size, UINTN Needed) { return Larger(Larger(2 * Size, Needed), 64); }

// Makes Buffer (*Size bytes allocated, Used of them in use) hold at least Needed bytes.
// Growth at least doubles, from 64 bytes, so n appends cost linear time. Returns the
// buffer, moved or not; NULL when the pool is empty, with Buffer and *Size as they were.
VOID* GrowBuffer(VOID* Buffer, UINTN Used, UINTN* Size, UINTN Needed);
