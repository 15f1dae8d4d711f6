// PLACEHOLDER until the support library lands.
#include "support/NumberParse.h"
UINTN HexDigitValue(CHAR16) { return 0; }
UINTN BoundedLength(const CHAR16*, UINTN) { return 0; }
UINTN AsciiBoundedLength(const CHAR8*) { return 0; }
EFI_STATUS ParseDecimal(const CHAR16*, const CHAR16**, UINTN*) { return EFI_UNSUPPORTED; }
EFI_STATUS ParseHex(const CHAR16*, const CHAR16**, UINTN*) { return EFI_UNSUPPORTED; }
UINTN HexTextValue(const CHAR16*) { return 0; }
