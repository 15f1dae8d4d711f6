/*
 * Builds the boot services table that host programs use in place of a firmware's. Pool calls go to
 * the host pool, and the two TPL services share one level, HostTpl, and check each change against
 * it. Every slot first gets a trap that aborts, then the provided services and the named traps
 * replace theirs. The table is built once, on first use, and DriverBootServices is pointed at it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/Memory.h"
#include "host/platform/HostPlatform.h"
#include "host/platform/HostPool.h"

namespace {

// Being noreturn, it lets the EFI_STATUS stubs below end without a return value.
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
// The level of the host program, which the protocol raises around its port accesses. A
// raise to a lower level or a restore to a higher one is a fault of the caller.
EFI_TPL HostTpl = TPL_APPLICATION;

EFI_TPL EFIAPI HostRaiseTpl(EFI_TPL NewTpl) {
  // Raising to the current level is allowed. At TPL_HIGH_LEVEL that is the only raise left.
  if (NewTpl < HostTpl || NewTpl > TPL_HIGH_LEVEL) {
    std::fprintf(stderr, "host: RaiseTPL(%llu) at TPL %llu\n", (unsigned long long)NewTpl, (unsigned long long)HostTpl);
    std::abort();
  }
  // The caller needs the old level to hand back to HostRestoreTpl; nested raises must be undone
  // innermost first.
  EFI_TPL Old = HostTpl;
  HostTpl = NewTpl;
  return Old;
}

VOID EFIAPI HostRestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > HostTpl) {
    std::fprintf(stderr, "host: RestoreTPL(%llu) at TPL %llu\n", (unsigned long long)OldTpl, (unsigned long long)HostTpl);
    std::abort();
  }
  HostTpl = OldTpl;
}

// The remaining slots share one trap; the host build never calls them.
EFI_STATUS EFIAPI HostUnusedService() { UnexpectedService("(unused slot)"); }

EFI_BOOT_SERVICES MakeHostBootServices() {
  EFI_BOOT_SERVICES Table = {};
  Table.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  Table.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  UINT8* Slots = (UINT8*)&Table + sizeof(EFI_TABLE_HEADER);
  EFI_UNUSED_SERVICE Trap = HostUnusedService;
  // The fill must come before the assignments below, which it would otherwise overwrite. Copying
  // the pointer's bytes lets one trap fill slots of differing function types.
  for (UINTN Index = 0; Index < EFI_BOOT_SERVICES_SLOT_COUNT; ++Index) {
    std::memcpy(Slots + Index * sizeof(Trap), &Trap, sizeof(Trap));
  }
  Table.RaiseTPL = HostRaiseTpl;
  Table.RestoreTPL = HostRestoreTpl;
  Table.AllocatePool = HostPoolAllocate;
  Table.FreePool = HostPoolFree;
  Table.InstallProtocolInterface = HostInstallProtocol;
  Table.UninstallProtocolInterface = HostUninstallProtocol;
  Table.HandleProtocol = HostHandleProtocol;
  Table.LocateProtocol = HostLocateProtocol;
  return Table;
}

}  // namespace

EFI_BOOT_SERVICES* HostBootServices() {
  // Every caller gets this same table, so a slot changed through the pointer changes for all of
  // them.
  static EFI_BOOT_SERVICES Services = MakeHostBootServices();
  return &Services;
}

VOID HostInstallBootServices() { DriverBootServices = HostBootServices(); }
