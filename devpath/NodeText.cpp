// Shapes that repeat across the node families.
#include "devpath/NodeText.h"

#include "devpath/Params.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

namespace {

const CHAR16 kHexDigits[] = u"0123456789ABCDEF";

const CHAR16* TypeName(UINT8 Type) {
  for (const NODE_TYPE_NAME_ROW* Row = NodeTypeNameTable; Row->Name != NULL; ++Row) {
    if (Row->Type == Type) return Row->Name;
  }
  return NULL;
}

UINT16 LoadLittleEndian16(const UINT8* Field) { return (UINT16)(Field[0] | (Field[1] << 8)); }

}  // namespace

VOID AppendGenericNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const CHAR16* Name = TypeName(Node->Type);
  if (Name != NULL) {
    AppendText(Buffer, u"%s(0x%x", Name, (UINTN)Node->SubType);
  } else {
    AppendText(Buffer, u"Path(0x%x,0x%x", (UINTN)Node->Type, (UINTN)Node->SubType);
  }
  // A Length below the header is the caller's fault; it is written as a bare header.
  UINTN Length = NodeLength(Node);
  if (Length > NODE_HEADER_LENGTH) {
    AppendText(Buffer, u",");
    AppendHexBytes(Buffer, (const UINT8*)Node + NODE_HEADER_LENGTH, Length - NODE_HEADER_LENGTH);
  }
  AppendText(Buffer, u")");
}

BOOLEAN NodeHolds(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN MinLength) {
  if (NodeLength(Node) >= MinLength) return TRUE;
  AppendGenericNode(Buffer, Node);
  return FALSE;
}

// The digits go into one pool text appended with "%s": linear in Count, where many small
// appends would grow the buffer once per byte.
VOID AppendHexBytes(TEXT_BUFFER* Buffer, const UINT8* Bytes, UINTN Count) {
  if (Count == 0 || TextBufferSpent(Buffer)) return;
  if (Count > MAX_TEXT_LENGTH / 2) {
    SpendTextBuffer(Buffer);
    return;
  }
  CHAR16* Digits = (CHAR16*)AllocateBuffer((2 * Count + 1) * sizeof(CHAR16));
  if (Digits == NULL) {
    SpendTextBuffer(Buffer);
    return;
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    Digits[2 * Index] = kHexDigits[Bytes[Index] >> 4];
    Digits[2 * Index + 1] = kHexDigits[Bytes[Index] & 0x0F];
  }
  Digits[2 * Count] = 0;
  AppendText(Buffer, u"%s", Digits);
  FreeBuffer(Digits);
}

BOOLEAN NodeAsciiLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length) {
  const UINT8* Bytes = (const UINT8*)Node;
  UINTN End = NodeLength(Node);
  for (UINTN Index = Offset; Index < End; ++Index) {
    if (Bytes[Index] == 0) {
      *Length = Index - Offset;
      return TRUE;
    }
  }
  return FALSE;
}

// Characters are read byte by byte: a string in a packed node need not be aligned.
BOOLEAN NodeUnicodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length) {
  const UINT8* Bytes = (const UINT8*)Node;
  UINTN End = NodeLength(Node);
  for (UINTN Index = Offset; Index < End && End - Index >= sizeof(CHAR16); Index += sizeof(CHAR16)) {
    if (LoadLittleEndian16(Bytes + Index) == 0) {
      *Length = (Index - Offset) / sizeof(CHAR16);
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN SameGuid(const EFI_GUID* Left, const EFI_GUID* Right) {
  const UINT8* LeftBytes = (const UINT8*)Left;
  const UINT8* RightBytes = (const UINT8*)Right;
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    if (LeftBytes[Index] != RightBytes[Index]) return FALSE;
  }
  return TRUE;
}

BOOLEAN TextEquals(const CHAR16* Left, const CHAR16* Right) {
  if (Left == NULL || Right == NULL) return Left == Right;
  while (*Left != 0 && *Left == *Right) {
    ++Left;
    ++Right;
  }
  return *Left == *Right;
}

UINTN KeywordOrNumber(const CHAR16* Parameter, const KEYWORD_VALUE* Keywords, UINTN KeywordCount) {
  for (UINTN Index = 0; Index < KeywordCount; ++Index) {
    if (TextEquals(Parameter, Keywords[Index].Keyword)) return Keywords[Index].Value;
  }
  return ParseUint(Parameter);
}

VOID StoreBigEndian64(UINT8* Field, UINT64 Value) {
  for (UINTN Index = 0; Index < 8; ++Index) {
    Field[7 - Index] = (UINT8)(Value >> (8 * Index));
  }
}

UINT64 LoadBigEndian64(const UINT8* Field) {
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < 8; ++Index) Value = (Value << 8) | Field[Index];
  return Value;
}
