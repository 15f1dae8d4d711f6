// The print engine's conversion families. Each turns a directive and its argument into the
// field that the output stage lays out: numbers (PrintNumber.cpp); strings and characters
// (PrintString.cpp); GUIDs, times and statuses (PrintRecord.cpp).
#pragma once
#include "support/Arithmetic.h"
#include "support/PrintDirective.h"

// Holds 20 decimal digits with 6 separators, or a GUID, time or status text with its NUL.
#define PRINT_SCRATCH_SIZE 38

// The text of one field. Precision is the least number of characters before the width is
// applied, the prefix included; Pad fills the text up to it.
struct PRINT_FIELD {
  const UINT8* Text;
  UINTN Length;
  BOOLEAN Wide;
  CHAR8 Prefix;
  CHAR8 Pad;
  UINTN Precision;
};

// Any text of Length characters, cut to a given precision; padded with blanks. Inline, so
// that the loop's line ends call nothing and the loop keeps its registers across them.
static inline VOID SetTextField(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, const VOID* Text, UINTN Length,
                                BOOLEAN Wide) {
  Field->Text = (const UINT8*)Text;
  Field->Length = Directive->PrecisionGiven ? Smaller(Length, Directive->Precision) : Length;
  Field->Wide = Wide;
  Field->Prefix = 0;
  Field->Pad = ' ';
  Field->Precision = Directive->PrecisionGiven ? Directive->Precision : 1;
}

// d, u, x, X and p: the digits are written into Scratch (PRINT_SCRATCH_SIZE bytes).
VOID ConvertNumber(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, UINT64 Slot, UINT8* Scratch);

// a, s and S, laid out in a field: Text is never NULL (see StringArgument).
VOID ConvertString(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, const VOID* Text, BOOLEAN Wide);
// A single character: the c argument, an unknown conversion. Scratch holds it.
VOID ConvertCharacter(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, CHAR16 Character, UINT8* Scratch);

// g, t and r, laid out like an ASCII string: the text is written into Scratch
// (PRINT_SCRATCH_SIZE bytes) or is a fixed one.
VOID ConvertRecord(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, UINT64 Slot, UINT8* Scratch);

extern const CHAR8 NullStringText[];

// The text an a, s or S argument prints, and in *Wide whether it is UTF-16: the argument,
// or "<null string>" (ASCII) for NULL.
static inline const UINT8* StringArgument(CHAR16 Conversion, UINT64 Slot, BOOLEAN* Wide) {
  const UINT8* Text = (const UINT8*)(UINTN)Slot;
  *Wide = Conversion != 'a';
  if (Text != NULL) return Text;
  *Wide = FALSE;
  return (const UINT8*)NullStringText;
}
