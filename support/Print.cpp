// PLACEHOLDER until the support library lands.
#include "support/Print.h"
const CHAR8* const StatusTextTable[STATUS_TEXT_COUNT] = {};
UINTN FormatCore(VOID*, UINTN, UINTN, const VOID*, VA_LIST) { return 0; }
UINTN EFIAPI FormatUnicode(CHAR16*, UINTN, const CHAR16*, ...) { return 0; }
UINTN EFIAPI FormatWithFlags(VOID*, UINTN, UINTN, const VOID*, ...) { return 0; }
UINT8* FillChars(UINT8* Position, UINT8*, INTN, UINT16, UINTN) { return Position; }
