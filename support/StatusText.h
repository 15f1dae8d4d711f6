// The names %r prints for the statuses that have one.
#pragma once
#include "uefi/UefiBase.h"

#define STATUS_WARNING_LAST 5
#define STATUS_ERROR_LAST 33
// Indexed by warning code 0 to 5, then by 5 + error code for error codes 1 to 33.
#define STATUS_TEXT_COUNT (STATUS_WARNING_LAST + 1 + STATUS_ERROR_LAST)
extern const CHAR8* const StatusTextTable[STATUS_TEXT_COUNT];

// The name of success, of a warning 1 to 5 or of an error 1 to 33 (the status with its high
// bit set); NULL for any other status.
const CHAR8* KnownStatusText(EFI_STATUS Status);
