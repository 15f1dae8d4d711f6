#include "support/NumberParse.h"

namespace {

BOOLEAN IsBlank(CHAR16 Character) { return Character == u' ' || Character == u'\t'; }

// The scanners read Text[Index] only while Index is below Limit, and leave in *Stop where
// they stopped: every character before it was read and is no NUL. The parsers pass
// MAX_TEXT_BOUND, so a scan that reaches it has met a text too long. The host build forces
// them inline into the entry points, as a call costs more than scanning a short parameter;
// the image shares the number readers among the entry points, which saves it about 600
// bytes. Their small steps (SCANNER_STEP) it inlines as well: that costs it no bytes and
// saves a call per step of every hexadecimal number, 4 to 9% of its text to path.
#ifdef FIRMWARE_HOST_BUILD
#define SCANNER_INLINE __attribute__((always_inline)) inline
#else
#define SCANNER_INLINE inline
#endif
#define SCANNER_STEP __attribute__((always_inline)) inline

SCANNER_STEP UINTN SkipBlanks(const CHAR16* Text, UINTN Index, UINTN Limit) {
  while (Index < Limit && IsBlank(Text[Index])) ++Index;
  return Index;
}

SCANNER_STEP UINTN SkipCharacter(const CHAR16* Text, UINTN Index, UINTN Limit, CHAR16 Character) {
  while (Index < Limit && Text[Index] == Character) ++Index;
  return Index;
}

SCANNER_STEP BOOLEAN IsX(const CHAR16* Text, UINTN Index, UINTN Limit) {
  return Index < Limit && (Text[Index] == u'x' || Text[Index] == u'X');
}

// The digits from Text[Index] on, behind any leading zeros.
SCANNER_INLINE EFI_STATUS DecimalDigits(const CHAR16* Text, UINTN Index, UINTN Limit, UINTN* Stop, UINTN* Value) {
  UINTN Result = 0;
  for (; Index < Limit && IsDecimalCharacter(Text[Index]); ++Index) {
    UINTN Digit = (UINTN)(Text[Index] - u'0');
    // Only from MAX_UINTN / 10 on can the next digit overflow.
    if (Result >= MAX_UINTN / 10 && (Result > MAX_UINTN / 10 || Digit > MAX_UINTN % 10)) {
      *Value = MAX_UINTN;
      *Stop = Index;
      return EFI_UNSUPPORTED;
    }
    Result = Result * 10 + Digit;
  }
  *Value = Result;
  *Stop = Index;
  return EFI_SUCCESS;
}

// The digits from Text[Index] on. A value above MAX_UINTN >> 4 overflows with any next
// digit and one at or below it with none, so zeros behind an x ("0x00001") never count
// towards overflow.
SCANNER_STEP EFI_STATUS HexDigits(const CHAR16* Text, UINTN Index, UINTN Limit, UINTN* Stop, UINTN* Value) {
  UINTN Result = 0;
  for (; Index < Limit; ++Index) {
    UINTN Digit = HexDigitValue(Text[Index]);
    if (Digit >= 16) break;
    if (Result > MAX_UINTN >> 4) {
      *Value = MAX_UINTN;
      *Stop = Index;
      return EFI_UNSUPPORTED;
    }
    Result = Result * 16 + Digit;
  }
  *Value = Result;
  *Stop = Index;
  return EFI_SUCCESS;
}

SCANNER_INLINE EFI_STATUS DecimalFrom(const CHAR16* Text, UINTN Limit, UINTN* Stop, UINTN* Value) {
  UINTN Index = SkipCharacter(Text, SkipBlanks(Text, 0, Limit), Limit, u'0');
  return DecimalDigits(Text, Index, Limit, Stop, Value);
}

// An x counts as a prefix only behind a skipped '0': "x1F" and " x1F" read as 0 and leave
// the end pointer at the start of the text.
SCANNER_INLINE EFI_STATUS HexFrom(const CHAR16* Text, UINTN Limit, UINTN* Stop, UINTN* Value) {
  UINTN ZerosStart = SkipBlanks(Text, 0, Limit);
  UINTN Index = SkipCharacter(Text, ZerosStart, Limit, u'0');
  if (IsX(Text, Index, Limit)) {
    if (Index == ZerosStart) {
      *Value = 0;
      *Stop = 0;
      return EFI_SUCCESS;
    }
    ++Index;
  }
  return HexDigits(Text, Index, Limit, Stop, Value);
}

// Hexadecimal behind an x that spaces (not tabs) and zeros may stand before ("  00x1F"),
// decimal otherwise, read as HexFrom and DecimalFrom read the whole text. The leading
// spaces and zeros are skipped once for the choice and both readings.
SCANNER_INLINE EFI_STATUS NumberFrom(const CHAR16* Text, UINTN Limit, UINTN* Stop, UINTN* Value) {
#ifdef FIRMWARE_HOST_BUILD
  if (Limit > kCommonNumberChars && ScanCommonNumber(Text, Stop, Value)) return EFI_SUCCESS;
#endif
  UINTN ZerosStart = SkipCharacter(Text, 0, Limit, u' ');
  UINTN Index = SkipCharacter(Text, ZerosStart, Limit, u'0');
  if (IsX(Text, Index, Limit)) {
    if (Index == ZerosStart) {
      *Value = 0;
      *Stop = 0;
      return EFI_SUCCESS;
    }
    return HexDigits(Text, Index + 1, Limit, Stop, Value);
  }
  // Behind zeros no blank is skipped; without any, tabs may follow the spaces.
  if (Index != ZerosStart) return DecimalDigits(Text, Index, Limit, Stop, Value);
  Index = SkipCharacter(Text, SkipBlanks(Text, ZerosStart, Limit), Limit, u'0');
  return DecimalDigits(Text, Index, Limit, Stop, Value);
}

using SCANNER = EFI_STATUS (*)(const CHAR16* Text, UINTN Limit, UINTN* Stop, UINTN* Value);

// The number is scanned first and the text measured only from where the scan stopped, so
// a number cut off by its NUL costs one pass. Outputs are written only for a text that fits.
SCANNER_INLINE EFI_STATUS ParseWith(SCANNER Scan, const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (Text == NULL || Value == NULL) return EFI_INVALID_PARAMETER;
  UINTN Stop;
  UINTN Result;
  EFI_STATUS Status = Scan(Text, MAX_TEXT_BOUND, &Stop, &Result);
  if (LongerThanAllowed(Text, Stop)) return EFI_INVALID_PARAMETER;
  *Value = Result;
  if (EndPointer != NULL) *EndPointer = Text + Stop;
  return Status;
}

SCANNER_INLINE EFI_STATUS ScanWith(SCANNER Scan, const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  UINTN Stop;
  EFI_STATUS Status = Scan(Text, MAX_UINTN, &Stop, Value);
  if (EndPointer != NULL) *EndPointer = Text + Stop;
  return Status;
}

}  // namespace

