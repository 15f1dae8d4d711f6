// The print engine's numbers: d, u, x, X and p. The digits are written backwards into the
// scratch buffer from its end and read forward.
#include "support/Arithmetic.h"
#include "support/PrintConvert.h"

namespace {

// Every radix takes its digits from here: hexadecimal is always upper case.
const CHAR8 kDigitChars[] = "0123456789ABCDEF";

// How a number conversion reads its slot and lays out its digits.
struct NUMBER_FORM {
  BOOLEAN Hexadecimal;
  BOOLEAN Long;
  BOOLEAN Group;
  BOOLEAN ZeroFill;
};

NUMBER_FORM NumberForm(const PRINT_DIRECTIVE* Directive) {
  CHAR16 Conversion = Directive->Conversion;
  NUMBER_FORM Form;
  Form.Hexadecimal = Conversion == 'x' || Conversion == 'X' || Conversion == 'p';
  Form.Long = Directive->LongArgument || Conversion == 'p';
  Form.Group = Directive->GroupDigits && !Form.Hexadecimal;
  // X and p always fill with zeros, grouped digits never do.
  Form.ZeroFill = !Form.Group && (Directive->ZeroFill || Conversion == 'X' || Conversion == 'p');
  return Form;
}

// The character before the digits: '-' for a negative d, else '+' or ' ' when asked ('+'
// never for u; p takes neither). Magnitude receives the value to print.
CHAR8 SplitSign(const PRINT_DIRECTIVE* Directive, BOOLEAN Long, UINT64 Slot, UINT64* Magnitude) {
  CHAR16 Conversion = Directive->Conversion;
  INT64 Signed = Long ? (INT64)Slot : (INT64)(INT32)(UINT32)Slot;
  *Magnitude = Long ? Slot : (UINT32)Slot;
  if (Conversion == 'd' && Signed < 0) {
    *Magnitude = 0 - (UINT64)Signed;
    return '-';
  }
  if (Conversion == 'p') return 0;
  if (Directive->ShowSign && Conversion != 'u') return '+';
  return Directive->SignSpace ? ' ' : 0;
}

// Digits are written backwards, ending at End; each returns the first digit.
UINT8* WriteHexDigits(UINT8* End, UINT64 Value) {
  UINT8* Digit = End;
  do {
    *--Digit = kDigitChars[Value & 0xF];
    Value >>= 4;
  } while (Value != 0);
  return Digit;
}

UINT8* WriteDecimalDigits(UINT8* End, UINT64 Value) {
  UINT8* Digit = End;
  do {
    *--Digit = kDigitChars[Value % 10];
    Value /= 10;
  } while (Value != 0);
  return Digit;
}

// A ',' between groups of three: 1234567 -> "1,234,567".
UINT8* WriteGroupedDigits(UINT8* End, UINT64 Value) {
  UINT8* Digit = End;
  for (UINTN Digits = 0; Digits == 0 || Value != 0; ++Digits) {
    if (Digits != 0 && Digits % 3 == 0) *--Digit = ',';
    *--Digit = kDigitChars[Value % 10];
    Value /= 10;
  }
  return Digit;
}

}  // namespace

// "%.0d" of 0 has no digits; a grouped number always has one.
VOID ConvertNumber(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, UINT64 Slot, UINT8* Scratch) {
  NUMBER_FORM Form = NumberForm(Directive);
  UINT64 Value;
  CHAR8 Prefix = SplitSign(Directive, Form.Long, Slot, &Value);
  UINTN Precision = Form.Group ? 1 : Directive->Precision;
  UINT8* End = Scratch + PRINT_SCRATCH_SIZE;
  UINT8* Digits = End;
  if (Form.Group) {
    Digits = WriteGroupedDigits(End, Value);
  } else if (Value != 0 || Precision != 0) {
    Digits = Form.Hexadecimal ? WriteHexDigits(End, Value) : WriteDecimalDigits(End, Value);
  }

  if (Prefix != 0) Precision = AddSaturated(Precision, 1);
  // "%05d" zero-fills to the width; a precision or '-' turns that off.
  if (Form.ZeroFill && Directive->WidthGiven && !Directive->LeftAlign && !Directive->PrecisionGiven)
    Precision = Directive->Width;
  Field->Text = Digits;
  Field->Length = (UINTN)(End - Digits);
  Field->Wide = FALSE;
  Field->Prefix = Prefix;
  Field->Pad = '0';
  Field->Precision = Precision;
}
