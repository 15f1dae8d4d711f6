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

PRINT_WIDTH_ROUTINE VOID EmitChar(PRINT_OUTPUT* Out, CHAR16 Character, UINTN OutputBytes) {
  if (Claim(Out, 1) == 0) return;
  StoreChar(Out->Position, Character, OutputBytes);
  Out->Position += OutputBytes;
}

PRINT_WIDTH_ROUTINE VOID EmitRun(PRINT_OUTPUT* Out, CHAR16 Character, UINTN Length, UINTN OutputBytes) {
  if (Length == 0) return;
  UINTN Fits = Claim(Out, Length);
  if (Fits == 0) return;
  Out->Position = FillChars(Out->Position, Out->Position + Fits * OutputBytes, (INTN)Fits, Character, OutputBytes);
}

PRINT_WIDTH_ROUTINE VOID EmitText(PRINT_OUTPUT* Out, const UINT8* Text, UINTN Length, BOOLEAN Wide,
                                  UINTN OutputBytes) {
  UINTN Fits = Claim(Out, Length);
  UINT8* Position = Out->Position;
  if (Wide) {
    for (UINTN Index = 0; Index < Fits; ++Index, Position += OutputBytes)
      StoreChar(Position, ReadChar(Text + 2 * Index, 2), OutputBytes);
  } else {
    for (UINTN Index = 0; Index < Fits; ++Index, Position += OutputBytes) StoreChar(Position, Text[Index], OutputBytes);
  }
  Out->Position = Position;
}

// Copies a NUL-terminated text until its NUL or Room characters; returns the count copied.
// The host build takes four characters per room test, each read only after the one before
// it was not NUL; the image copies one at a time, which saves it 256 bytes.
PRINT_WIDTH_ROUTINE UINTN CopyString(UINT8* Position, UINTN OutputBytes, const UINT8* Text, UINTN TextBytes,
                                     UINTN Room) {
  UINTN Index = 0;
#ifdef FIRMWARE_HOST_BUILD
  for (; Index + 4 <= Room; Index += 4) {
    const UINT8* From = Text + Index * TextBytes;
    UINT8* To = Position + Index * OutputBytes;
    CHAR16 First = ReadChar(From, TextBytes);
    if (First == 0) return Index;
    StoreChar(To, First, OutputBytes);
    CHAR16 Second = ReadChar(From + TextBytes, TextBytes);
    if (Second == 0) return Index + 1;
    StoreChar(To + OutputBytes, Second, OutputBytes);
    CHAR16 Third = ReadChar(From + 2 * TextBytes, TextBytes);
    if (Third == 0) return Index + 2;
    StoreChar(To + 2 * OutputBytes, Third, OutputBytes);
    CHAR16 Fourth = ReadChar(From + 3 * TextBytes, TextBytes);
    if (Fourth == 0) return Index + 3;
    StoreChar(To + 3 * OutputBytes, Fourth, OutputBytes);
  }
#endif
  for (; Index < Room; ++Index) {
    CHAR16 Character = ReadChar(Text + Index * TextBytes, TextBytes);
    if (Character == 0) return Index;
    StoreChar(Position + Index * OutputBytes, Character, OutputBytes);
  }
  return Index;
}

// A string argument in one pass: copied while it fits, its length found on the way. When
// the buffer ends first (or when measuring) the length comes from a bounded scan.
PRINT_WIDTH_ROUTINE UINTN EmitString(PRINT_OUTPUT* Out, const UINT8* Text, BOOLEAN Wide, UINTN OutputBytes) {
  UINTN Copied = Wide ? CopyString(Out->Position, OutputBytes, Text, 2, Out->Room)
                      : CopyString(Out->Position, OutputBytes, Text, 1, Out->Room);
  UINTN Length = Copied;
  if (Copied == Out->Room)
    Length = Wide ? BoundedLength((const CHAR16*)Text, MAX_TEXT_BOUND) : AsciiBoundedLength((const CHAR8*)Text);
  Out->Position += Claim(Out, Length) * OutputBytes;
  return Length;
}

// Plain format characters are each a field of one with no width: a run of them is copied
// while it fits and counted whole. Returns the format at the character that ended the run.
PRINT_WIDTH_ROUTINE const UINT8* EmitPlainRun(PRINT_OUTPUT* Out, UINTN OutputBytes, const UINT8* Format,
                                               UINTN FormatBytes) {
  UINTN Room = Out->Room;
  UINTN Index = 0;
  for (;; ++Index) {
    CHAR16 Character = ReadChar(Format + Index * FormatBytes, FormatBytes);
    if (IsFormatStop(Character)) break;
    if (Index < Room) StoreChar(Out->Position + Index * OutputBytes, Character, OutputBytes);
  }
  Out->Position += Claim(Out, Index) * OutputBytes;
  return Format + Index * FormatBytes;
}

// ("%+04d", 1) -> "+001": blanks to the width, the prefix, pad to the precision, the text.
PRINT_WIDTH_ROUTINE VOID EmitField(PRINT_OUTPUT* Out, const PRINT_DIRECTIVE* Directive, const PRINT_FIELD* Field,
                                   UINTN OutputBytes) {
  UINTN Count = Field->Length + (Field->Prefix != 0);
  UINTN Precision = Field->Precision > Count ? Field->Precision : Count;
  UINTN Blanks = Directive->WidthGiven && Directive->Width > Precision ? Directive->Width - Precision : 0;
  if (!Directive->LeftAlign) EmitRun(Out, ' ', Blanks, OutputBytes);
  if (Field->Prefix != 0) EmitChar(Out, (CHAR16)Field->Prefix, OutputBytes);
  EmitRun(Out, (CHAR16)Field->Pad, Precision - Count, OutputBytes);
  EmitText(Out, Field->Text, Field->Length, Field->Wide, OutputBytes);
  if (Directive->LeftAlign) EmitRun(Out, ' ', Blanks, OutputBytes);
}
