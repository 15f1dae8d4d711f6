#include "tests/twins/PlainNumbers.h"

namespace {

const UINTN kAllOnes = 0xFFFFFFFFFFFFFFFFull;
const UINTN kLongestText = 1000000;
const int kNoDigit = -1;

bool IsBlank(CHAR16 Character) { return Character == u' ' || Character == u'\t'; }

int DecimalValue(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') return Character - u'0';
  return kNoDigit;
}

int HexValue(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') return Character - u'0';
  if (Character >= u'A' && Character <= u'F') return Character - u'A' + 10;
  if (Character >= u'a' && Character <= u'f') return Character - u'a' + 10;
  return kNoDigit;
}

// Counted one character at a time; no character past the first 1000001 is read.
bool LongerThanAllowed(const CHAR16* Text) {
  for (UINTN Index = 0; Index <= kLongestText; ++Index) {
    if (Text[Index] == 0) return false;
  }
  return true;
}

// ParseDecimal from its step 2 on.
EFI_STATUS DecimalSteps(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (EndPointer != NULL) *EndPointer = Text;
  const CHAR16* Position = Text;
  while (IsBlank(*Position)) ++Position;
  while (*Position == u'0') ++Position;
  *Value = 0;
  while (DecimalValue(*Position) != kNoDigit) {
    UINTN Digit = (UINTN)DecimalValue(*Position);
    if (*Value > (kAllOnes - Digit) / 10) {
      *Value = kAllOnes;
      if (EndPointer != NULL) *EndPointer = Position;
      return EFI_UNSUPPORTED;
    }
    *Value = *Value * 10 + Digit;
    ++Position;
  }
  if (EndPointer != NULL) *EndPointer = Position;
  return EFI_SUCCESS;
}

// ParseHex from its step 2 on.
EFI_STATUS HexSteps(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (EndPointer != NULL) *EndPointer = Text;
  const CHAR16* Position = Text;
  while (IsBlank(*Position)) ++Position;
  while (*Position == u'0') ++Position;
  if (*Position == u'x' || *Position == u'X') {
    // A prefix only behind a '0' of the text; otherwise the end pointer stays at the start.
    if (Position == Text || Position[-1] != u'0') {
      *Value = 0;
      return EFI_SUCCESS;
    }
    ++Position;
  }
  *Value = 0;
  while (HexValue(*Position) != kNoDigit) {
    UINTN Digit = (UINTN)HexValue(*Position);
    if (*Value > (kAllOnes - Digit) >> 4) {
      *Value = kAllOnes;
      if (EndPointer != NULL) *EndPointer = Position;
      return EFI_UNSUPPORTED;
    }
    *Value = *Value * 16 + Digit;
    ++Position;
  }
  if (EndPointer != NULL) *EndPointer = Position;
  return EFI_SUCCESS;
}

// ParseUint's step 1: after spaces (not tabs) and zeros, an x chooses hexadecimal.
bool ChoosesHex(const CHAR16* Text) {
  const CHAR16* Position = Text;
  while (*Position == u' ') ++Position;
  while (*Position == u'0') ++Position;
  return *Position == u'x' || *Position == u'X';
}

}  // namespace

namespace plain {

EFI_STATUS ParseDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (Text == NULL || Value == NULL || LongerThanAllowed(Text)) return EFI_INVALID_PARAMETER;
  return DecimalSteps(Text, EndPointer, Value);
}

EFI_STATUS ParseHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  if (Text == NULL || Value == NULL || LongerThanAllowed(Text)) return EFI_INVALID_PARAMETER;
  return HexSteps(Text, EndPointer, Value);
}

EFI_STATUS ScanDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return DecimalSteps(Text, EndPointer, Value);
}

EFI_STATUS ScanHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return HexSteps(Text, EndPointer, Value);
}

UINTN HexTextValue(const CHAR16* Text) {
  UINTN Value = 0;
  if (ParseHex(Text, NULL, &Value) == EFI_INVALID_PARAMETER) return 0;
  return Value;
}

UINTN ParseUint(const CHAR16* Text) {
  if (Text == NULL) return 0;
  UINTN Value = 0;
  EFI_STATUS Status = ChoosesHex(Text) ? ParseHex(Text, NULL, &Value) : ParseDecimal(Text, NULL, &Value);
  return Status == EFI_INVALID_PARAMETER ? 0 : Value;
}

VOID ParseUint64(const CHAR16* Text, VOID* Value) {
  UINTN Number = 0;
  if (Text != NULL) {
    if (ChoosesHex(Text)) {
      Number = HexTextValue(Text);
    } else if (ParseDecimal(Text, NULL, &Number) == EFI_INVALID_PARAMETER) {
      Number = 0;
    }
  }
  // Byte by byte, least significant first: the field of a packed node may lie anywhere.
  for (UINTN Index = 0; Index < 8; ++Index) ((UINT8*)Value)[Index] = (UINT8)(Number >> (8 * Index));
}

EFI_STATUS ScanNumber(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value) {
  return ChoosesHex(Text) ? HexSteps(Text, EndPointer, Value) : DecimalSteps(Text, EndPointer, Value);
}

CHAR16* NextParam(CHAR16** Cursor) {
  CHAR16* Parameter = *Cursor;
  if (*Parameter == 0) return Parameter;
  CHAR16* Position = Parameter;
  while (*Position != 0 && *Position != u',') ++Position;
  if (*Position == u',') {
    *Position = 0;
    *Cursor = Position + 1;
  } else {
    *Cursor = Position;
  }
  return Parameter;
}

UINTN NextUintParam(CHAR16** Cursor) { return ParseUint(NextParam(Cursor)); }

}  // namespace plain
