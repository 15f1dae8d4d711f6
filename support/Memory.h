// Raw memory and pool helpers. Only this module touches DriverBootServices.
#pragma once
#include "uefi/UefiBase.h"

// Overlap-safe copy; returns Destination.
VOID* CopyBytes(VOID* Destination, const VOID* Source, UINTN Length);
// Returns Buffer.
VOID* ZeroBytes(VOID* Buffer, UINTN Length);

// Pool buffers of EfiBootServicesData; NULL on failure. The caller owns the result.
VOID* AllocateBuffer(UINTN Size);
VOID* AllocateCopy(UINTN Size, const VOID* Source);
// Zero beyond the carried bytes; the old buffer is freed on success, untouched on failure.
VOID* ReallocateBuffer(UINTN OldSize, UINTN NewSize, VOID* OldBuffer);
VOID FreeBuffer(VOID* Buffer);
