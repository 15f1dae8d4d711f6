#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/Memory.h"
#include "host/platform/HostPlatform.h"

namespace {

UINTN LiveAllocations = 0;
UINTN FailCountdown = 0;
BOOLEAN FailureDelivered = FALSE;

EFI_STATUS EFIAPI HostAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  if (PoolType != EfiBootServicesData) {
    std::fprintf(stderr, "host: AllocatePool of unexpected memory type %d\n", (int)PoolType);
    std::abort();
  }
  if (FailCountdown != 0 && --FailCountdown == 0) {
    FailureDelivered = TRUE;
    return EFI_OUT_OF_RESOURCES;
  }
  // A zero-byte request still yields a distinct buffer that FreePool accepts.
  VOID* Memory = std::malloc(Size != 0 ? Size : 1);
  if (Memory == NULL) return EFI_OUT_OF_RESOURCES;
  ++LiveAllocations;
  *Buffer = Memory;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostFreePool(VOID* Buffer) {
  if (Buffer == NULL) return EFI_INVALID_PARAMETER;
  --LiveAllocations;
  std::free(Buffer);
  return EFI_SUCCESS;
}

[[noreturn]] VOID UnexpectedService(const char* Name) {
  std::fprintf(stderr, "host: boot service %s is not provided\n", Name);
  std::abort();
}

EFI_STATUS EFIAPI HostInstallProtocol(EFI_HANDLE*, const EFI_GUID*, EFI_INTERFACE_TYPE, VOID*) {
  UnexpectedService("InstallProtocolInterface");
}
EFI_STATUS EFIAPI HostUninstallProtocol(EFI_HANDLE, const EFI_GUID*, VOID*) {
  UnexpectedService("UninstallProtocolInterface");
}
EFI_STATUS EFIAPI HostHandleProtocol(EFI_HANDLE, const EFI_GUID*, VOID**) { UnexpectedService("HandleProtocol"); }
EFI_STATUS EFIAPI HostLocateProtocol(const EFI_GUID*, VOID*, VOID**) { UnexpectedService("LocateProtocol"); }
// The remaining slots share one trap; the host build never calls them.
EFI_STATUS EFIAPI HostUnusedService() { UnexpectedService("(unused slot)"); }

EFI_BOOT_SERVICES MakeHostBootServices() {
  EFI_BOOT_SERVICES Table = {};
  Table.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  Table.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  UINT8* Slots = (UINT8*)&Table + sizeof(EFI_TABLE_HEADER);
  EFI_UNUSED_SERVICE Trap = HostUnusedService;
  for (UINTN Index = 0; Index < EFI_BOOT_SERVICES_SLOT_COUNT; ++Index) {
    std::memcpy(Slots + Index * sizeof(Trap), &Trap, sizeof(Trap));
  }
  Table.AllocatePool = HostAllocatePool;
  Table.FreePool = HostFreePool;
  Table.InstallProtocolInterface = HostInstallProtocol;
  Table.UninstallProtocolInterface = HostUninstallProtocol;
  Table.HandleProtocol = HostHandleProtocol;
  Table.LocateProtocol = HostLocateProtocol;
  return Table;
}

}  // namespace

EFI_BOOT_SERVICES* HostBootServices() {
  static EFI_BOOT_SERVICES Services = MakeHostBootServices();
  return &Services;
}

VOID HostInstallBootServices() { DriverBootServices = HostBootServices(); }

VOID HostFailAllocation(UINTN Nth) {
  FailCountdown = Nth;
  FailureDelivered = FALSE;
}

BOOLEAN HostAllocationFailed() { return FailureDelivered; }

UINTN HostLiveAllocations() { return LiveAllocations; }