// Texts inside byte-packed nodes need not be aligned, so characters are loaded as two bytes.
UINTN EFIAPI BoundedLength(const CHAR16* Text, UINTN MaxSize) {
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

EFI_STATUS EFIAPI ParseDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return ParseWith(DecimalFrom, Text, EndPointer, Value);
}

EFI_STATUS EFIAPI ScanDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return ScanWith(DecimalFrom, Text, EndPointer, Value);
}

EFI_STATUS EFIAPI ParseHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return ParseWith(HexFrom, Text, EndPointer, Value);
}

EFI_STATUS EFIAPI ScanHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return ScanWith(HexFrom, Text, EndPointer, Value);
}

// A NULL or over-long text reads as 0: there is no status to report it with, and 0 is
// what a text without digits gives as well. Overflow leaves the all-ones value.
UINTN EFIAPI HexTextValue(const CHAR16* Text) {
  UINTN Value = 0;
  if (ParseHex(Text, NULL, &Value) == EFI_INVALID_PARAMETER) return 0;
  return Value;
}

EFI_STATUS EFIAPI ScanNumber(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return ScanWith(NumberFrom, Text, EndPointer, Value);
}

// As HexTextValue: the parser leaves Value as it was for a NULL or over-long text.
UINTN EFIAPI NumberTextValue(const CHAR16* Text) {
  UINTN Value = 0;
  ParseWith(NumberFrom, Text, NULL, &Value);
  return Value;
}
