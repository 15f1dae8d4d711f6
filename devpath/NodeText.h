// Shapes that repeat across the node families, shared by their converters.
#pragma once
#include "devpath/TextBuffer.h"

// Writes the generic form of any node: name(subtype,data) with the NodeTypeNameTable name
// for types 0x01 to 0x05, Path(type,subtype,data) otherwise; data as two upper-case hex
// digits a byte, nothing (and no comma) for a bare header. Reads back to the same bytes.
// The node must hold at least its 4-byte header and Length bytes must be readable.
VOID EFIAPI AppendGenericNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node);

// TRUE when the node's Length covers MinLength bytes. Otherwise appends the generic form
// and returns FALSE, so a converter reads no field outside its node. A converter that reads
// a record reaches it through NodeRecord.
static inline BOOLEAN NodeHoldsOrAppendGeneric(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                                               UINTN MinLength) {
  if (NodeLength(Node) >= MinLength) return TRUE;
  AppendGenericNode(Buffer, Node);
  return FALSE;
}

// The node read as its Record when its Length covers MinLength bytes (the whole fixed part
// unless a shorter form of the node is valid); otherwise NULL, the generic form written:
//   auto* Pci = NodeRecord<PCI_DEVICE_PATH>(Buffer, Node);
//   if (Pci == NULL) return;
template <typename Record>
const Record* NodeRecord(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                         UINTN MinLength = sizeof(Record)) {
  if (!NodeHoldsOrAppendGeneric(Buffer, Node, MinLength)) return NULL;
  return (const Record*)Node;
}

// Appends Count bytes as two upper-case hex digits each, nothing between, in one append.
VOID EFIAPI AppendHexBytes(TEXT_BUFFER* Buffer, const UINT8* Bytes, UINTN Count);

// Appends a string stored in a node, UTF-16 (Wide) or ASCII: at most Count characters, up
// to the first NUL among them, each ASCII byte as the character of its value. The string
// need not be terminated or aligned. It is copied straight into the text, as the print
// engine's %s or %a would write it, without the engine.
VOID EFIAPI AppendNodeString(TEXT_BUFFER* Buffer, const VOID* String, UINTN Count, BOOLEAN Wide);

// Appends Text as it stands, without the print engine: AppendText copies the string of a
// lone %s, while a format of more than one plain character goes to the engine.
static inline VOID AppendPlainText(TEXT_BUFFER* Buffer, const CHAR16* Text) { AppendText(Buffer, u"%s", Text); }

// A list of Count items of ItemSize bytes each, with Separator between them, appended
// with Format, whose one %s takes the whole list. ItemText writes one item's text and its
// NUL into Room characters (ItemChars + 1) and returns the characters written. The list is
// one temporary text and one append, so a long list costs linear time instead of
// regrowing the buffer per item.
typedef UINTN(EFIAPI* LIST_ITEM_TEXT)(CHAR16* Text, UINTN Room, const UINT8* Item);
struct TEXT_LIST {
  const CHAR16* Format;
  const UINT8* Items;
  UINTN Count;
  UINTN ItemSize;
  UINTN ItemChars;   // the widest item text, separator not counted
  CHAR16 Separator;  // 0 for none
  LIST_ITEM_TEXT ItemText;
};
VOID EFIAPI AppendTextList(TEXT_BUFFER* Buffer, const TEXT_LIST* List);

// Length of the NUL-terminated ASCII (or UTF-16) string at Offset inside the node. FALSE
// when no terminator lies inside the node (or Offset is past its end); Length then unset.
BOOLEAN EFIAPI NodeAsciiLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length);
BOOLEAN EFIAPI NodeUnicodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length);
// TRUE when NodeUnicodeLength finds a NUL from Offset. The last whole character is read
// first: a node's string mostly ends there, and then no other need be read.
BOOLEAN EFIAPI NodeHoldsUnicodeNul(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset);

// Two 8-byte halves each, loaded whole at any alignment.
static inline BOOLEAN SameGuid(const EFI_GUID* Left, const EFI_GUID* Right) {
  UINT64 LeftHalves[2];
  UINT64 RightHalves[2];
  __builtin_memcpy(LeftHalves, Left, sizeof(LeftHalves));
  __builtin_memcpy(RightHalves, Right, sizeof(RightHalves));
  return LeftHalves[0] == RightHalves[0] && LeftHalves[1] == RightHalves[1];
}
// The GUID in a node field, which need not be aligned, as an aligned value. (The print
// engine reads a %g argument byte by byte, so &Record->Field may be printed directly.)
static inline EFI_GUID GuidAt(const VOID* Field) {
  EFI_GUID Guid;
  __builtin_memcpy(&Guid, Field, sizeof(Guid));
  return Guid;
}

// Exact, case-sensitive comparison of two whole NUL-terminated texts.
BOOLEAN EFIAPI TextEquals(const CHAR16* Left, const CHAR16* Right);

// The words of a family that stand for numbers, one table for both directions.
struct KEYWORD_VALUE {
  const CHAR16* Keyword;
  UINTN Value;
};
// Text to node: the value of the parameter's word (whole and case-sensitive); FALSE, with
// Value untouched, when it is none of them.
BOOLEAN EFIAPI KeywordValue(const CHAR16* Parameter, const KEYWORD_VALUE* Keywords, UINTN KeywordCount, UINTN* Value);
// A parameter that is one of the words, or else a number read by ParseUint.
UINTN EFIAPI KeywordOrNumber(const CHAR16* Parameter, const KEYWORD_VALUE* Keywords, UINTN KeywordCount);
// Node to text: the first word of Value, or NULL when it has none.
const CHAR16* EFIAPI ValueKeyword(UINTN Value, const KEYWORD_VALUE* Keywords, UINTN KeywordCount);
static inline const CHAR16* FirstValueKeyword(UINTN Value, const KEYWORD_VALUE* Keywords, UINTN KeywordCount) {
  for (UINTN Index = 0; Index < KeywordCount; ++Index) {
    if (Keywords[Index].Value == Value) return Keywords[Index].Keyword;
  }
  return NULL;
}

// The same over a whole table.
template <UINTN Count>
BOOLEAN KeywordValue(const CHAR16* Parameter, const KEYWORD_VALUE (&Keywords)[Count], UINTN* Value) {
  return KeywordValue(Parameter, Keywords, Count, Value);
}
template <UINTN Count>
UINTN KeywordOrNumber(const CHAR16* Parameter, const KEYWORD_VALUE (&Keywords)[Count]) {
  return KeywordOrNumber(Parameter, Keywords, Count);
}
// The host build looks a whole table up in place, where its few rows cost a few compares;
// the image, held to its size, calls the one loop.
template <UINTN Count>
const CHAR16* ValueKeyword(UINTN Value, const KEYWORD_VALUE (&Keywords)[Count]) {
#ifdef FIRMWARE_HOST_BUILD
  return FirstValueKeyword(Value, Keywords, Count);
#else
  return ValueKeyword(Value, Keywords, Count);
#endif
}

// 64-bit values kept most significant byte first in a node field.
VOID EFIAPI StoreBigEndian64(UINT8* Field, UINT64 Value);
UINT64 EFIAPI LoadBigEndian64(const UINT8* Field);
