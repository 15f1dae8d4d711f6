// The host platform layer: boot services over the host heap and a replaceable port layer,
// so the firmware sources run unchanged in host programs and tests.
#pragma once
#include "uefi/UefiSystemTable.h"

// A boot-services table whose AllocatePool and FreePool use the host heap and whose
// RaiseTPL and RestoreTPL keep a level for the program (TPL_APPLICATION at the start). Every
// other slot stops the program with a message naming the service.
EFI_BOOT_SERVICES* HostBootServices();
// Points DriverBootServices at HostBootServices(), as DriverEntry would.
VOID HostInstallBootServices();

// The pool is the calling thread's own: its free lists, the failure armed below and the
// count of live buffers belong to each thread apart.
// Makes the Nth AllocatePool call from now fail (1 = the next one); 0 turns it off.
// The failure happens once.
VOID HostFailAllocation(UINTN Nth);
// TRUE when the armed failure has been delivered since the last HostFailAllocation.
BOOLEAN HostAllocationFailed();
// Pool buffers allocated and not yet freed by this thread.
UINTN HostLiveAllocations();

// Port I/O of the host build goes to the installed device; without one, reads give 0xFF
// and writes are dropped.
struct HOST_PORT_DEVICE {
  UINT8 (*Read)(VOID* Context, UINT16 Port);
  VOID (*Write)(VOID* Context, UINT16 Port, UINT8 Value);
  VOID* Context;
};
VOID HostSetPortDevice(const HOST_PORT_DEVICE* Device);
