// One trap per boot-service slot, so that a call of a service the simulator does not
// provide stops the run naming that service.
#pragma once
#include "uefi/UefiSystemTable.h"

// Fills every slot after the header with its own trap.
VOID FillServiceTraps(EFI_BOOT_SERVICES* Table);

// The standard name of slot Slot (0 = RaiseTPL), or NULL past the last slot.
const char* BootServiceName(UINTN Slot);
