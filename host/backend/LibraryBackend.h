// The device-path library and the print engine as one record of entry points, so a caller
// (the devpath tool, a test, a fuzz target) runs either the host build of the firmware
// sources or the library inside a loaded CmosFlag.efi, through the same calls.
#pragma once
#include "devpath/Tables.h"
#include "devpath/Walkers.h"

struct LIBRARY_BACKEND {
  const char* Name;  // "host" or "image"

  CHAR16*(EFIAPI* DeviceNodeToText)(const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                                    BOOLEAN AllowShortcuts);
  CHAR16*(EFIAPI* DevicePathToText)(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size, BOOLEAN DisplayOnly,
                                    BOOLEAN AllowShortcuts);
  CHAR16*(EFIAPI* DevicePathToTextWithError)(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size,
                                             BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                             DEVICE_PATH_ERROR* Error);
  EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* TextToDeviceNode)(const CHAR16* Text);
  EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* TextToDeviceNodeWithError)(const CHAR16* Text, DEVICE_PATH_ERROR* Error);
  EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* TextToDevicePath)(const CHAR16* Text);
  EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* TextToDevicePathWithError)(const CHAR16* Text, DEVICE_PATH_ERROR* Error);

  // The library's tables, as that build holds them (the image's rows point into the image).
  const NODE_TO_TEXT_ROW* NodeToTextTable;
  const TEXT_TO_NODE_ROW* TextToNodeTable;
  const NODE_TYPE_NAME_ROW* NodeTypeNameTable;

  UINTN(EFIAPI* FormatUnicode)(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, ...);
  UINTN(EFIAPI* FormatWithFlags)(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, ...);

  // Releases a result of the calls above to the pool it came from.
  VOID (*FreeResult)(VOID* Result);

  // The pool that build allocates from: makes the Nth allocation from now fail once (0 turns
  // it off), tells whether the armed failure was delivered, and counts the live blocks.
  VOID (*FailAllocation)(UINTN Nth);
  BOOLEAN (*AllocationFailed)();
  UINTN (*LiveAllocations)();

  // The first misuse of that pool seen so far (a block the library left allocated after a
  // call, a double free, a free of a pointer the pool never gave), as one line; NULL when
  // none was seen or the pool cannot tell.
  const char* (*PoolFault)();
};

// The host build of the firmware sources, over the host boot services.
const LIBRARY_BACKEND* HostLibraryBackend();
