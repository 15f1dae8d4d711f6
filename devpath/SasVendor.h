// The one hand-over between two families: the vendor family writes a messaging vendor node
// that carries the SAS GUID through the storage family's SAS form.
#pragma once
#include "devpath/TextBuffer.h"

// The SAS form of a messaging vendor node carrying the SAS GUID; VendorToText hands such nodes here.
VOID EFIAPI SasToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node);
extern const EFI_GUID SasDeviceGuid;  // D487DDB4-008B-11D9-AFDC-001083FFCA4D
