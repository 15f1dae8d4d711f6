// Shapes that repeat across the node families, shared by their converters.
#pragma once
#include "devpath/DevicePath.h"

// Writes the generic form of any node: name(subtype,data) with the NodeTypeNameTable name
// for types 0x01 to 0x05, Path(type,subtype,data) otherwise; data as two upper-case hex
// digits a byte, nothing (and no comma) for a bare header. Reads back to the same bytes.
// The node must hold at least its 4-byte header and Length bytes must be readable.
VOID AppendGenericNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node);

// TRUE when the node's Length covers MinLength bytes. Otherwise writes the generic form
// and returns FALSE, so a converter reads no field outside its node:
//   if (!NodeHolds(Buffer, Node, sizeof(PCI_DEVICE_PATH))) return;
BOOLEAN NodeHolds(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN MinLength);

// Appends Count bytes as two upper-case hex digits each, nothing between, in one append.
VOID AppendHexBytes(TEXT_BUFFER* Buffer, const UINT8* Bytes, UINTN Count);

// Length of the NUL-terminated ASCII (or UTF-16) string at Offset inside the node. FALSE
// when no terminator lies inside the node (or Offset is past its end); Length then unset.
BOOLEAN NodeAsciiLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length);
BOOLEAN NodeUnicodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length);

BOOLEAN SameGuid(const EFI_GUID* Left, const EFI_GUID* Right);

// Exact, case-sensitive comparison of two whole NUL-terminated texts.
BOOLEAN TextEquals(const CHAR16* Left, const CHAR16* Right);

// A parameter that is one of a set of words, or else a number read by ParseUint.
struct KEYWORD_VALUE {
  const CHAR16* Keyword;
  UINTN Value;
};
UINTN KeywordOrNumber(const CHAR16* Parameter, const KEYWORD_VALUE* Keywords, UINTN KeywordCount);

// 64-bit values kept most significant byte first in a node field.
VOID StoreBigEndian64(UINT8* Field, UINT64 Value);
UINT64 LoadBigEndian64(const UINT8* Field);
