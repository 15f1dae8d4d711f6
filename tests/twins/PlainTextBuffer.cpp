#include "tests/twins/PlainTextBuffer.h"

#include "support/Memory.h"
#include "support/Print.h"

namespace {

const UINTN kLongestText = 1000000;
// A piece the print engine could not write in one call (its room is at most 1000000
// characters, and growth leaves twice the piece and two more) spends the buffer, as it does
// in the library.
const UINTN kLongestPiece = kLongestText / 2 - 1;

// The old text is released, so a spent buffer holds nothing; Size stays nonzero.
CHAR16* Spend(TEXT_BUFFER* Buffer) {
  if (Buffer->Text != NULL) FreeBuffer(Buffer->Text);
  Buffer->Text = NULL;
  if (Buffer->Size == 0) Buffer->Size = 2 * Buffer->Length + 2;
  return NULL;
}

// ReallocateBuffer's steps with a byte loop: a zero-filled block of NewSize bytes holding
// the first OldSize bytes of Old, which is released. NULL, with Old untouched, when the pool
// is empty.
VOID* Regrow(UINTN OldSize, UINTN NewSize, VOID* Old) {
  UINT8* Grown = (UINT8*)AllocateBuffer(NewSize);
  if (Grown == NULL) return NULL;
  for (UINTN Index = 0; Index < NewSize; ++Index) Grown[Index] = 0;
  if (Old != NULL) {
    for (UINTN Index = 0; Index < OldSize && Index < NewSize; ++Index) Grown[Index] = ((const UINT8*)Old)[Index];
    FreeBuffer(Old);
  }
  return Grown;
}

}  // namespace

namespace plain {

CHAR16* EFIAPI AppendText(TEXT_BUFFER* Buffer, const CHAR16* Format, ...) {
  if (Buffer->Text == NULL && Buffer->Size != 0) return NULL;

  VA_LIST Arguments;
  VA_START(Arguments, Format);
  VA_LIST Counted;
  VA_COPY(Counted, Arguments);
  UINTN Added = FormatCore(NULL, 0, FORMAT_MEASURE_ONLY | FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT, Format, Counted);
  VA_END(Counted);
  if (Added > kLongestPiece) {
    VA_END(Arguments);
    return Spend(Buffer);
  }

  if ((Buffer->Length + Added) * 2 + 2 > Buffer->Size) {
    UINTN NewSize = 2 * Buffer->Length + 4 * Added + 4;
    Buffer->Size = NewSize;
    CHAR16* Grown = (CHAR16*)Regrow(2 * Buffer->Length, NewSize, Buffer->Text);
    if (Grown == NULL) {
      VA_END(Arguments);
      return Spend(Buffer);
    }
    Buffer->Text = Grown;
  }

  UINTN Room = (Buffer->Size - 2 * Buffer->Length) / 2;
  if (Room > kLongestText) Room = kLongestText;
  FormatCore(Buffer->Text + Buffer->Length, Room, FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT, Format, Arguments);
  VA_END(Arguments);
  Buffer->Length += Added;
  return Buffer->Text;
}

}  // namespace plain
