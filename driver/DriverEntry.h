// The image entry point: it records the boot services for the pool helpers and the
// protocol's task priority changes, and publishes the CMOS flag protocol.
#pragma once
#include "uefi/UefiSystemTable.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
