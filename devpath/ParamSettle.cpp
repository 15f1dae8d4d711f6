// The parameter settlers the node families' settlers are made of.
#include "devpath/ParamSettle.h"

#include "support/NumberParse.h"

namespace {

CHAR16* PutDecimalByte(CHAR16* Out, UINT8 Byte) {
  if (Byte >= 100) *Out++ = (CHAR16)(u'0' + Byte / 100);
  if (Byte >= 10) *Out++ = (CHAR16)(u'0' + Byte / 10 % 10);
  *Out++ = (CHAR16)(u'0' + Byte % 10);
  return Out;
}

// Whether Param[*At, *At + 2) are the two hex digits of Byte, in either case; moves *At past them.
BOOLEAN HexByteAt(const CHAR16* Param, UINTN* At, UINT8 Byte) {
  // HexDigitValue gives 16 for a NUL or any other character, so nothing past one is read.
  if (HexDigitValue(Param[*At]) != (UINTN)(Byte >> 4)) return FALSE;
  if (HexDigitValue(Param[*At + 1]) != (UINTN)(Byte & 0x0F)) return FALSE;
  *At += 2;
  return TRUE;
}

// The whole parameter is Count bytes, two hex digits each, with Separator before each
// byte whose index Breaks says (a bit a byte).
BOOLEAN HexBytesAre(const CHAR16* Param, const UINT8* Bytes, UINTN Count, UINT64 Breaks, CHAR16 Separator) {
  UINTN At = 0;
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (((Breaks >> Index) & 1) != 0 && Param[At++] != Separator) return FALSE;
    if (!HexByteAt(Param, &At, Bytes[Index])) return FALSE;
  }
  return Param[At] == 0;
}

}  // namespace

CHAR16* TakeParam(PARAM_CURSOR* Cursor) {
  if (Cursor->Done) return NULL;
  CHAR16* Param = Cursor->Next;
  CHAR16* Comma = Param;
  while (*Comma != 0 && *Comma != u',') ++Comma;
  if (*Comma == 0) {
    Cursor->Done = TRUE;
  } else {
    *Comma = 0;
    Cursor->Next = Comma + 1;
  }
  return Param;
}

BOOLEAN WholeNumber(const CHAR16* Text, UINTN* Value) {
  while (*Text == u' ') ++Text;
  const CHAR16* Digits = Text;
  while (*Digits == u'0') ++Digits;
  BOOLEAN Hex = Digits != Text && (*Digits == u'x' || *Digits == u'X');
  if (Hex && !IsHexCharacter(Digits[1])) return FALSE;
  if (!Hex && !IsDecimalCharacter(*Text)) return FALSE;
  const CHAR16* End = NULL;
  EFI_STATUS Status = Hex ? ParseHex(Text, &End, Value) : ParseDecimal(Text, &End, Value);
  return !EFI_ERROR(Status) && *End == 0;
}

// The library writes its numbers as 0x and hex digits or as decimal digits; up to 16 and 19
// digits of them read here without overflow, to the value WholeNumber gives. FALSE for any
// other text, which WholeNumber reads.
BOOLEAN ReadPlainNumber(const CHAR16* Param, UINT64* Value) {
  UINT64 Read = 0;
  UINTN Index = 0;
  if (Param[0] == u'0' && Param[1] == u'x' && IsHexCharacter(Param[2])) {
    for (Index = 2; Index < 18 && IsHexCharacter(Param[Index]); ++Index) Read = Read << 4 | HexDigitValue(Param[Index]);
  } else {
    for (; Index < 19 && IsDecimalCharacter(Param[Index]); ++Index) Read = Read * 10 + (UINT64)(Param[Index] - u'0');
  }
  *Value = Read;
  return Index != 0 && Param[Index] == 0;
}

BOOLEAN SettleNumber(PARAM_CURSOR* Params, UINT64 Value) {
  const CHAR16* Param = TakeParam(Params);
  if (Param == NULL || *Param == 0) return TRUE;
  UINT64 Plain = 0;
  if (ReadPlainNumber(Param, &Plain)) return Plain == Value;
  UINTN Read = 0;
  return WholeNumber(Param, &Read) && Read == Value;
}

