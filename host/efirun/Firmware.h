// The simulated firmware: a system table, boot services and a small handle and protocol
// database. Nine services are real (RaiseTPL and RestoreTPL in TaskPriority, Stall in
// Clock); every other slot traps. The services check each pointer the image gives them before they use it.
#pragma once
#include "host/efirun/PeImage.h"
#include "host/efirun/PoolArena.h"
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
  bool InstalledAtKnown;
  UINT64 InstalledAt;  // the image offset of the call that installed it
};

// What the image is given a pointer to: the tables, the vendor text and the handles. They
// live on pages of their own between inaccessible ones, so that what the image writes
// through them or past them reaches none of efirun's own records.
struct FIRMWARE_TABLES {
  EFI_SYSTEM_TABLE SystemTable;
  EFI_BOOT_SERVICES BootServices;
  CHAR16 Vendor[8];
  HANDLE_RECORD Handles[FIRMWARE_MAX_HANDLES];
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL ConOut;  // filled by the console
  SIMPLE_TEXT_OUTPUT_MODE ConOutMode;
};

struct FIRMWARE {
  FIRMWARE_TABLES* Given = NULL;  // mapped by StartFirmware
  UINTN HandleCount;
  PROTOCOL_ENTRY Protocols[FIRMWARE_MAX_PROTOCOLS];  // in installation order
  UINTN ProtocolCount;
  const LOADED_IMAGE* Image;  // NULL: the pointers from the image go unchecked
  POOL_ARENA Pool;  // its requests past the arena's bounds fail as firmware out of memory would
};

// Maps and fills the tables, reserves the pool's arena and makes Firmware the one the
// services act on; FALSE when the memory cannot be mapped. Services receive no
// context, so only one firmware is active at a time. Image, when given, is the image whose
// pointers the services check, which they then do only inside a guarded call.
bool StartFirmware(FIRMWARE* Firmware, const LOADED_IMAGE* Image = NULL);
// Releases the pool's arena and deactivates Firmware. The tables stay for an
// image that keeps the pointers it was given, until ReleaseFirmwareTables.
VOID StopFirmware(FIRMWARE* Firmware);
VOID ReleaseFirmwareTables(FIRMWARE* Firmware);

// A new handle without protocols, as the firmware makes for a loaded image; NULL when full.
EFI_HANDLE CreateHandle(FIRMWARE* Firmware);
EFI_HANDLE HandleOf(FIRMWARE* Firmware, const PROTOCOL_ENTRY& Entry);
// The first installation of Protocol on any handle, NULL when there is none.
const PROTOCOL_ENTRY* FindProtocol(const FIRMWARE* Firmware, const EFI_GUID* Protocol);
