// PLACEHOLDER until the device path core lands.
#include "devpath/NodeText.h"
VOID AppendGenericNode(TEXT_BUFFER*, const EFI_DEVICE_PATH_PROTOCOL*) {}
BOOLEAN NodeHolds(TEXT_BUFFER*, const EFI_DEVICE_PATH_PROTOCOL*, UINTN) { return FALSE; }
VOID AppendHexBytes(TEXT_BUFFER*, const UINT8*, UINTN) {}
BOOLEAN NodeAsciiLength(const EFI_DEVICE_PATH_PROTOCOL*, UINTN, UINTN*) { return FALSE; }
BOOLEAN NodeUnicodeLength(const EFI_DEVICE_PATH_PROTOCOL*, UINTN, UINTN*) { return FALSE; }
BOOLEAN SameGuid(const EFI_GUID*, const EFI_GUID*) { return FALSE; }
BOOLEAN TextEquals(const CHAR16*, const CHAR16*) { return FALSE; }
UINTN KeywordOrNumber(const CHAR16*, const KEYWORD_VALUE*, UINTN) { return 0; }
VOID StoreBigEndian64(UINT8*, UINT64) {}
UINT64 LoadBigEndian64(const UINT8*) { return 0; }
