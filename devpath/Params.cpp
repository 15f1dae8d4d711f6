// PLACEHOLDER until the device path core lands.
#include "devpath/Params.h"
CHAR16* NextParam(CHAR16** Cursor) { return *Cursor; }
UINTN ParseUint(const CHAR16*) { return 0; }
VOID ParseUint64(const CHAR16*, UINT64* Value) { *Value = 0; }
EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8, UINT8, UINT16) { return NULL; }
EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(UINT8, CHAR16*) { return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PathFromText(CHAR16*) { return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HardwarePathFromText(CHAR16*) { return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiPathFromText(CHAR16*) { return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MsgFromText(CHAR16*) { return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MediaPathFromText(CHAR16*) { return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BbsPathFromText(CHAR16*) { return NULL; }
