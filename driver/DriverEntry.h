// The image entry point and the one piece of image-wide state.
#pragma once
#include "uefi/UefiSystemTable.h"

// Recorded once by DriverEntry; the pool helpers reach the firmware through it.
extern EFI_BOOT_SERVICES* DriverBootServices;

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
