// Parameter routines of the text-to-node converters.
#pragma once
#include "devpath/DevicePath.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

// Returns the text up to the next Separator (never NULL), cut off in place there, and
// moves the cursor past it; at the end of the text every further piece is empty.
CHAR16* EFIAPI NextPiece(CHAR16** Cursor, CHAR16 Separator);
// The current comma-separated parameter.
static inline CHAR16* NextParam(CHAR16** Cursor) { return NextPiece(Cursor, u','); }
// The length of the piece NextPiece just returned, from the cursor it left: behind a cut
// piece stands the NUL it wrote, behind the last one the text's own end.
static inline UINTN PieceLength(const CHAR16* Piece, const CHAR16* Cursor) {
  UINTN Length = (UINTN)(Cursor - Piece);
  return Length > 0 && Cursor[-1] == 0 ? Length - 1 : Length;
}
// Hexadecimal behind "0x" (spaces and zeros may stand before the x), decimal otherwise;
// 0 for a NULL or over-long text, all ones on overflow. UINTN is 64 bits wide, so its
// value is the whole value of a 64-bit field.
static_assert(sizeof(UINTN) == sizeof(UINT64), "ParseUint reads 64-bit fields");
static inline UINTN ParseUint(const CHAR16* Text) { return NumberTextValue(Text); }
// A UINT64 at any address: the 64-bit fields of byte-packed nodes need not be aligned.
typedef UINT64 __attribute__((aligned(1))) UNALIGNED_UINT64;
// The 64-bit fields' reader: stores what ParseUint gives, the same choice of hexadecimal
// or decimal and the same value. The fused readers (NextUintParam in the field nodes and
// HD) store that value too.
static inline VOID ParseUint64(const CHAR16* Text, UNALIGNED_UINT64* Value) { *Value = ParseUint(Text); }
// ParseUint(NextParam(Cursor)), the parameter passed once when its number runs up to the
// separator or the end, as it mostly does.
UINTN EFIAPI NextUintParam(CHAR16** Cursor);

// A zero-filled node of Length bytes with its header set; NULL below 4 bytes or on failure.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI NewNode(UINT8 Type, UINT8 SubType, UINT16 Length);

#ifdef FIRMWARE_HOST_BUILD
// A zero-filled node of Length bytes, a length known at compile time; NULL when the pool is
// empty. Filled inline, a few stores of a constant size instead of NewNode's call and loop,
// and its header written here. Host only: the image shares NewNode.
template <UINTN Length>
EFI_DEVICE_PATH_PROTOCOL* NewConstantNode(UINT8 Type, UINT8 SubType) {
  static_assert(Length >= NODE_HEADER_LENGTH && Length <= MAX_NODE_LENGTH, "a node holds its header in a 16-bit Length");
  auto* Node = (EFI_DEVICE_PATH_PROTOCOL*)AllocateBuffer(Length);
  if (Node == NULL) return NULL;
  __builtin_memset((VOID*)Node, 0, Length);
  Node->Type = Type;
  Node->SubType = SubType;
  Node->Length = (UINT16)Length;
  return Node;
}
#endif

// The zero-filled Record node of a fixed-size kind; NULL when the pool is empty.
template <typename Record>
Record* NewFixedNode(UINT8 Type, UINT8 SubType) {
  static_assert(sizeof(Record) <= MAX_NODE_LENGTH, "a fixed node fits a 16-bit Length");
#ifdef FIRMWARE_HOST_BUILD
  return (Record*)NewConstantNode<sizeof(Record)>(Type, SubType);
#else
  return (Record*)NewNode(Type, SubType, (UINT16)sizeof(Record));
#endif
}

// A zero-filled Record node of Length bytes, its fixed part and what follows it; NULL when
// Length is shorter than the fixed part or would pass the 16-bit Length, or on failure.
template <typename Record>
Record* NewSizedNode(UINT8 Type, UINT8 SubType, UINTN Length) {
  if (Length < sizeof(Record) || Length > MAX_NODE_LENGTH) return NULL;
  return (Record*)NewNode(Type, SubType, (UINT16)Length);
}

// Stores the low 8 bits of Count characters; returns the byte after them. The NUL that
// ends a string in a node is the zero NewNode left there.
UINT8* EFIAPI StoreAscii(UINT8* Field, const CHAR16* Text, UINTN Count);

// Stores the GUID the text gives into a node field, which need not be aligned; a text that
// is no GUID leaves the field zero.
VOID EFIAPI StoreParsedGuid(VOID* Field, const CHAR16* Text);

