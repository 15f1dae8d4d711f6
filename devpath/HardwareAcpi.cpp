// Hardware and ACPI nodes. PLACEHOLDER bodies until the family lands.
#include "devpath/Converters.h"

VOID EFIAPI PciToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI PcCardToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI MemoryMappedToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI CtrlToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI BmcToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI AcpiToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI AcpiExToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI AcpiAdrToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PciFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PcCardFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MemoryMappedFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI CtrlFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BmcFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PciRootFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PcieRootFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FloppyFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI KeyboardFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI SerialFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParallelPortFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiExFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiExpFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiAdrFromText(CHAR16* Text) { (void)Text; return NULL; }
