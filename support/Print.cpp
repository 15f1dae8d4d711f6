// The formatted print engine, in stages: each directive is read into a record
// (PrintDirective.h), the routine of its conversion family turns it into a field
// (PrintConvert.h: numbers, texts, records), and the field's characters go to the one
// output record (PrintOutput.h), which counts every character and writes it while there is
// room. This file is the loop that joins them, with the format's line ends, and the
// engine's entry points.
#include "support/Print.h"

#include "support/NumberParse.h"
#include "support/PrintConvert.h"
#include "support/PrintDirective.h"
#include "support/PrintOutput.h"

namespace {

// A string with neither precision nor blanks before it is copied while its length is found.
PRINT_WIDTH_ROUTINE VOID EmitStringArgument(PRINT_OUTPUT* Out, const PRINT_DIRECTIVE* Directive, UINT64 Slot,
                                            UINTN OutputBytes) {
  BOOLEAN Wide;
  const UINT8* Text = StringArgument(Directive->Conversion, Slot, &Wide);
  if (Directive->PrecisionGiven || (Directive->WidthGiven && !Directive->LeftAlign)) {
    PRINT_FIELD Field;
    ConvertString(&Field, Directive, Text, Wide);
    EmitField(Out, Directive, &Field, OutputBytes);
    return;
  }
  UINTN Length = EmitString(Out, Text, Wide, OutputBytes);
  if (Directive->WidthGiven && Directive->Width > Length) EmitRun(Out, ' ', Directive->Width - Length, OutputBytes);
}

// One conversion, its argument read from the list.
PRINT_WIDTH_ROUTINE VOID EmitConversion(PRINT_OUTPUT* Out, const PRINT_DIRECTIVE* Directive, VA_LIST& Arguments,
                                        UINTN OutputBytes) {
  UINT8 Scratch[PRINT_SCRATCH_SIZE];
  PRINT_FIELD Field;
  switch (Directive->Conversion) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'p': ConvertNumber(&Field, Directive, VA_ARG(Arguments, UINT64), Scratch); break;
    case 'a':
    case 's':
    case 'S': EmitStringArgument(Out, Directive, VA_ARG(Arguments, UINT64), OutputBytes); return;
    case 'g':
    case 't':
    case 'r': ConvertRecord(&Field, Directive, VA_ARG(Arguments, UINT64), Scratch); break;
    case 'c': ConvertCharacter(&Field, Directive, (CHAR16)VA_ARG(Arguments, UINT64), Scratch); break;
    default: ConvertCharacter(&Field, Directive, Directive->Conversion, Scratch); break;
  }
  EmitField(Out, Directive, &Field, OutputBytes);
}

const CHAR8 kCrLf[] = "\r\n";
const CHAR8 kCr[] = "\r";

// A line end of the format, Character (LF or CR), and Next, the format character after it:
// LF and LF CR give CR LF, CR LF stays, a lone CR stays. A directive may end in one
// ("%5\n"), so it is laid out as a field. Returns whether Next was part of it. Line ends
// inside string arguments are copied unchanged.
BOOLEAN LineEndField(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, CHAR16 Character, CHAR16 Next) {
  BOOLEAN Pair = Next == (Character == '\n' ? '\r' : '\n');
  if (Character == '\n' || Pair) {
    SetTextField(Field, Directive, kCrLf, 2, FALSE);
  } else {
    SetTextField(Field, Directive, kCr, 1, FALSE);
  }
  return Pair;
}

PRINT_WIDTH_ROUTINE VOID FormatLoop(PRINT_OUTPUT* Out, UINTN OutputBytes, BOOLEAN StopWhenFull, const UINT8* Format,
                                    UINTN FormatBytes, VA_LIST& Arguments) {
  for (;;) {
    if (StopWhenFull && Out->Room == 0) return;
    CHAR16 Character = ReadChar(Format, FormatBytes);
    if (!IsFormatStop(Character)) {
      Format = EmitPlainRun(Out, OutputBytes, Format, FormatBytes);
      continue;
    }
    if (Character == 0) return;
    Format += FormatBytes;
    PRINT_DIRECTIVE Directive = {};
    Directive.Precision = 1;
    if (Character == '%') {
      Format = ReadDirective(Format, FormatBytes, &Directive, Arguments);
      Character = Directive.Conversion;
      if (Character == 0) {
        // "abc%5" -> "abc" and five blanks: an empty text in its field, then the end.
        EmitRun(Out, ' ', Directive.WidthGiven ? Directive.Width : 0, OutputBytes);
        return;
      }
    }
    if (Character == '\n' || Character == '\r') {
      PRINT_FIELD Field;
      if (LineEndField(&Field, &Directive, Character, ReadChar(Format, FormatBytes))) Format += FormatBytes;
      EmitField(Out, &Directive, &Field, OutputBytes);
    } else {
      EmitConversion(Out, &Directive, Arguments, OutputBytes);
    }
  }
}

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

  PRINT_OUTPUT Out = {};
  if (Printing) {
    Out.Position = (UINT8*)Buffer;
    Out.Room = BufferSize - 1;
  }
  BOOLEAN StopWhenFull = Printing && !Counted;
  const UINT8* Text = (const UINT8*)Format;
  // Constant widths, so that the host build's inlined loops are specialised (see
  // PRINT_WIDTH_ROUTINE); the image's one loop takes them as they come.
  if (WideOutput) {
    if (WideFormat) FormatLoop(&Out, 2, StopWhenFull, Text, 2, Arguments);
    else FormatLoop(&Out, 2, StopWhenFull, Text, 1, Arguments);
  } else {
    if (WideFormat) FormatLoop(&Out, 1, StopWhenFull, Text, 2, Arguments);
    else FormatLoop(&Out, 1, StopWhenFull, Text, 1, Arguments);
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
