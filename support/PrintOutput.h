// The print engine's last stage: every character goes out through one output record, which
// counts it and writes it while there is room. Measuring is this stage with no room.
#pragma once
#include "support/Arithmetic.h"
#include "support/NumberParse.h"
#include "support/Print.h"
#include "support/PrintConvert.h"

struct PRINT_OUTPUT {
  UINT8* Position;
  UINTN Room;   // characters that may still be written before the reserved terminator
  UINTN Count;  // characters emitted so far, saturating rather than wrapping
};

// The one place that counts: Length characters are counted, and the number of them that
// fit is taken from the room and returned for the caller to write (or already written).
static inline UINTN Claim(PRINT_OUTPUT* Out, UINTN Length) {
  Out->Count = AddSaturated(Out->Count, Length);
  UINTN Fits = Smaller(Length, Out->Room);
  Out->Room -= Fits;
  return Fits;
}

template <UINTN OutputBytes>
static VOID EmitChar(PRINT_OUTPUT* Out, CHAR16 Character) {
  if (Claim(Out, 1) == 0) return;
  StoreChar<OutputBytes>(Out->Position, Character);
  Out->Position += OutputBytes;
}

template <UINTN OutputBytes>
static VOID EmitRun(PRINT_OUTPUT* Out, CHAR16 Character, UINTN Length) {
  if (Length == 0) return;
  UINTN Fits = Claim(Out, Length);
  if (Fits == 0) return;
  Out->Position = FillChars(Out->Position, Out->Position + Fits * OutputBytes, (INTN)Fits, Character, OutputBytes);
}

template <UINTN OutputBytes>
static VOID EmitText(PRINT_OUTPUT* Out, const UINT8* Text, UINTN Length, BOOLEAN Wide) {
  UINTN Fits = Claim(Out, Length);
  UINT8* Position = Out->Position;
  if (Wide) {
    for (UINTN Index = 0; Index < Fits; ++Index, Position += OutputBytes)
      StoreChar<OutputBytes>(Position, ReadChar<2>(Text + 2 * Index));
  } else {
    for (UINTN Index = 0; Index < Fits; ++Index, Position += OutputBytes) StoreChar<OutputBytes>(Position, Text[Index]);
  }
  Out->Position = Position;
}

// Copies a NUL-terminated text until its NUL or Room characters; returns the count copied.
// Four characters per room test, but each is read only after the one before it was not NUL.
template <UINTN OutputBytes, UINTN TextBytes>
static UINTN CopyString(UINT8* Position, const UINT8* Text, UINTN Room) {
  UINTN Index = 0;
  for (; Index + 4 <= Room; Index += 4) {
    const UINT8* From = Text + Index * TextBytes;
    UINT8* To = Position + Index * OutputBytes;
    CHAR16 First = ReadChar<TextBytes>(From);
    if (First == 0) return Index;
    StoreChar<OutputBytes>(To, First);
    CHAR16 Second = ReadChar<TextBytes>(From + TextBytes);
    if (Second == 0) return Index + 1;
    StoreChar<OutputBytes>(To + OutputBytes, Second);
    CHAR16 Third = ReadChar<TextBytes>(From + 2 * TextBytes);
    if (Third == 0) return Index + 2;
    StoreChar<OutputBytes>(To + 2 * OutputBytes, Third);
    CHAR16 Fourth = ReadChar<TextBytes>(From + 3 * TextBytes);
    if (Fourth == 0) return Index + 3;
    StoreChar<OutputBytes>(To + 3 * OutputBytes, Fourth);
  }
  for (; Index < Room; ++Index) {
    CHAR16 Character = ReadChar<TextBytes>(Text + Index * TextBytes);
    if (Character == 0) return Index;
    StoreChar<OutputBytes>(Position + Index * OutputBytes, Character);
  }
  return Index;
}

// A string argument in one pass: copied while it fits, its length found on the way. When
// the buffer ends first (or when measuring) the length comes from a bounded scan.
template <UINTN OutputBytes>
static UINTN EmitString(PRINT_OUTPUT* Out, const UINT8* Text, BOOLEAN Wide) {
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
static const UINT8* EmitPlainRun(PRINT_OUTPUT* Out, const UINT8* Format) {
  UINTN Room = Out->Room;
  UINTN Index = 0;
  for (;; ++Index) {
    CHAR16 Character = ReadChar<FormatBytes>(Format + Index * FormatBytes);
    if (IsFormatStop(Character)) break;
    if (Index < Room) StoreChar<OutputBytes>(Out->Position + Index * OutputBytes, Character);
  }
  Out->Position += Claim(Out, Index) * OutputBytes;
  return Format + Index * FormatBytes;
}

// ("%+04d", 1) -> "+001": blanks to the width, the prefix, pad to the precision, the text.
template <UINTN OutputBytes>
static VOID EmitField(PRINT_OUTPUT* Out, const PRINT_DIRECTIVE* Directive, const PRINT_FIELD* Field) {
  UINTN Count = Field->Length + (Field->Prefix != 0);
  UINTN Precision = Field->Precision > Count ? Field->Precision : Count;
  UINTN Blanks = Directive->WidthGiven && Directive->Width > Precision ? Directive->Width - Precision : 0;
  if (!Directive->LeftAlign) EmitRun<OutputBytes>(Out, ' ', Blanks);
  if (Field->Prefix != 0) EmitChar<OutputBytes>(Out, (CHAR16)Field->Prefix);
  EmitRun<OutputBytes>(Out, (CHAR16)Field->Pad, Precision - Count);
  EmitText<OutputBytes>(Out, Field->Text, Field->Length, Field->Wide);
  if (Directive->LeftAlign) EmitRun<OutputBytes>(Out, ' ', Blanks);
}
