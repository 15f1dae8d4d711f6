// The growing UTF-16 buffer of node-to-text conversion.
#include "devpath/TextBuffer.h"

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

// Moves the text and its terminator to a new block of Size bytes and frees the old one (a
// fresh buffer has none); the rest of the block stays as the pool gives it, since every
// append writes its own terminator. FALSE, with the buffer as it was, when the pool is empty.
__attribute__((always_inline)) inline BOOLEAN MoveText(TEXT_BUFFER* Buffer, UINTN Size) {
  CHAR16* Old = Buffer->Text;
  CHAR16* Moved = (CHAR16*)AllocateBuffer(Size);
  if (Moved == NULL) return FALSE;
  if (Old != NULL) {
    CopyMayOverlap(Moved, Old, 2 * Buffer->Length);
    FreeBuffer(Old);
  }
  Moved[Buffer->Length] = 0;
  Buffer->Text = Moved;
  Buffer->Size = Size;
  return TRUE;
}

// ReserveText's growth, apart from it: only a buffer that carries text copies and frees
// it, so the common cases (a fresh buffer, one with room) stay short.
__attribute__((noinline)) BOOLEAN EFIAPI GrowText(TEXT_BUFFER* Buffer, UINTN Size) { return MoveText(Buffer, Size); }

const UINTN kNotCopied = MAX_UINTN;

// Copies Text and its terminator to the end of the text when they fit the room; returns the
// characters copied, or kNotCopied, with the terminator put back, when they do not. A piece
// too long for one print is never copied: the print engine's way spends the buffer. A
// constant-size move reads each character, since a node's string need not be aligned.
__attribute__((always_inline)) inline UINTN CopyIntoRoom(TEXT_BUFFER* Buffer, const UINT8* Text) {
  CHAR16* To = Buffer->Text + Buffer->Length;
  UINTN Room = Smaller(RoomLeft(Buffer), kLongestPiece + 1);
  for (UINTN Index = 0; Index < Room; ++Index) {
    CHAR16 Character;
    __builtin_memcpy(&Character, Text + 2 * Index, sizeof(Character));
    To[Index] = Character;
    if (Character == 0) return Index;
  }
  To[0] = 0;
  return kNotCopied;
}

// A piece that the print engine would write unchanged is copied into the room without it:
// the string of a lone "%s", or a format of one plain character. A longer format is left to
// the engine, since telling it plain would take a scan of its own.
__attribute__((always_inline)) inline UINTN CopyPiece(TEXT_BUFFER* Buffer, const CHAR16* Format, VA_LIST Arguments) {
  if (Buffer->Text == NULL || Format == NULL) return kNotCopied;
  if (Format[0] != u'%') {
    if (IsFormatStop(Format[0]) || Format[1] != 0) return kNotCopied;
    return CopyIntoRoom(Buffer, (const UINT8*)Format);
  }
  if (Format[1] != u's' || Format[2] != 0) return kNotCopied;
  const UINT8* String = VA_ARG(Arguments, const UINT8*);
  return String != NULL ? CopyIntoRoom(Buffer, String) : kNotCopied;
}

// A piece that fits the room left is printed in one pass; one that does not is counted on
// the way, the buffer grows, and the piece is printed again from a fresh copy of the list.
// Apart from AppendText, as a door to the print engine: only the pieces that need the
// engine pay the host's save of xmm6-15 (see Tables.h).
__attribute__((noinline)) CHAR16* EFIAPI AppendFormatted(TEXT_BUFFER* Buffer, const CHAR16* Format,
                                                         VA_LIST Arguments) {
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
  if (!MoveText(Buffer, NewSize)) {
    Buffer->Size = NewSize;
    SpendTextBuffer(Buffer);
    return NULL;
  }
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
  UINTN Copied = CopyPiece(Buffer, Format, Arguments);
  CHAR16* Text = Buffer->Text;
  if (Copied != kNotCopied) {
    Buffer->Length += Copied;
  } else {
    Text = AppendFormatted(Buffer, Format, Arguments);
  }
  VA_END(Arguments);
  return Text;
}

// Growth at least doubles, as GrowBuffer's, but writes only the text and its terminator.
BOOLEAN EFIAPI ReserveText(TEXT_BUFFER* Buffer, UINTN Characters) {
  if (TextBufferSpent(Buffer)) return FALSE;
  if (Characters > MAX_TEXT_LENGTH) {
    SpendTextBuffer(Buffer);
    return FALSE;
  }
  UINTN Needed = 2 * (Buffer->Length + Characters) + 2;
  if (Buffer->Size >= Needed) return TRUE;
  UINTN Size = GrownSize(Buffer->Size, Needed);
  BOOLEAN Grown = Buffer->Text == NULL ? MoveText(Buffer, Size) : GrowText(Buffer, Size);
  if (!Grown) SpendTextBuffer(Buffer);
  return Grown;
}

// The old text is released here rather than dropped, so a failed append leaks nothing.
VOID EFIAPI SpendTextBuffer(TEXT_BUFFER* Buffer) {
  if (Buffer->Text != NULL) FreeBuffer(Buffer->Text);
  Buffer->Text = NULL;
  if (Buffer->Size == 0) Buffer->Size = 2 * Buffer->Length + 2;
}
