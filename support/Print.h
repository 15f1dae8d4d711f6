// The formatted print engine.
#pragma once
#include "uefi/UefiBase.h"

#define FORMAT_WIDE_OUTPUT 0x40
#define FORMAT_WIDE_FORMAT 0x100
#define FORMAT_MEASURE_ONLY 0x2000

#define STATUS_TEXT_COUNT 39
extern const CHAR8* const StatusTextTable[STATUS_TEXT_COUNT];

// BufferSize counts output characters, terminator included. Returns the characters
// written before the terminator, or the full length when measuring; 0 on refusal.
UINTN FormatCore(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, VA_LIST Arguments);
// BufferSize in bytes; UTF-16 format and output.
UINTN EFIAPI FormatUnicode(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, ...);
UINTN EFIAPI FormatWithFlags(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, ...);
UINT8* FillChars(UINT8* Position, UINT8* End, INTN Count, UINT16 Character, UINTN BytesPerCharacter);
