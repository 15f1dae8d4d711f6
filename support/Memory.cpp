// PLACEHOLDER until the support library lands.
#include "support/Memory.h"
VOID* CopyBytes(VOID* Destination, const VOID*, UINTN) { return Destination; }
VOID* ZeroBytes(VOID* Buffer, UINTN) { return Buffer; }
VOID* AllocateBuffer(UINTN) { return NULL; }
VOID* AllocateCopy(UINTN, const VOID*) { return NULL; }
VOID* ReallocateBuffer(UINTN, UINTN, VOID*) { return NULL; }
VOID FreeBuffer(VOID*) {}
