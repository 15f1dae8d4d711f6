#include "support/NumberParse.h"

namespace {

BOOLEAN IsBlank(CHAR16 Character) { return Character == u' ' || Character == u'\t'; }

// The shared entry test of both parsers: nothing is written when it fails.
BOOLEAN AcceptableText(const CHAR16* Text, const UINTN* Value) {
  return Text != NULL && Value != NULL && BoundedLength(Text, MAX_TEXT_BOUND) <= MAX_TEXT_LENGTH;
}

}  // namespace

BOOLEAN IsHexCharacter(CHAR16 Character) {
  return IsDecimalCharacter(Character) || (Character >= u'A' && Character <= u'F') ||
         (Character >= u'a' && Character <= u'f');
}

UINTN HexDigitValue(CHAR16 Character) {
  if (IsDecimalCharacter(Character)) return (UINTN)Character - 0x30;
  if (Character >= u'a' && Character <= u'z') Character = (CHAR16)(Character - (u'a' - u'A'));
  return (UINTN)Character - 0x37;
}

// Texts inside byte-packed nodes need not be aligned, so characters are loaded as two bytes.
UINTN BoundedLength(const CHAR16* Text, UINTN MaxSize) {
  if (Text == NULL) return 0;
  const UINT8* Bytes = (const UINT8*)Text;
  UINTN Length = 0;
  while (Length < MaxSize) {
    UINT16 Character;
    __builtin_memcpy(&Character, Bytes + Length * sizeof(CHAR16), sizeof(Character));
    if (Character == 0) break;
    ++Length;
  }
  return Length;
}

UINTN AsciiBoundedLength(const CHAR8* Text) {
  if (Text == NULL) return 0;
  UINTN Length = 0;
  while (Length < MAX_TEXT_BOUND && Text[Length] != 0) ++Length;
  return Length;
}

EFI_STATUS ParseDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (!AcceptableText(Text, Value)) return EFI_INVALID_PARAMETER;
  return ScanDecimal(Text, EndPointer, Value);
}

EFI_STATUS ScanDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (EndPointer != NULL) *EndPointer = Text;

  const CHAR16* Cursor = Text;
  while (IsBlank(*Cursor)) ++Cursor;
  while (*Cursor == u'0') ++Cursor;

  UINTN Result = 0;
  for (; IsDecimalCharacter(*Cursor); ++Cursor) {
    UINTN Digit = (UINTN)(*Cursor - u'0');
    if (Result > (MAX_UINTN - Digit) / 10) {
      *Value = MAX_UINTN;
      if (EndPointer != NULL) *EndPointer = Cursor;
      return EFI_UNSUPPORTED;
    }
    Result = Result * 10 + Digit;
  }
  *Value = Result;
  if (EndPointer != NULL) *EndPointer = Cursor;
  return EFI_SUCCESS;
}

EFI_STATUS ParseHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (!AcceptableText(Text, Value)) return EFI_INVALID_PARAMETER;
  return ScanHex(Text, EndPointer, Value);
}

EFI_STATUS ScanHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (EndPointer != NULL) *EndPointer = Text;

  const CHAR16* Cursor = Text;
  while (IsBlank(*Cursor)) ++Cursor;
  const CHAR16* ZerosStart = Cursor;
  while (*Cursor == u'0') ++Cursor;

  // An x counts as a prefix only behind a skipped '0'; "x1F" and " x1F" read as 0 and
  // leave the end pointer at the start of the text.
  if (*Cursor == u'x' || *Cursor == u'X') {
    if (Cursor == ZerosStart) {
      *Value = 0;
      return EFI_SUCCESS;
    }
    ++Cursor;
  }

  UINTN Result = 0;
  for (; IsHexCharacter(*Cursor); ++Cursor) {
    UINTN Digit = HexDigitValue(*Cursor);
    if (Result > (MAX_UINTN - Digit) >> 4) {
      *Value = MAX_UINTN;
      if (EndPointer != NULL) *EndPointer = Cursor;
      return EFI_UNSUPPORTED;
    }
    Result = Result * 16 + Digit;
  }
  *Value = Result;
  if (EndPointer != NULL) *EndPointer = Cursor;
  return EFI_SUCCESS;
}

// A NULL or over-long text reads as 0: there is no status to report it with, and 0 is
// what a text without digits gives as well. Overflow leaves the all-ones value.
UINTN HexTextValue(const CHAR16* Text) {
  UINTN Value = 0;
  if (ParseHex(Text, NULL, &Value) == EFI_INVALID_PARAMETER) return 0;
  return Value;
}
