// One character of a print engine text or of its output, one byte or two. Two-byte
// characters are read and written low byte first, so neither a UTF-16 text nor the output
// needs alignment. Internal to the print engine, as are the other Print*.h stage headers;
// their routines are static, so the loop (Print.cpp) compiles the ones it uses as its own.
#pragma once
#include "uefi/UefiBase.h"

template <UINTN TextBytes>
static inline CHAR16 ReadChar(const UINT8* Text) {
  if (TextBytes == 1) return Text[0];
  return (CHAR16)(Text[0] | Text[1] << 8);
}

// An ASCII output keeps the low byte of a UTF-16 character.
template <UINTN OutputBytes>
static inline VOID StoreChar(UINT8* Position, CHAR16 Character) {
  Position[0] = (UINT8)Character;
  if (OutputBytes == 2) Position[1] = (UINT8)(Character >> 8);
}
