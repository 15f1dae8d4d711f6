// The print engine's texts: string arguments and single characters.
#include "support/Arithmetic.h"
#include "support/NumberParse.h"
#include "support/PrintConvert.h"

const CHAR8 NullStringText[] = "<null string>";

// Without a precision a string is read at most MAX_TEXT_BOUND characters, the limit of every
// text the engine accepts; with one, never past it, so a field need not be NUL-terminated.
VOID ConvertString(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, const VOID* Text, BOOLEAN Wide) {
  if (!Directive->PrecisionGiven) {
    UINTN Length = Wide ? BoundedLength((const CHAR16*)Text, MAX_TEXT_BOUND) : AsciiBoundedLength((const CHAR8*)Text);
    SetTextField(Field, Directive, Text, Length, Wide);
    Field->Precision = 0;
    return;
  }
  UINTN Limit = Smaller(Directive->Precision, MAX_TEXT_BOUND);
  UINTN Length = 0;
  if (Wide) {
    if (Limit != 0) Length = BoundedLength((const CHAR16*)Text, Limit);
  } else {
    const CHAR8* Ascii = (const CHAR8*)Text;
    while (Length < Limit && Ascii[Length] != 0) ++Length;
  }
  SetTextField(Field, Directive, Text, Length, Wide);
}

// A character of 0 is an empty text: with the default precision of 1 it prints one blank.
VOID ConvertCharacter(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, CHAR16 Character, UINT8* Scratch) {
  Scratch[0] = (UINT8)Character;
  Scratch[1] = (UINT8)(Character >> 8);
  SetTextField(Field, Directive, Scratch, Character == 0 ? 0 : 1, TRUE);
}
