// Vendor-defined, terminal and UART nodes. PLACEHOLDER bodies until the family lands.
#include "devpath/Converters.h"

VOID EFIAPI VendorToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI UartToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VenHwFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VenMsgFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VenMediaFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VenPcAnsiFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VenVt100FromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VenVt100PlusFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VenUtf8FromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI DebugPortFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UartFlowCtrlFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UartFromText(CHAR16* Text) { (void)Text; return NULL; }
