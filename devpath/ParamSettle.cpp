// The parameter settlers the node families' settlers are made of. They read the node text
// in place: no copy, and no cut at the commas.
#include "devpath/ParamSettle.h"

#include "support/NumberParse.h"

namespace {

// A number whose parameter is longer than this is written back (WholeNumber reads a copy).
constexpr UINTN kLongestNumberChars = 64;

BOOLEAN EndsParam(const SETTLE_CURSOR* Params, const CHAR16* At) { return At == Params->End || *At == u','; }

// TRUE when the next parameter is left out, and then takes it; a text that has stopped
// leaves out every further one.
BOOLEAN LeftOut(SETTLE_CURSOR* Params) {
  if (Params->Done) return TRUE;
  if (!EndsParam(Params, Params->Next)) return FALSE;
  if (Params->Next == Params->End) {
    Params->Done = TRUE;
  } else {
    ++Params->Next;
  }
  return TRUE;
}

// The next parameter matched up to At: it settles when it ends there, and the cursor moves
// past it.
BOOLEAN Finish(SETTLE_CURSOR* Params, const CHAR16* At) {
  if (At == NULL || !EndsParam(Params, At)) return FALSE;
  if (At == Params->End) {
    Params->Done = TRUE;
  } else {
    Params->Next = At + 1;
  }
  return TRUE;
}

CHAR16* PutDecimalByte(CHAR16* Out, UINT8 Byte) {
  if (Byte >= 100) *Out++ = (CHAR16)(u'0' + Byte / 100);
  if (Byte >= 10) *Out++ = (CHAR16)(u'0' + Byte / 10 % 10);
  *Out++ = (CHAR16)(u'0' + Byte % 10);
  return Out;
}

// Count bytes from At, two hex digits each in either case, with Separator before each byte
// whose index Breaks says (a bit a byte); where they end, or NULL.
const CHAR16* HexBytesAt(const CHAR16* At, const UINT8* Bytes, UINTN Count, UINT64 Breaks, CHAR16 Separator) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (((Breaks >> Index) & 1) != 0 && *At++ != Separator) return NULL;
    // HexDigitValue gives 16 for a "," or a ")", so the match stops there.
    if (HexDigitValue(At[0]) != (UINTN)(Bytes[Index] >> 4)) return NULL;
    if (HexDigitValue(At[1]) != (UINTN)(Bytes[Index] & 0x0F)) return NULL;
    At += 2;
  }
  return At;
}

// The library writes its numbers as 0x and hex digits or as decimal digits; up to 16 and 19
// digits of them read here without overflow, to the value WholeNumber gives. Where they end
// (the caller sees whether the parameter ends there too), or NULL for another text.
const CHAR16* PlainNumberAt(const CHAR16* At, UINT64* Value) {
  UINT64 Read = 0;
  UINTN Index = 0;
  if (At[0] == u'0' && At[1] == u'x') {
    UINTN Digit = 0;
    for (Index = 2; Index < 18 && (Digit = HexDigitValue(At[Index])) < 16; ++Index) Read = Read << 4 | Digit;
    if (Index == 2) return NULL;
  } else {
    for (; Index < 19 && IsDecimalCharacter(At[Index]); ++Index) Read = Read * 10 + (UINT64)(At[Index] - u'0');
  }
  *Value = Read;
  return Index != 0 ? At + Index : NULL;
}

}  // namespace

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

BOOLEAN SettleNumber(SETTLE_CURSOR* Params, UINT64 Value) {
  if (LeftOut(Params)) return TRUE;
  UINT64 Plain = 0;
  const CHAR16* Stop = PlainNumberAt(Params->Next, &Plain);
  if (Stop != NULL && EndsParam(Params, Stop)) return Plain == Value && Finish(Params, Stop);
  // Any other spelling (blanks, more zeros, 0X) is read whole from a copy.
  CHAR16 Copy[kLongestNumberChars + 1];
  UINTN Length = 0;
  while (!EndsParam(Params, Params->Next + Length)) {
    if (Length == kLongestNumberChars) return FALSE;
    Copy[Length] = Params->Next[Length];
    ++Length;
  }
  Copy[Length] = 0;
  UINTN Read = 0;
  return WholeNumber(Copy, &Read) && Read == Value && Finish(Params, Params->Next + Length);
}

