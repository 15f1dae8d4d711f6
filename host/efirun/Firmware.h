// The simulated firmware: a system table, boot services and a small handle and protocol
// database. Six services are real; every other slot traps.
#pragma once
#include <unordered_set>

#include "uefi/UefiSystemTable.h"

#define FIRMWARE_MAX_HANDLES 32
#define FIRMWARE_MAX_PROTOCOLS 64

// Handles are the addresses of these records; the image treats them as opaque.
struct HANDLE_RECORD {
  UINT64 Unused;
};

struct PROTOCOL_ENTRY {
  UINTN HandleIndex;
  EFI_GUID Protocol;
  VOID* Interface;
};

struct FIRMWARE {
  EFI_SYSTEM_TABLE SystemTable;
  EFI_BOOT_SERVICES BootServices;
  CHAR16 Vendor[8];
  HANDLE_RECORD Handles[FIRMWARE_MAX_HANDLES];
  UINTN HandleCount;
  PROTOCOL_ENTRY Protocols[FIRMWARE_MAX_PROTOCOLS];  // in installation order
  UINTN ProtocolCount;
  std::unordered_set<VOID*> Pool;
};

// Fills the tables and makes Firmware the one the services act on. Services receive no
// context, so only one firmware is active at a time.
VOID StartFirmware(FIRMWARE* Firmware);
// Releases the pool buffers the image left and deactivates Firmware.
VOID StopFirmware(FIRMWARE* Firmware);

// A new handle without protocols, as the firmware makes for a loaded image; NULL when full.
EFI_HANDLE CreateHandle(FIRMWARE* Firmware);
EFI_HANDLE HandleOf(FIRMWARE* Firmware, const PROTOCOL_ENTRY& Entry);
// The first installation of Protocol on any handle, NULL when there is none.
const PROTOCOL_ENTRY* FindProtocol(const FIRMWARE* Firmware, const EFI_GUID* Protocol);
