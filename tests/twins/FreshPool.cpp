/*
 * Backs pool requests with malloc and free, counts the blocks still held and can fail one chosen
 * request. Requests arrive through the table from FreshPoolBootServices. The counters are
 * file-wide, and arming a failure leaves the live count alone.
 */
#include "tests/twins/FreshPool.h"

#include <cstdlib>

#include "host/platform/HostPlatform.h"

namespace {

UINTN Live = 0;
UINTN FailCountdown = 0;
BOOLEAN FailureDelivered = FALSE;

EFI_STATUS EFIAPI FreshAllocate(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  if (PoolType != EfiBootServicesData) return EFI_INVALID_PARAMETER;
  // Armed with 3, two requests pass and the third fails; the countdown then rests at 0, so later
  // ones go through. Refused pool types return earlier and use up no count.
  if (FailCountdown != 0) {
    --FailCountdown;
    if (FailCountdown == 0) {
      FailureDelivered = TRUE;
      return EFI_OUT_OF_RESOURCES;
    }
  }
  // A zero-byte request still gets a block of its own.
  VOID* Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block == NULL) return EFI_OUT_OF_RESOURCES;
  ++Live;
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreshFree(VOID* Buffer) {
  if (Buffer == NULL) return EFI_INVALID_PARAMETER;
  std::free(Buffer);
  --Live;
  return EFI_SUCCESS;
}

EFI_BOOT_SERVICES MakeFreshBootServices() {
  EFI_BOOT_SERVICES Table = *HostBootServices();
  Table.AllocatePool = FreshAllocate;
  Table.FreePool = FreshFree;
  return Table;
}

}  // namespace

namespace plain {

EFI_BOOT_SERVICES* FreshPoolBootServices() {
  static EFI_BOOT_SERVICES Services = MakeFreshBootServices();
  return &Services;
}

VOID FreshPoolFailAllocation(UINTN Nth) {
  FailCountdown = Nth;
  FailureDelivered = FALSE;
}

BOOLEAN FreshPoolAllocationFailed() { return FailureDelivered; }

UINTN FreshPoolLiveAllocations() { return Live; }

}  // namespace plain
