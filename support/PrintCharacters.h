// One character of a print engine text or of its output, one byte or two. Two-byte
// characters are read and written low byte first, so neither a UTF-16 text nor the output
// needs alignment. Internal to the print engine, as are the other Print*.h stage headers;
// their routines are static, so the loop (Print.cpp) compiles the ones it uses as its own.
#pragma once
#include "uefi/UefiBase.h"

// The loop and its stages take the widths of the format and output characters (1 or 2) as
// arguments. The host build inlines every routine that takes one, so each of the loop's four
// calls becomes a copy specialised to its pair of widths, with no width test left in it. The
// image keeps one copy that tests the widths as it goes: the four copies cost it 2.4 KiB.
#ifdef FIRMWARE_HOST_BUILD
#define PRINT_WIDTH_ROUTINE __attribute__((always_inline)) static inline
#else
#define PRINT_WIDTH_ROUTINE static inline
#endif

PRINT_WIDTH_ROUTINE CHAR16 ReadChar(const UINT8* Text, UINTN TextBytes) {
  if (TextBytes == 1) return Text[0];
  return (CHAR16)(Text[0] | Text[1] << 8);
}

// An ASCII output keeps the low byte of a UTF-16 character.
PRINT_WIDTH_ROUTINE VOID StoreChar(UINT8* Position, CHAR16 Character, UINTN OutputBytes) {
  Position[0] = (UINT8)Character;
  if (OutputBytes == 2) Position[1] = (UINT8)(Character >> 8);
}
