// Media, BBS and end-of-instance nodes. PLACEHOLDER bodies until the family lands.
#include "devpath/Converters.h"

VOID EFIAPI HardDriveToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI CdromToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI FilePathToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI MediaProtocolToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI FvToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI FvFileToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI OffsetToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI RamDiskToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI BbsToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
VOID EFIAPI EndInstanceToText(NODE_TO_TEXT_ARGS) { (void)Buffer; (void)Node; (void)DisplayOnly; (void)AllowShortcuts; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HardDriveFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI CdromFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MediaProtocolFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FvFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FvFileFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI OffsetFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI RamDiskFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VirtualDiskFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VirtualCdFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PersistentVirtualDiskFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PersistentVirtualCdFromText(CHAR16* Text) { (void)Text; return NULL; }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BbsFromText(CHAR16* Text) { (void)Text; return NULL; }