BOOLEAN SettleWord(SETTLE_CURSOR* Params, const CHAR16* Word) {
  if (LeftOut(Params)) return TRUE;
  if (Word == NULL) return FALSE;
  const CHAR16* At = Params->Next;
  for (; *Word != 0; ++Word, ++At) {
    if (LowerAscii(*At) != LowerAscii(*Word)) return FALSE;
  }
  return Finish(Params, At);
}

BOOLEAN SettleHexBytes(SETTLE_CURSOR* Params, const UINT8* Bytes, UINTN Count, UINTN Group, CHAR16 Separator) {
  if (LeftOut(Params)) return TRUE;
  if (Group == 0 || Count > 64) return FALSE;
  UINT64 Breaks = 0;
  for (UINTN Index = Group; Index < Count && Separator != 0; Index += Group) Breaks |= (UINT64)1 << Index;
  return Finish(Params, HexBytesAt(Params->Next, Bytes, Count, Breaks, Separator));
}

BOOLEAN SettleGuid(SETTLE_CURSOR* Params, const VOID* Field) {
  if (LeftOut(Params)) return TRUE;
  const UINT8* Bytes = (const UINT8*)Field;
  // The three little-endian numbers first, most significant byte first, then the eight
  // bytes as they stand; a dash before bytes 4, 6, 8 and 10 of the text.
  const UINT8 InTextOrder[16] = {Bytes[3], Bytes[2],  Bytes[1],  Bytes[0],  Bytes[5],  Bytes[4],  Bytes[7],  Bytes[6],
                                 Bytes[8], Bytes[9], Bytes[10], Bytes[11], Bytes[12], Bytes[13], Bytes[14], Bytes[15]};
  const UINT64 kDashes = (1u << 4) | (1u << 6) | (1u << 8) | (1u << 10);
  return Finish(Params, HexBytesAt(Params->Next, InTextOrder, sizeof(InTextOrder), kDashes, u'-'));
}

BOOLEAN SettleIpv4(SETTLE_CURSOR* Params, const UINT8* Address) {
  if (LeftOut(Params)) return TRUE;
  const CHAR16* At = Params->Next;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Index != 0 && *At++ != u'.') return FALSE;
    CHAR16 Digits[3];
    const CHAR16* End = PutDecimalByte(Digits, Address[Index]);
    for (const CHAR16* Digit = Digits; Digit < End; ++Digit) {
      if (*At++ != *Digit) return FALSE;
    }
  }
  return Finish(Params, At);
}

BOOLEAN SettleAscii(SETTLE_CURSOR* Params, const UINT8* String, UINTN Count) {
  if (LeftOut(Params)) return TRUE;
  const CHAR16* At = Params->Next;
  for (UINTN Index = 0; Index < Count && String[Index] != 0; ++Index, ++At) {
    CHAR16 Character = String[Index];
    if (Character < u' ' || Character > u'~' || Character == u',' || Character == u'(' || Character == u')') {
      return FALSE;
    }
    if (LowerAscii(*At) != LowerAscii(Character)) return FALSE;
  }
  return Finish(Params, At);
}

BOOLEAN SettleRest(SETTLE_CURSOR* Params) {
  if (Params->Done) return TRUE;
  for (const CHAR16* At = Params->Next; At != Params->End; ++At) {
    if (*At != u',') return FALSE;
  }
  Params->Done = TRUE;
  return TRUE;
}

BOOLEAN IsKeyword(const CHAR16* Keyword, UINTN KeywordLength, const CHAR16* Written) {
  for (UINTN Index = 0; Index < KeywordLength; ++Index) {
    if (Written[Index] != Keyword[Index]) return FALSE;
  }
  return Written[KeywordLength] == 0;
}
