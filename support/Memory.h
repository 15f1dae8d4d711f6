// Raw memory and pool helpers, and the boot-services pointer they allocate through.
#pragma once
#include "support/Arithmetic.h"
#include "uefi/UefiSystemTable.h"

// The firmware's boot services, recorded once by the driver's entry point; the pool
// helpers below are the only code that calls through it.
extern EFI_BOOT_SERVICES* DriverBootServices;

// The copy, the zero fill and the pool helpers are EFIAPI: each calls nothing or only the
// firmware's pool, so an EFIAPI caller (a converter, an entry point) keeps xmm6-15 on the
// host (see README). The zero fill has no byte loop, which the host compiler would make a
// call to the C library's memset.

// Overlap-safe copy; returns Destination.
VOID* EFIAPI CopyBytes(VOID* Destination, const VOID* Source, UINTN Length);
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
