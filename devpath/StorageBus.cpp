// Storage and bus nodes. PLACEHOLDER bodies until the family lands.
#include "devpath/Converters.h"

VOID EFIAPI AtaToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI ScsiToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI FibreToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI FibreExToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI I1394ToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI UsbToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI I2oToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI InfinibandToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI SataToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI NvmeToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI UfsToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI SdToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI EmmcToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI SasExToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AtaFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ScsiFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FibreFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FibreExFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI I1394FromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI I2oFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI InfinibandFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI SasFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI SasExFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI NvmeFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UfsFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI SdFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI EmmcFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI SataFromText(CHAR16* Text) { (void)Text; return NULL; }
VOID SasToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node) { (void)Buffer; (void)Node; }
const EFI_GUID SasDeviceGuid = {0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};
