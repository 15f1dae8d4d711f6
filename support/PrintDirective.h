// The print engine's first stage: what follows a '%' (flags, width, precision, length and
// the conversion character) read into a plain record.
#pragma once
#include "support/NumberParse.h"
#include "support/PrintCharacters.h"

// Reset for every format character: zero but for a Precision of 1.
struct PRINT_DIRECTIVE {
  BOOLEAN LeftAlign;
  BOOLEAN ShowSign;
  BOOLEAN SignSpace;
  BOOLEAN GroupDigits;
  BOOLEAN LongArgument;
  BOOLEAN ZeroFill;
  BOOLEAN WidthGiven;
  BOOLEAN PrecisionGiven;
  UINTN Width;
  UINTN Precision;
  CHAR16 Conversion;  // NUL when the format ends inside the directive
};

// Reads the flags, width, precision and length after '%' up to the conversion character;
// returns the format position after it (at the NUL when the directive is cut short). A '*'
// takes its value from the next argument slot.
// Inlined: most directives are one letter, which a call would cost more than reading.
__attribute__((always_inline)) static inline const UINT8* ReadDirective(const UINT8* Format, UINTN FormatBytes,
                                                                        PRINT_DIRECTIVE* Directive,
                                                                        VA_LIST& Arguments) {
  BOOLEAN AfterDot = FALSE;
  for (;;) {
    CHAR16 Character = ReadChar(Format, FormatBytes);
    if (IsDecimalCharacter(Character)) {
      // "%05d": the '0' sets zero-fill and starts the width; after '.' it is a digit.
      if (Character == '0' && !AfterDot) Directive->ZeroFill = TRUE;
      UINTN Value = 0;
      for (; IsDecimalCharacter(Character); Character = ReadChar(Format, FormatBytes)) {
        Value = Value > (MAX_UINTN - 9) / 10 ? MAX_UINTN : Value * 10 + (Character - '0');
        Format += FormatBytes;
      }
      if (AfterDot) {
        Directive->Precision = Value;
      } else {
        Directive->Width = Value;
        Directive->WidthGiven = TRUE;
      }
      continue;
    }
    switch (Character) {
      case '-': Directive->LeftAlign = TRUE; break;
      case '+': Directive->ShowSign = TRUE; break;
      case ' ': Directive->SignSpace = TRUE; break;
      case ',': Directive->GroupDigits = TRUE; break;
      case 'l':
      case 'L': Directive->LongArgument = TRUE; break;
      case '.':
        // A '.' alone means precision 0: "%.d" of 0 prints nothing.
        AfterDot = TRUE;
        Directive->PrecisionGiven = TRUE;
        Directive->Precision = 0;
        break;
      case '*':
        if (AfterDot) {
          Directive->Precision = VA_ARG(Arguments, UINT64);
        } else {
          Directive->Width = VA_ARG(Arguments, UINT64);
          Directive->WidthGiven = TRUE;
        }
        break;
      default:
        Directive->Conversion = Character;
        return Character == 0 ? Format : Format + FormatBytes;
    }
    Format += FormatBytes;
  }
}
