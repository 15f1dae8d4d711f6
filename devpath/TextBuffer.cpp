// PLACEHOLDER until the device path core lands.
#include "devpath/DevicePath.h"
CHAR16* EFIAPI AppendText(TEXT_BUFFER*, const CHAR16*, ...) { return NULL; }
VOID SpendTextBuffer(TEXT_BUFFER*) {}
