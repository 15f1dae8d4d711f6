// The plain twin of the host pool: every AllocatePool is a new block from the C library and
// every FreePool returns its block there, with no free lists; failure injection and the
// count of live blocks are kept its own way. Its boot-services table is the host's with the
// two pool slots replaced, so the pool helpers run over it once DriverBootServices points
// at it.
#pragma once
#include "uefi/UefiSystemTable.h"

namespace plain {

EFI_BOOT_SERVICES* FreshPoolBootServices();
// As HostFailAllocation, HostAllocationFailed and HostLiveAllocations of the host pool.
VOID FreshPoolFailAllocation(UINTN Nth);
BOOLEAN FreshPoolAllocationFailed();
UINTN FreshPoolLiveAllocations();

}  // namespace plain
