#include "support/StatusText.h"

const CHAR8* const StatusTextTable[STATUS_TEXT_COUNT] = {
    // Success and warnings 1 to 5.
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    // Errors 1 to 33.
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};

const CHAR8* KnownStatusText(EFI_STATUS Status) {
  if (Status <= STATUS_WARNING_LAST) return StatusTextTable[Status];
  // Error code 0 and warnings above 5 have no name.
  UINT64 Code = Status & ~EFI_ERROR_BIT;
  if (!EFI_ERROR(Status) || Code < 1 || Code > STATUS_ERROR_LAST) return NULL;
  return StatusTextTable[STATUS_WARNING_LAST + Code];
}
