// The formatted print engine, in stages: each directive is read into a record, the routine
// of its conversion family turns it into a field, and the field's characters go to the one
// output record, which counts every character and writes it while there is room.
#include "support/Print.h"

#include "support/Arithmetic.h"
#include "support/NumberParse.h"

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

namespace {

#define STATUS_WARNING_LAST 5
#define STATUS_ERROR_LAST 33
// Holds 20 decimal digits with 6 separators, or a GUID, time or status text with its NUL.
#define SCRATCH_SIZE 38

const CHAR8 kDigitChars[] = "0123456789ABCDEF";
const CHAR8 kGuidFormat[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
const CHAR8 kTimeFormat[] = "%02d/%02d/%04d  %02d:%02d";
const CHAR8 kStatusFormat[] = "%08X";
const CHAR8 kNullString[] = "<null string>";
const CHAR8 kNullGuid[] = "<null guid>";
const CHAR8 kNullTime[] = "<null time>";
const CHAR8 kCrLf[] = "\r\n";
const CHAR8 kCr[] = "\r";

// UTF-16 texts are read low byte first, so neither they nor the output need alignment.
template <UINTN TextBytes>
CHAR16 ReadChar(const UINT8* Text) {
  if (TextBytes == 1) return Text[0];
  return (CHAR16)(Text[0] | Text[1] << 8);
}

// ---- Output ----------------------------------------------------------------------------

// Measuring is this record with no room: every character is counted, none is written.
struct OUTPUT {
  UINT8* Position;
  UINTN Room;   // characters that may still be written before the reserved terminator
  UINTN Count;  // characters emitted so far, saturating rather than wrapping
};

// The one place that counts: Length characters are counted, and the number of them that
// fit is taken from the room and returned for the caller to write (or already written).
UINTN Claim(OUTPUT* Out, UINTN Length) {
  Out->Count = AddSaturated(Out->Count, Length);
  UINTN Fits = Smaller(Length, Out->Room);
  Out->Room -= Fits;
  return Fits;
}

template <UINTN OutputBytes>
VOID Store(UINT8* Position, CHAR16 Character) {
  Position[0] = (UINT8)Character;
  if (OutputBytes == 2) Position[1] = (UINT8)(Character >> 8);
}

template <UINTN OutputBytes>
VOID EmitChar(OUTPUT* Out, CHAR16 Character) {
  if (Claim(Out, 1) == 0) return;
  Store<OutputBytes>(Out->Position, Character);
  Out->Position += OutputBytes;
}

template <UINTN OutputBytes>
VOID EmitRun(OUTPUT* Out, CHAR16 Character, UINTN Length) {
  if (Length == 0) return;
  UINTN Fits = Claim(Out, Length);
  if (Fits == 0) return;
  Out->Position = FillChars(Out->Position, Out->Position + Fits * OutputBytes, (INTN)Fits, Character, OutputBytes);
}

template <UINTN OutputBytes>
VOID EmitText(OUTPUT* Out, const UINT8* Text, UINTN Length, BOOLEAN Wide) {
  UINTN Fits = Claim(Out, Length);
  UINT8* Position = Out->Position;
  if (Wide) {
    for (UINTN Index = 0; Index < Fits; ++Index, Position += OutputBytes)
      Store<OutputBytes>(Position, ReadChar<2>(Text + 2 * Index));
  } else {
    for (UINTN Index = 0; Index < Fits; ++Index, Position += OutputBytes) Store<OutputBytes>(Position, Text[Index]);
  }
  Out->Position = Position;
}

// Copies a NUL-terminated text until its NUL or Room characters; returns the count copied.
// Four characters per room test, but each is read only after the one before it was not NUL.
template <UINTN OutputBytes, UINTN TextBytes>
UINTN CopyString(UINT8* Position, const UINT8* Text, UINTN Room) {
  UINTN Index = 0;
  for (; Index + 4 <= Room; Index += 4) {
    const UINT8* From = Text + Index * TextBytes;
    UINT8* To = Position + Index * OutputBytes;
    CHAR16 First = ReadChar<TextBytes>(From);
    if (First == 0) return Index;
    Store<OutputBytes>(To, First);
    CHAR16 Second = ReadChar<TextBytes>(From + TextBytes);
    if (Second == 0) return Index + 1;
    Store<OutputBytes>(To + OutputBytes, Second);
    CHAR16 Third = ReadChar<TextBytes>(From + 2 * TextBytes);
    if (Third == 0) return Index + 2;
    Store<OutputBytes>(To + 2 * OutputBytes, Third);
    CHAR16 Fourth = ReadChar<TextBytes>(From + 3 * TextBytes);
    if (Fourth == 0) return Index + 3;
    Store<OutputBytes>(To + 3 * OutputBytes, Fourth);
  }
  for (; Index < Room; ++Index) {
    CHAR16 Character = ReadChar<TextBytes>(Text + Index * TextBytes);
    if (Character == 0) return Index;
    Store<OutputBytes>(Position + Index * OutputBytes, Character);
  }
  return Index;
}

// A string argument in one pass: copied while it fits, its length found on the way. When
// the buffer ends first (or when measuring) the length comes from a bounded scan.
template <UINTN OutputBytes>
UINTN EmitString(OUTPUT* Out, const UINT8* Text, BOOLEAN Wide) {
  UINTN Copied = Wide ? CopyString<OutputBytes, 2>(Out->Position, Text, Out->Room)
                      : CopyString<OutputBytes, 1>(Out->Position, Text, Out->Room);
  UINTN Length = Copied;
  if (Copied == Out->Room)
    Length = Wide ? BoundedLength((const CHAR16*)Text, MAX_TEXT_BOUND) : AsciiBoundedLength((const CHAR8*)Text);
  Out->Position += Claim(Out, Length) * OutputBytes;
  return Length;
}

// Plain format characters are each a field of one with no width: a run of them is copied
// while it fits and counted whole. Returns the format at the character that ended the run.
template <UINTN OutputBytes, UINTN FormatBytes>
const UINT8* EmitPlainRun(OUTPUT* Out, const UINT8* Format) {
  UINTN Room = Out->Room;
  UINTN Index = 0;
  for (;; ++Index) {
    CHAR16 Character = ReadChar<FormatBytes>(Format + Index * FormatBytes);
    if (IsFormatStop(Character)) break;
    if (Index < Room) Store<OutputBytes>(Out->Position + Index * OutputBytes, Character);
  }
  Out->Position += Claim(Out, Index) * OutputBytes;
  return Format + Index * FormatBytes;
}

// ---- Directive -------------------------------------------------------------------------

struct DIRECTIVE {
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
// returns the format position after it (at the NUL when the directive is cut short).
// Inlined: most directives are one letter, which a call would cost more than reading.
template <UINTN FormatBytes>
__attribute__((always_inline)) inline const UINT8* ReadDirective(const UINT8* Format, DIRECTIVE* Directive, VA_LIST& Arguments) {
  BOOLEAN AfterDot = FALSE;
  for (;;) {
    CHAR16 Character = ReadChar<FormatBytes>(Format);
    if (IsDecimalCharacter(Character)) {
      // "%05d": the '0' sets zero-fill and starts the width; after '.' it is a digit.
      if (Character == '0' && !AfterDot) Directive->ZeroFill = TRUE;
      UINTN Value = 0;
      for (; IsDecimalCharacter(Character); Character = ReadChar<FormatBytes>(Format)) {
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

// ---- Conversions: one routine per family ----------------------------------------------

// The text of one field. Precision is the least number of characters before the width is
// applied, the prefix included; Pad fills the text up to it.
struct FIELD {
  const UINT8* Text;
  UINTN Length;
  BOOLEAN Wide;
  CHAR8 Prefix;
  CHAR8 Pad;
  UINTN Precision;
};

VOID SetTextField(FIELD* Field, const DIRECTIVE* Directive, const VOID* Text, UINTN Length, BOOLEAN Wide) {
  Field->Text = (const UINT8*)Text;
  Field->Length = Directive->PrecisionGiven ? Smaller(Length, Directive->Precision) : Length;
  Field->Wide = Wide;
  Field->Prefix = 0;
  Field->Pad = ' ';
  Field->Precision = Directive->PrecisionGiven ? Directive->Precision : 1;
}

// A single character: the c argument, an unknown conversion, a plain format character.
VOID SetCharField(FIELD* Field, const DIRECTIVE* Directive, CHAR16 Character, UINT8* Scratch) {
  Scratch[0] = (UINT8)Character;
  Scratch[1] = (UINT8)(Character >> 8);
  SetTextField(Field, Directive, Scratch, Character == 0 ? 0 : 1, TRUE);
}

// ---- Numbers

// How a number conversion reads its slot and lays out its digits.
struct NUMBER_FORM {
  BOOLEAN Hexadecimal;
  BOOLEAN Long;
  BOOLEAN Group;
  BOOLEAN ZeroFill;
};

NUMBER_FORM NumberForm(const DIRECTIVE* Directive) {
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
CHAR8 SplitSign(const DIRECTIVE* Directive, BOOLEAN Long, UINT64 Slot, UINT64* Magnitude) {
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

// "%.0d" of 0 has no digits; a grouped number always has one.
VOID ConvertNumber(FIELD* Field, const DIRECTIVE* Directive, UINT64 Slot, UINT8* Scratch) {
  NUMBER_FORM Form = NumberForm(Directive);
  UINT64 Value;
  CHAR8 Prefix = SplitSign(Directive, Form.Long, Slot, &Value);
  UINTN Precision = Form.Group ? 1 : Directive->Precision;
  UINT8* End = Scratch + SCRATCH_SIZE;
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

// ---- Strings

// Without a precision a string is read at most MAX_TEXT_BOUND characters, the limit of every
// text the engine accepts; with one, never past it, so a field need not be NUL-terminated.
VOID ConvertString(FIELD* Field, const DIRECTIVE* Directive, const VOID* Text, BOOLEAN Wide) {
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

// ---- GUID, time and status

UINT64 ReadLittleEndian(const UINT8* Bytes, UINTN Size) {
  UINT64 Value = 0;
  for (UINTN Index = Size; Index != 0; --Index) Value = Value << 8 | Bytes[Index - 1];
  return Value;
}

// Each writes the text of a record (or a status value) into Scratch, or names a fixed text,
// and returns it with its Length. The records are read bytewise because they may sit
// unaligned inside a packed node.
typedef const CHAR8* (*RECORD_TEXT)(UINT64 Slot, CHAR8* Scratch, UINTN* Length);

const CHAR8* GuidText(UINT64 Slot, CHAR8* Scratch, UINTN* Length) {
  const UINT8* Guid = (const UINT8*)(UINTN)Slot;
  const UINT8* Data4 = Guid + 8;
  *Length = FormatWithFlags(Scratch, SCRATCH_SIZE, 0, kGuidFormat, ReadLittleEndian(Guid, 4),
                            ReadLittleEndian(Guid + 4, 2), ReadLittleEndian(Guid + 6, 2), (UINT64)Data4[0],
                            (UINT64)Data4[1], (UINT64)Data4[2], (UINT64)Data4[3], (UINT64)Data4[4], (UINT64)Data4[5],
                            (UINT64)Data4[6], (UINT64)Data4[7]);
  return Scratch;
}

// EFI_TIME: Year (2 bytes), Month, Day, Hour, Minute.
const CHAR8* TimeText(UINT64 Slot, CHAR8* Scratch, UINTN* Length) {
  const UINT8* Time = (const UINT8*)(UINTN)Slot;
  *Length = FormatWithFlags(Scratch, SCRATCH_SIZE, 0, kTimeFormat, (UINT64)Time[2], (UINT64)Time[3],
                            ReadLittleEndian(Time, 2), (UINT64)Time[4], (UINT64)Time[5]);
  return Scratch;
}

// A known warning or error by name, any other status as eight hexadecimal digits.
const CHAR8* StatusText(UINT64 Status, CHAR8* Scratch, UINTN* Length) {
  UINT64 Code = Status & ~EFI_ERROR_BIT;
  const CHAR8* Known = NULL;
  if (Status <= STATUS_WARNING_LAST) {
    Known = StatusTextTable[Status];
  } else if (EFI_ERROR(Status) && Code >= 1 && Code <= STATUS_ERROR_LAST) {
    Known = StatusTextTable[STATUS_WARNING_LAST + Code];
  }
  if (Known == NULL) {
    *Length = FormatWithFlags(Scratch, SCRATCH_SIZE, 0, kStatusFormat, Status);
    return Scratch;
  }
  *Length = AsciiBoundedLength(Known);
  return Known;
}

struct RECORD_CONVERSION {
  CHAR16 Conversion;
  const CHAR8* NullText;  // the text of a NULL record; a status is a value, never NULL
  RECORD_TEXT Text;
};

const RECORD_CONVERSION kRecordConversions[] = {
    {'g', kNullGuid, GuidText},
    {'t', kNullTime, TimeText},
    {'r', NULL,      StatusText},
};

// Laid out like an ASCII string argument. Conversion is one of the table's.
VOID ConvertRecord(FIELD* Field, const DIRECTIVE* Directive, UINT64 Slot, UINT8* Scratch) {
  const RECORD_CONVERSION* Row = kRecordConversions;
  while (Row->Conversion != Directive->Conversion) ++Row;
  const CHAR8* Text = Row->NullText;
  UINTN Length = 0;
  if (Slot == 0 && Text != NULL) {
    Length = AsciiBoundedLength(Text);
  } else {
    Text = Row->Text(Slot, (CHAR8*)Scratch, &Length);
  }
  SetTextField(Field, Directive, Text, Length, FALSE);
}

// LF and LF CR give CR LF, CR LF stays, a lone CR stays; returns the format after the pair.
template <UINTN FormatBytes>
const UINT8* ConvertLineEnd(FIELD* Field, const DIRECTIVE* Directive, CHAR16 Character, const UINT8* Format) {
  CHAR16 Partner = Character == '\n' ? '\r' : '\n';
  BOOLEAN Pair = ReadChar<FormatBytes>(Format) == Partner;
  if (Pair) Format += FormatBytes;
  if (Character == '\n' || Pair) {
    SetTextField(Field, Directive, kCrLf, 2, FALSE);
  } else {
    SetTextField(Field, Directive, kCr, 1, FALSE);
  }
  return Format;
}

// ---- Layout and main loop --------------------------------------------------------------

// ("%+04d", 1) -> "+001": blanks to the width, the prefix, pad to the precision, the text.
template <UINTN OutputBytes>
VOID EmitField(OUTPUT* Out, const DIRECTIVE* Directive, const FIELD* Field) {
  UINTN Count = Field->Length + (Field->Prefix != 0);
  UINTN Precision = Field->Precision > Count ? Field->Precision : Count;
  UINTN Blanks = Directive->WidthGiven && Directive->Width > Precision ? Directive->Width - Precision : 0;
  if (!Directive->LeftAlign) EmitRun<OutputBytes>(Out, ' ', Blanks);
  if (Field->Prefix != 0) EmitChar<OutputBytes>(Out, (CHAR16)Field->Prefix);
  EmitRun<OutputBytes>(Out, (CHAR16)Field->Pad, Precision - Count);
  EmitText<OutputBytes>(Out, Field->Text, Field->Length, Field->Wide);
  if (Directive->LeftAlign) EmitRun<OutputBytes>(Out, ' ', Blanks);
}

// A string with neither precision nor blanks before it is copied while its length is found.
template <UINTN OutputBytes>
VOID EmitStringArgument(OUTPUT* Out, const DIRECTIVE* Directive, UINT64 Slot) {
  const VOID* Text = (const VOID*)(UINTN)Slot;
  BOOLEAN Wide = Directive->Conversion != 'a';
  if (Text == NULL) {
    Text = kNullString;
    Wide = FALSE;
  }
  if (Directive->PrecisionGiven || (Directive->WidthGiven && !Directive->LeftAlign)) {
    FIELD Field;
    ConvertString(&Field, Directive, Text, Wide);
    EmitField<OutputBytes>(Out, Directive, &Field);
    return;
  }
  UINTN Length = EmitString<OutputBytes>(Out, (const UINT8*)Text, Wide);
  if (Directive->WidthGiven && Directive->Width > Length) EmitRun<OutputBytes>(Out, ' ', Directive->Width - Length);
}

// One conversion, its argument read from the list.
template <UINTN OutputBytes>
VOID EmitConversion(OUTPUT* Out, const DIRECTIVE* Directive, VA_LIST& Arguments) {
  UINT8 Scratch[SCRATCH_SIZE];
  FIELD Field;
  switch (Directive->Conversion) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'p': ConvertNumber(&Field, Directive, VA_ARG(Arguments, UINT64), Scratch); break;
    case 'a':
    case 's':
    case 'S': EmitStringArgument<OutputBytes>(Out, Directive, VA_ARG(Arguments, UINT64)); return;
    case 'g':
    case 't':
    case 'r': ConvertRecord(&Field, Directive, VA_ARG(Arguments, UINT64), Scratch); break;
    case 'c': SetCharField(&Field, Directive, (CHAR16)VA_ARG(Arguments, UINT64), Scratch); break;
    default: SetCharField(&Field, Directive, Directive->Conversion, Scratch); break;
  }
  EmitField<OutputBytes>(Out, Directive, &Field);
}

template <UINTN OutputBytes, UINTN FormatBytes>
VOID FormatLoop(OUTPUT* Out, BOOLEAN StopWhenFull, const UINT8* Format, VA_LIST& Arguments) {
  for (;;) {
    if (StopWhenFull && Out->Room == 0) return;
    CHAR16 Character = ReadChar<FormatBytes>(Format);
    if (!IsFormatStop(Character)) {
      Format = EmitPlainRun<OutputBytes, FormatBytes>(Out, Format);
      continue;
    }
    if (Character == 0) return;
    Format += FormatBytes;
    DIRECTIVE Directive = {};
    Directive.Precision = 1;
    if (Character == '%') {
      Format = ReadDirective<FormatBytes>(Format, &Directive, Arguments);
      Character = Directive.Conversion;
      if (Character == 0) {
        // "abc%5" -> "abc" and five blanks: an empty text in its field, then the end.
        EmitRun<OutputBytes>(Out, ' ', Directive.WidthGiven ? Directive.Width : 0);
        return;
      }
    }
    if (Character == '\n' || Character == '\r') {
      FIELD Field;
      Format = ConvertLineEnd<FormatBytes>(&Field, &Directive, Character, Format);
      EmitField<OutputBytes>(Out, &Directive, &Field);
    } else {
      EmitConversion<OutputBytes>(Out, &Directive, Arguments);
    }
  }
}

}  // namespace

namespace {

// Measuring is printing with no room: every character is counted, none is written. A plain
// print stops at a full buffer; a counted one goes on counting to the end of the format.
UINTN FormatInto(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, VA_LIST& Arguments,
                 BOOLEAN Counted) {
  BOOLEAN Printing = (Flags & FORMAT_MEASURE_ONLY) == 0;
  BOOLEAN WideOutput = (Flags & FORMAT_WIDE_OUTPUT) != 0;
  BOOLEAN WideFormat = (Flags & FORMAT_WIDE_FORMAT) != 0;
  if (Printing && BufferSize != 0 && Buffer == NULL) return 0;
  if (Format == NULL || BufferSize > MAX_TEXT_LENGTH) return 0;
  UINTN FormatLength = WideFormat ? BoundedLength((const CHAR16*)Format, MAX_TEXT_BOUND)
                                  : AsciiBoundedLength((const CHAR8*)Format);
  if (FormatLength > MAX_TEXT_LENGTH) return 0;
  if (Printing && BufferSize == 0) return 0;

  OUTPUT Out = {};
  if (Printing) {
    Out.Position = (UINT8*)Buffer;
    Out.Room = BufferSize - 1;
  }
  BOOLEAN StopWhenFull = Printing && !Counted;
  const UINT8* Text = (const UINT8*)Format;
  if (WideOutput) {
    if (WideFormat) FormatLoop<2, 2>(&Out, StopWhenFull, Text, Arguments);
    else FormatLoop<2, 1>(&Out, StopWhenFull, Text, Arguments);
  } else {
    if (WideFormat) FormatLoop<1, 2>(&Out, StopWhenFull, Text, Arguments);
    else FormatLoop<1, 1>(&Out, StopWhenFull, Text, Arguments);
  }
  if (!Printing) return Out.Count;
  UINTN BytesPerCharacter = WideOutput ? 2 : 1;
  FillChars(Out.Position, Out.Position + BytesPerCharacter, 1, 0, BytesPerCharacter);
  return Counted ? Out.Count : BufferSize - 1 - Out.Room;
}

}  // namespace

UINTN FormatCore(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, VA_LIST Arguments) {
  return FormatInto(Buffer, BufferSize, Flags, Format, Arguments, FALSE);
}

UINTN FormatCounted(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, VA_LIST Arguments) {
  return FormatInto(Buffer, BufferSize, Flags, Format, Arguments, TRUE);
}

UINTN EFIAPI FormatUnicode(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, ...) {
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  UINTN Length = FormatCore(Buffer, BufferSize / 2, FORMAT_WIDE_OUTPUT | FORMAT_WIDE_FORMAT, Format, Arguments);
  VA_END(Arguments);
  return Length;
}

UINTN EFIAPI FormatWithFlags(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, ...) {
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  UINTN Length = FormatCore(Buffer, BufferSize, Flags, Format, Arguments);
  VA_END(Arguments);
  return Length;
}

UINT8* FillChars(UINT8* Position, UINT8* End, INTN Count, UINT16 Character, UINTN BytesPerCharacter) {
  for (; Count > 0 && Position < End; --Count) {
    Position[0] = (UINT8)Character;
    if (BytesPerCharacter == 2) Position[1] = (UINT8)(Character >> 8);
    Position += BytesPerCharacter;
  }
  return Position;
}
