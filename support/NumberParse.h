// Text scanning and number parsing over UTF-16 text.
#pragma once
#include "uefi/UefiBase.h"

// The longest text (terminator not counted) that the parsers and the print engine accept.
#define MAX_TEXT_LENGTH 1000000
// Lengths are measured against this bound, so a result above MAX_TEXT_LENGTH means too long.
#define MAX_TEXT_BOUND (MAX_TEXT_LENGTH + 1)

UINTN HexDigitValue(CHAR16 Character);
UINTN BoundedLength(const CHAR16* Text, UINTN MaxSize);
UINTN AsciiBoundedLength(const CHAR8* Text);

// EndPointer may be NULL; Value may not.
EFI_STATUS ParseDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
EFI_STATUS ParseHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
UINTN HexTextValue(const CHAR16* Text);