BOOLEAN SettleWord(PARAM_CURSOR* Params, const CHAR16* Word) {
  const CHAR16* Param = TakeParam(Params);
  if (Param == NULL || *Param == 0) return TRUE;
  if (Word == NULL) return FALSE;
  UINTN Index = 0;
  // A NUL in the parameter differs from every character of the word.
  for (; Word[Index] != 0; ++Index) {
    if (LowerAscii(Param[Index]) != LowerAscii(Word[Index])) return FALSE;
  }
  return Param[Index] == 0;
}

BOOLEAN SettleHexBytes(PARAM_CURSOR* Params, const UINT8* Bytes, UINTN Count, UINTN Group, CHAR16 Separator) {
  const CHAR16* Param = TakeParam(Params);
  if (Param == NULL || *Param == 0) return TRUE;
  if (Group == 0 || Count > 64) return FALSE;
  UINT64 Breaks = 0;
  for (UINTN Index = Group; Index < Count && Separator != 0; Index += Group) Breaks |= (UINT64)1 << Index;
  return HexBytesAre(Param, Bytes, Count, Breaks, Separator);
}

BOOLEAN SettleGuid(PARAM_CURSOR* Params, const VOID* Field) {
  const CHAR16* Param = TakeParam(Params);
  if (Param == NULL || *Param == 0) return TRUE;
  const UINT8* Bytes = (const UINT8*)Field;
  // The three little-endian numbers first, most significant byte first, then the eight
  // bytes as they stand; a dash before bytes 4, 6, 8 and 10 of the text.
  const UINT8 InTextOrder[16] = {Bytes[3], Bytes[2],  Bytes[1],  Bytes[0],  Bytes[5],  Bytes[4],  Bytes[7],  Bytes[6],
                                 Bytes[8], Bytes[9], Bytes[10], Bytes[11], Bytes[12], Bytes[13], Bytes[14], Bytes[15]};
  const UINT64 kDashes = (1u << 4) | (1u << 6) | (1u << 8) | (1u << 10);
  return HexBytesAre(Param, InTextOrder, sizeof(InTextOrder), kDashes, u'-');
}

BOOLEAN SettleIpv4(PARAM_CURSOR* Params, const UINT8* Address) {
  const CHAR16* Param = TakeParam(Params);
  if (Param == NULL || *Param == 0) return TRUE;
  UINTN At = 0;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Index != 0 && Param[At++] != u'.') return FALSE;
    CHAR16 Digits[3];
    const CHAR16* End = PutDecimalByte(Digits, Address[Index]);
    // A NUL in the parameter differs from every digit, so nothing past it is read.
    for (const CHAR16* Digit = Digits; Digit < End; ++Digit) {
      if (Param[At++] != *Digit) return FALSE;
    }
  }
  return Param[At] == 0;
}

BOOLEAN SettleAscii(PARAM_CURSOR* Params, const UINT8* String, UINTN Count) {
  const CHAR16* Param = TakeParam(Params);
  if (Param == NULL || *Param == 0) return TRUE;
  UINTN Index = 0;
  for (; Index < Count && String[Index] != 0; ++Index) {
    CHAR16 Character = String[Index];
    if (Character < u' ' || Character > u'~' || Character == u',' || Character == u'(' || Character == u')') {
      return FALSE;
    }
    if (Param[Index] == 0 || LowerAscii(Param[Index]) != LowerAscii(Character)) return FALSE;
  }
  return Param[Index] == 0;
}

BOOLEAN SettleRest(PARAM_CURSOR* Params) {
  for (const CHAR16* Param = TakeParam(Params); Param != NULL; Param = TakeParam(Params)) {
    if (*Param != 0) return FALSE;
  }
  return TRUE;
}

BOOLEAN IsKeyword(const CHAR16* Keyword, UINTN KeywordLength, const CHAR16* Written) {
  for (UINTN Index = 0; Index < KeywordLength; ++Index) {
    if (Written[Index] != Keyword[Index]) return FALSE;
  }
  return Written[KeywordLength] == 0;
}
