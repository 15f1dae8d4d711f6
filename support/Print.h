// The formatted print engine: ASCII or UTF-16 formats and output, printed or measured.
#pragma once
#include "support/StatusText.h"  // the names %r prints
#include "uefi/UefiBase.h"

// The only caller flags the engine honours; every other bit is ignored.
#define FORMAT_WIDE_OUTPUT 0x40
#define FORMAT_WIDE_FORMAT 0x100
#define FORMAT_MEASURE_ONLY 0x2000

// NUL, '%', line feed and carriage return; every other format character stands for itself.
#define FORMAT_STOP_MASK ((1ULL << 0) | (1ULL << '\n') | (1ULL << '\r') | (1ULL << '%'))

static inline BOOLEAN IsFormatStop(CHAR16 Character) {
  return Character < 64 && ((FORMAT_STOP_MASK >> Character) & 1) != 0;
}

// BufferSize counts output characters, terminator included (at most 1000000). Returns the
// characters written before the terminator, or the full length when measuring; 0 on refusal,
// with nothing written. Arguments is taken by value: every directive reads one 64-bit slot.
UINTN FormatCore(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, VA_LIST Arguments);
// FormatCore that prints what fits and returns the length of the whole text: a caller that
// finds it larger than BufferSize - 1 knows the room it needs, and one pass served when not.
UINTN FormatCounted(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, VA_LIST Arguments);
// BufferSize in bytes; UTF-16 format and output.
IMAGE_EXPORTED UINTN EFIAPI FormatUnicode(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, ...);
IMAGE_EXPORTED UINTN EFIAPI FormatWithFlags(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, ...);
// Writes Character Count times while Position is below End; returns the new Position.
UINT8* FillChars(UINT8* Position, UINT8* End, INTN Count, UINT16 Character, UINTN BytesPerCharacter);
