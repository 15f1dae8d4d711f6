// The growing UTF-16 buffer of node-to-text conversion.
#include "devpath/DevicePath.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "support/Print.h"

namespace {

const UINTN kMeasureFlags = FORMAT_MEASURE_ONLY | FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT;
const UINTN kPrintFlags = FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT;

// The print engine refuses an output size above MAX_TEXT_LENGTH characters. Growth leaves
// at most 2n + 2 characters free, so a piece below half that limit always fits one call.
const UINTN kLongestPiece = MAX_TEXT_LENGTH / 2 - 1;

UINTN Smaller(UINTN Left, UINTN Right) { return Left < Right ? Left : Right; }

// Both passes read the same argument list, so each reads its own copy.
CHAR16* AppendList(TEXT_BUFFER* Buffer, const CHAR16* Format, VA_LIST Arguments) {
  VA_LIST Measure;
  VA_COPY(Measure, Arguments);
  UINTN Added = FormatCore(NULL, 0, kMeasureFlags, Format, Measure);
  VA_END(Measure);
  if (Added > kLongestPiece) {
    SpendTextBuffer(Buffer);
    return NULL;
  }

  if ((Buffer->Length + Added) * 2 + 2 > Buffer->Size) {
    // Only the text in use is carried; the new room is twice the piece plus two characters.
    UINTN NewSize = 2 * Buffer->Length + 4 * Added + 4;
    CHAR16* Grown = (CHAR16*)ReallocateBuffer(2 * Buffer->Length, NewSize, Buffer->Text);
    Buffer->Size = NewSize;
    if (Grown == NULL) {
      SpendTextBuffer(Buffer);
      return NULL;
    }
    Buffer->Text = Grown;
  }

  VA_LIST Print;
  VA_COPY(Print, Arguments);
  UINTN Room = Smaller((Buffer->Size - 2 * Buffer->Length) / 2, MAX_TEXT_LENGTH);
  FormatCore(Buffer->Text + Buffer->Length, Room, kPrintFlags, Format, Print);
  VA_END(Print);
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

// The old text is released here rather than dropped, so a failed append leaks nothing.
VOID SpendTextBuffer(TEXT_BUFFER* Buffer) {
  if (Buffer->Text != NULL) FreeBuffer(Buffer->Text);
  Buffer->Text = NULL;
  if (Buffer->Size == 0) Buffer->Size = 2 * Buffer->Length + 2;
}
