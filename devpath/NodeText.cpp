// Shapes that repeat across the node families.
#include "devpath/NodeText.h"

#include "devpath/Params.h"
#include "devpath/Tables.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

namespace {

constexpr CHAR16 kHexDigits[] = u"0123456789ABCDEF";

const CHAR16* TypeName(UINT8 Type) {
  for (const NODE_TYPE_NAME_ROW* Row = NodeTypeNameRows(); Row->Name != NULL; ++Row) {
    if (Row->Type == Type) return Row->Name;
  }
  return NULL;
}

UINT16 LoadLittleEndian16(const UINT8* Field) { return (UINT16)(Field[0] | (Field[1] << 8)); }

// The one way the converters make a temporary text: Size bytes in the pool. NULL when the
// buffer is spent, and NULL with the buffer spent when the pool is empty: without the text
// the node's text would silently lack a part.
VOID* NewScratch(TEXT_BUFFER* Buffer, UINTN Size) {
  if (TextBufferSpent(Buffer)) return NULL;
  VOID* Scratch = AllocateBuffer(Size);
  if (Scratch == NULL) SpendTextBuffer(Buffer);
  return Scratch;
}

// Room for Count items of ItemChars characters and a NUL; NULL when there is nothing to
// write, and with the buffer spent when the text would pass MAX_TEXT_LENGTH.
CHAR16* NewListText(TEXT_BUFFER* Buffer, UINTN Count, UINTN ItemChars) {
  if (Count == 0) return NULL;
  if (Count > MAX_TEXT_LENGTH / ItemChars) {
    SpendTextBuffer(Buffer);
    return NULL;
  }
  return (CHAR16*)NewScratch(Buffer, (Count * ItemChars + 1) * sizeof(CHAR16));
}

}  // namespace

VOID EFIAPI AppendGenericNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node) {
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

VOID EFIAPI AppendHexBytes(TEXT_BUFFER* Buffer, const UINT8* Bytes, UINTN Count) {
  CHAR16* Digits = NewListText(Buffer, Count, 2);
  if (Digits == NULL) return;
  for (UINTN Index = 0; Index < Count; ++Index) {
    Digits[2 * Index] = kHexDigits[Bytes[Index] >> 4];
    Digits[2 * Index + 1] = kHexDigits[Bytes[Index] & 0x0F];
  }
  Digits[2 * Count] = 0;
  AppendText(Buffer, u"%s", Digits);
  FreeBuffer(Digits);
}

// Room is made for all Count characters (a node holds at most 65531), so the copy tests
// no room. UTF-16 characters are read byte by byte: a string in a packed node need not be
// aligned.
VOID EFIAPI AppendNodeString(TEXT_BUFFER* Buffer, const VOID* String, UINTN Count, BOOLEAN Wide) {
  if (!ReserveText(Buffer, Count)) return;
  const UINT8* From = (const UINT8*)String;
  CHAR16* To = Buffer->Text + Buffer->Length;
  UINTN Index = 0;
  if (Wide) {
    for (; Index < Count; ++Index) {
      CHAR16 Character = LoadLittleEndian16(From + 2 * Index);
      if (Character == 0) break;
      To[Index] = Character;
    }
  } else {
#ifdef FIRMWARE_HOST_BUILD
    // The host build takes four characters a round while none of them is NUL, as its print
    // engine copies a string; the image copies one at a time, which keeps it smaller.
    for (; Index + 4 <= Count && From[Index] != 0 && From[Index + 1] != 0 && From[Index + 2] != 0 &&
           From[Index + 3] != 0;
         Index += 4) {
      To[Index] = From[Index];
      To[Index + 1] = From[Index + 1];
      To[Index + 2] = From[Index + 2];
      To[Index + 3] = From[Index + 3];
    }
#endif
    for (; Index < Count && From[Index] != 0; ++Index) To[Index] = From[Index];
  }
  To[Index] = 0;
  Buffer->Length += Index;
}

VOID EFIAPI AppendTextList(TEXT_BUFFER* Buffer, const TEXT_LIST* List) {
  if (List->Count == 0) {
    AppendText(Buffer, List->Format, u"");
    return;
  }
  UINTN SeparatorChars = List->Separator != 0 ? 1 : 0;
  CHAR16* Text = NewListText(Buffer, List->Count, List->ItemChars + SeparatorChars);
  if (Text == NULL) return;
  UINTN Used = 0;
  for (UINTN Index = 0; Index < List->Count; ++Index) {
    if (Index != 0 && SeparatorChars != 0) Text[Used++] = List->Separator;
    Used += List->ItemText(Text + Used, List->ItemChars + 1, List->Items + Index * List->ItemSize);
  }
  Text[Used] = 0;
  AppendText(Buffer, List->Format, Text);
  FreeBuffer(Text);
}

BOOLEAN EFIAPI NodeAsciiLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length) {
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
BOOLEAN EFIAPI NodeUnicodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, UINTN* Length) {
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

BOOLEAN EFIAPI NodeHoldsUnicodeNul(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset) {
  UINTN End = NodeLength(Node);
  if (End < Offset + sizeof(CHAR16)) return FALSE;
  UINTN Last = End - (End - Offset) % sizeof(CHAR16) - sizeof(CHAR16);
  if (LoadLittleEndian16((const UINT8*)Node + Last) == 0) return TRUE;
  UINTN Length;
  return NodeUnicodeLength(Node, Offset, &Length);
}

BOOLEAN EFIAPI TextEquals(const CHAR16* Left, const CHAR16* Right) {
  if (Left == NULL || Right == NULL) return Left == Right;
  while (*Left != 0 && *Left == *Right) {
    ++Left;
    ++Right;
  }
  return *Left == *Right;
}

BOOLEAN EFIAPI KeywordValue(const CHAR16* Parameter, const KEYWORD_VALUE* Keywords, UINTN KeywordCount, UINTN* Value) {
  for (UINTN Index = 0; Index < KeywordCount; ++Index) {
    if (TextEquals(Parameter, Keywords[Index].Keyword)) {
      *Value = Keywords[Index].Value;
      return TRUE;
    }
  }
  return FALSE;
}

UINTN EFIAPI KeywordOrNumber(const CHAR16* Parameter, const KEYWORD_VALUE* Keywords, UINTN KeywordCount) {
  UINTN Value;
  if (KeywordValue(Parameter, Keywords, KeywordCount, &Value)) return Value;
  return ParseUint(Parameter);
}

const CHAR16* EFIAPI ValueKeyword(UINTN Value, const KEYWORD_VALUE* Keywords, UINTN KeywordCount) {
  return FirstValueKeyword(Value, Keywords, KeywordCount);
}

VOID EFIAPI StoreBigEndian64(UINT8* Field, UINT64 Value) {
  for (UINTN Index = 0; Index < 8; ++Index) {
    Field[7 - Index] = (UINT8)(Value >> (8 * Index));
  }
}

UINT64 EFIAPI LoadBigEndian64(const UINT8* Field) {
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < 8; ++Index) Value = (Value << 8) | Field[Index];
  return Value;
}
