// The host pool behind the boot-services table: AllocatePool and FreePool over the host heap.
#pragma once
#include "uefi/UefiSystemTable.h"

EFI_STATUS EFIAPI HostPoolAllocate(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
EFI_STATUS EFIAPI HostPoolFree(VOID* Buffer);

// AddressSanitizer sees an overflow or a use after free only at the edges of malloc's own
// blocks, so under it every pool block is its own malloc with nothing before it, and a
// freed block goes straight back to the heap.
#if defined(__SANITIZE_ADDRESS__)
#define HOST_POOL_KEEPS_FREED_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_POOL_KEEPS_FREED_BLOCKS 0
#endif
#endif
#ifndef HOST_POOL_KEEPS_FREED_BLOCKS
#define HOST_POOL_KEEPS_FREED_BLOCKS 1
#endif
