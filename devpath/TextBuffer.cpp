// The growing UTF-16 buffer of node-to-text conversion.
#include "devpath/DevicePath.h"
#include "support/Arithmetic.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "support/Print.h"

namespace {

const UINTN kMeasureFlags = FORMAT_MEASURE_ONLY | FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT;
const UINTN kPrintFlags = FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT;

// The print engine refuses an output size above MAX_TEXT_LENGTH characters. Growth leaves
// at most 2n + 2 characters free, so a piece below half that limit always fits one call.
const UINTN kLongestPiece = MAX_TEXT_LENGTH / 2 - 1;

// Characters from the end of the text to the end of the buffer, the terminator's included,
// as many as the print engine takes.
UINTN RoomLeft(const TEXT_BUFFER* Buffer) {
  if (Buffer->Text == NULL) return 0;
  return Smaller((Buffer->Size - 2 * Buffer->Length) / 2, MAX_TEXT_LENGTH);
}

// A piece that fits the room left is printed in one pass; one that does not is counted on
// the way, the buffer grows, and the piece is printed again from a fresh copy of the list.
CHAR16* AppendList(TEXT_BUFFER* Buffer, const CHAR16* Format, VA_LIST Arguments) {
  UINTN Room = RoomLeft(Buffer);
  VA_LIST First;
  VA_COPY(First, Arguments);
  UINTN Added = Room != 0 ? FormatCounted(Buffer->Text + Buffer->Length, Room, kPrintFlags, Format, First)
                          : FormatCore(NULL, 0, kMeasureFlags, Format, First);
  VA_END(First);
  if (Added > kLongestPiece) {
    SpendTextBuffer(Buffer);
    return NULL;
  }
  // Only a buffer with its text has room, so a piece that fits was printed whole.
  if ((Buffer->Length + Added) * 2 + 2 <= Buffer->Size) {
    Buffer->Length += Added;
    return Buffer->Text;
  }

  // Only the text in use is carried; the new room is twice the piece plus two characters.
  UINTN NewSize = 2 * Buffer->Length + 4 * Added + 4;
  CHAR16* Grown = (CHAR16*)ReallocateBuffer(2 * Buffer->Length, NewSize, Buffer->Text);
  Buffer->Size = NewSize;
  if (Grown == NULL) {
    SpendTextBuffer(Buffer);
    return NULL;
  }
  Buffer->Text = Grown;
  VA_LIST Second;
  VA_COPY(Second, Arguments);
  FormatCore(Buffer->Text + Buffer->Length, RoomLeft(Buffer), kPrintFlags, Format, Second);
  VA_END(Second);
  Buffer->Length += Added;
  return Buffer->Text;
}

}  // namespace

CHAR16* EFIAPI AppendText(TEXT_BUFFER* Buffer, const CHAR16* Format, ...) {
  if (TextBufferSpent(Buffer)) return NULL;
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  CHAR16* Text = AppendList(Buffer, Format, Arguments);
  VA_END(Arguments);
  return Text;
}

BOOLEAN ReserveText(TEXT_BUFFER* Buffer, UINTN Characters) {
  if (TextBufferSpent(Buffer)) return FALSE;
  if (Characters > MAX_TEXT_LENGTH) {
    SpendTextBuffer(Buffer);
    return FALSE;
  }
  UINTN Needed = 2 * (Buffer->Length + Characters) + 2;
  if (Buffer->Text == NULL) {
    // A fresh buffer carries nothing, so nothing need be zeroed: it starts as GrowBuffer would.
    UINTN Size = Larger(Needed, 64);
    Buffer->Text = (CHAR16*)AllocateBuffer(Size);
    if (Buffer->Text == NULL) {
      SpendTextBuffer(Buffer);
      return FALSE;
    }
    Buffer->Text[Buffer->Length] = 0;
    Buffer->Size = Size;
    return TRUE;
  }
  // GrowBuffer leaves Size as it was when the pool is empty.
  CHAR16* Grown = (CHAR16*)GrowBuffer(Buffer->Text, 2 * Buffer->Length, &Buffer->Size, Needed);
  if (Grown == NULL) {
    SpendTextBuffer(Buffer);
    return FALSE;
  }
  Buffer->Text = Grown;
  return TRUE;
}

VOID AppendCharacter(TEXT_BUFFER* Buffer, CHAR16 Character) {
  if (!ReserveText(Buffer, 1)) return;
  Buffer->Text[Buffer->Length++] = Character;
  Buffer->Text[Buffer->Length] = 0;
}

// The old text is released here rather than dropped, so a failed append leaks nothing.
VOID SpendTextBuffer(TEXT_BUFFER* Buffer) {
  if (Buffer->Text != NULL) FreeBuffer(Buffer->Text);
  Buffer->Text = NULL;
  if (Buffer->Size == 0) Buffer->Size = 2 * Buffer->Length + 2;
}
