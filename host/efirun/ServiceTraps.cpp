/*
 * Gives every boot-service slot a function of its own that stops the run under that service's
 * name. The list of names drives this: a name's position is its slot number, and the list's length
 * sets how many traps are made. FillServiceTraps overwrites all slots after the header, so
 * services that are provided, such as those of FillTaskPriorityServices, must be put in after it.
 * The report of a misaligned call uses the same names, followed by the console's.
 */
#include "host/efirun/ServiceTraps.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "host/efirun/ImageCall.h"
#include "host/efirun/RunGuard.h"

namespace {

// The order must follow the table's layout; the assertion below checks the count and would not
// notice two names swapped.
const char* const kServiceNames[] = {
    // Task priority
    "RaiseTPL", "RestoreTPL",
    // Memory
    "AllocatePages", "FreePages", "GetMemoryMap", "AllocatePool", "FreePool",
    // Events and timers
    "CreateEvent", "SetTimer", "WaitForEvent", "SignalEvent", "CloseEvent", "CheckEvent",
    // Protocol handlers
    "InstallProtocolInterface", "ReinstallProtocolInterface", "UninstallProtocolInterface", "HandleProtocol",
    "Reserved", "RegisterProtocolNotify", "LocateHandle", "LocateDevicePath", "InstallConfigurationTable",
    // Images
    "LoadImage", "StartImage", "Exit", "UnloadImage", "ExitBootServices",
    // Miscellaneous
    "GetNextMonotonicCount", "Stall", "SetWatchdogTimer",
    // Driver support
    "ConnectController", "DisconnectController",
    // Open and close protocol
    "OpenProtocol", "CloseProtocol", "OpenProtocolInformation",
    // Library
    "ProtocolsPerHandle", "LocateHandleBuffer", "LocateProtocol", "InstallMultipleProtocolInterfaces",
    "UninstallMultipleProtocolInterfaces",
    // CRC
    "CalculateCrc32",
    // Memory utility
    "CopyMem", "SetMem", "CreateEventEx",
};
constexpr UINTN kSlotCount = sizeof kServiceNames / sizeof kServiceNames[0];
static_assert(kSlotCount == EFI_BOOT_SERVICES_SLOT_COUNT, "one name per boot-service slot");

// The caller's arguments are left unread; the ms_abi caller removes them.
template <std::size_t Slot>
EFI_STATUS EFIAPI TrapSlot() {
  // Slot is fixed at compile time, so each trap knows its service without looking at the call.
  RUN_STOP Stop = {};
  Stop.Kind = RUN_STOP_SERVICE;
  Stop.Service = kServiceNames[Slot];
  // StopService must not return here, as the trap has no status to hand back.
  StopService(Stop, (const VOID*)(UINTN)EfirunServiceCaller[0]);
}

template <std::size_t... Slots>
const EFI_UNUSED_SERVICE* TrapTable(std::index_sequence<Slots...>) {
  // Static storage keeps the table valid after the return.
  static constexpr EFI_UNUSED_SERVICE Table[] = {TrapSlot<Slots>...};
  return Table;
}

const char* const kConsoleNames[] = {
    "ConOut->Reset",        "ConOut->OutputString", "ConOut->TestString",
    "ConOut->QueryMode",    "ConOut->SetMode",      "ConOut->SetAttribute",
    "ConOut->ClearScreen",  "ConOut->SetCursorPosition", "ConOut->EnableCursor",
};
static_assert(sizeof kConsoleNames / sizeof kConsoleNames[0] == EFI_SIMPLE_TEXT_OUTPUT_SLOT_COUNT, "one name per slot");

const char* ConsoleServiceName(UINTN Slot) {
  return Slot < EFI_SIMPLE_TEXT_OUTPUT_SLOT_COUNT ? kConsoleNames[Slot] : "an unknown service";
}

}  // namespace

VOID FillServiceTraps(EFI_BOOT_SERVICES* Table) {
  const EFI_UNUSED_SERVICE* Traps = TrapTable(std::make_index_sequence<kSlotCount>{});
  UINT8* Slots = (UINT8*)Table + sizeof(EFI_TABLE_HEADER);
  for (UINTN Slot = 0; Slot < kSlotCount; ++Slot) {
    // The slots have different function types, so the pointer is copied as bytes. With 8-byte
    // pointers, slot 2 (AllocatePages) lies 16 bytes past the header.
    std::memcpy(Slots + Slot * sizeof(VOID*), &Traps[Slot], sizeof(VOID*));
  }
}

const char* BootServiceName(UINTN Slot) { return Slot < kSlotCount ? kServiceNames[Slot] : NULL; }

VOID EfirunStopMisalignedCall(const VOID* ReturnAddress, UINT32 Slot) {
  RUN_STOP Stop = {};
  Stop.Kind = RUN_STOP_MISALIGNED_CALL;
  // Console slots are numbered on from the 44 boot services: slot 45 becomes console slot 1,
  // "ConOut->OutputString".
  Stop.Service = Slot < kSlotCount ? kServiceNames[Slot] : ConsoleServiceName(Slot - kSlotCount);
  StopService(Stop, ReturnAddress);
}
