// Text scanning and number parsing over UTF-16 text.
#pragma once
#include "uefi/UefiBase.h"

// The longest text (terminator not counted) that the parsers and the print engine accept.
#define MAX_TEXT_LENGTH 1000000
// Lengths are measured against this bound, so a result above MAX_TEXT_LENGTH means too long.
#define MAX_TEXT_BOUND (MAX_TEXT_LENGTH + 1)

// '0' to '9' (inline: the print engine tests every width and precision character with it).
static inline BOOLEAN IsDecimalCharacter(CHAR16 Character) { return Character >= u'0' && Character <= u'9'; }
// The value of a hexadecimal digit of either case, or 16 for any other character: the test
// and the value in one (inline: the scanners call it for every digit).
static inline UINTN HexDigitValue(CHAR16 Character) {
  if (IsDecimalCharacter(Character)) return (UINTN)(Character - u'0');
  // Clearing bit 5 turns 'a' to 'f' into 'A' to 'F' and no other character into them.
  UINTN Letter = (UINTN)(Character & ~0x20) - u'A';
  return Letter < 6 ? Letter + 10 : 16;
}
static inline BOOLEAN IsHexCharacter(CHAR16 Character) { return HexDigitValue(Character) < 16; }

#ifdef FIRMWARE_HOST_BUILD
// The two shapes nearly every parameter has, "0x1F" and "115200", read as ScanNumber reads
// them but without its blank and zero skips: up to 16 hexadecimal or 19 decimal digits
// cannot overflow, so no digit is tested for it. FALSE for any other text, and for one whose
// digits run on past those, which the general reading then takes from its start. It reads
// no more than kCommonNumberChars characters and none past a NUL. Host only (inline in the
// number readers and the parameter reader): the image keeps one reading.
constexpr UINTN kCommonHexDigits = 16;
constexpr UINTN kCommonDecimalDigits = 19;
// The most it reads: the 20th decimal digit (a hexadecimal number reads 19 characters).
constexpr UINTN kCommonNumberChars = kCommonDecimalDigits + 1;
__attribute__((always_inline)) static inline BOOLEAN ScanCommonNumber(const CHAR16* Text, UINTN* Stop, UINTN* Value) {
  UINTN Result = 0;
  UINTN Index;
  if (Text[0] == u'0' && (Text[1] | 0x20) == u'x') {
    for (Index = 2; Index < 2 + kCommonHexDigits; ++Index) {
      // A decimal digit takes one test; a letter a second, at either case.
      UINTN Digit = (UINTN)Text[Index] - u'0';
      if (Digit > 9) {
        Digit = ((UINTN)Text[Index] | 0x20) - u'a';
        if (Digit > 5) break;
        Digit += 10;
      }
      Result = (Result << 4) | Digit;
    }
    if (Index == 2 + kCommonHexDigits && IsHexCharacter(Text[Index])) return FALSE;
  } else if (Text[0] >= u'1' && Text[0] <= u'9') {
    for (Index = 0; Index < kCommonDecimalDigits && IsDecimalCharacter(Text[Index]); ++Index) {
      Result = Result * 10 + (UINTN)(Text[Index] - u'0');
    }
    if (Index == kCommonDecimalDigits && IsDecimalCharacter(Text[Index])) return FALSE;
  } else {
    return FALSE;
  }
  *Value = Result;
  *Stop = Index;
  return TRUE;
}
#endif
UINTN EFIAPI BoundedLength(const CHAR16* Text, UINTN MaxSize);
UINTN AsciiBoundedLength(const CHAR8* Text);
// Whether a text whose first Known characters are no NUL runs past MAX_TEXT_LENGTH. Only
// the rest is measured, and nothing when the NUL stands at Known: a reader that scanned
// its text first learns the length at the price of what it did not read.
static inline BOOLEAN LongerThanAllowed(const CHAR16* Text, UINTN Known) {
  if (Known > MAX_TEXT_LENGTH) return TRUE;
  if (Text[Known] == 0) return FALSE;
  return Known + BoundedLength(Text + Known, MAX_TEXT_BOUND - Known) > MAX_TEXT_LENGTH;
}

// EndPointer may be NULL; Value may not. Nothing is written for a text over MAX_TEXT_LENGTH
// (EFI_INVALID_PARAMETER), and no character past the first MAX_TEXT_BOUND is read.
EFI_STATUS EFIAPI ParseDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
// ParseDecimal without the NULL and length test, for a caller that has measured the whole
// text once and reads many numbers from it (re-measuring each suffix would be quadratic).
EFI_STATUS EFIAPI ScanDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
EFI_STATUS EFIAPI ParseHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
// ParseHex without the NULL and length test, as ScanDecimal is to ParseDecimal.
EFI_STATUS EFIAPI ScanHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
UINTN EFIAPI HexTextValue(const CHAR16* Text);
// Hexadecimal behind "0x" (spaces and zeros may stand before the x), decimal otherwise; 0
// for a NULL or over-long text, all ones on overflow.
UINTN EFIAPI NumberTextValue(const CHAR16* Text);
// The reading of NumberTextValue without the NULL and length test, as ScanHex is to ParseHex.
EFI_STATUS EFIAPI ScanNumber(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
