// Parameter routines of the text-to-node converters, and the generic keywords.
#pragma once
#include "devpath/DevicePath.h"

// Returns the current parameter (never NULL) and cuts it off in place at its comma.
CHAR16* NextParam(CHAR16** Cursor);
UINTN ParseUint(const CHAR16* Text);
VOID ParseUint64(const CHAR16* Text, UINT64* Value);

// A zero-filled node of Length bytes with its header set; NULL below 4 bytes or on failure.
EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 Type, UINT8 SubType, UINT16 Length);

EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(UINT8 Type, CHAR16* Text);

EFI_DEVICE_PATH_PROTOCOL* EFIAPI PathFromText(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HardwarePathFromText(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiPathFromText(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MsgFromText(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MediaPathFromText(CHAR16* Text);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BbsPathFromText(CHAR16* Text);
