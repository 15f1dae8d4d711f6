// Network nodes. PLACEHOLDER bodies until the family lands.
#include "devpath/Converters.h"

VOID EFIAPI MacToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI Ipv4ToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI Ipv6ToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI IscsiToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI VlanToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI DnsToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI UriToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI BluetoothToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI WifiToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI BluetoothLeToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MacFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI Ipv4FromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI Ipv6FromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI IscsiFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VlanFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI DnsFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UriFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BluetoothFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI WifiFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BluetoothLeFromText(CHAR16* Text) { (void)Text; return NULL; }
