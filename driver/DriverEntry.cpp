#include "driver/DriverEntry.h"

#include "driver/CmosFlag.h"
#include "support/Memory.h"

// The installation's status, success or error, is the entry point's result; nothing is
// undone on failure and DriverBootServices stays recorded.
extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  DriverBootServices = SystemTable->BootServices;
  EFI_HANDLE Handle = ImageHandle;
  return DriverBootServices->InstallProtocolInterface(&Handle, &CMOS_FLAG_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                      (VOID*)&CmosFlagInterface);
}
