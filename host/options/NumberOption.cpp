#include "host/options/NumberOption.h"

#include "support/NumberParse.h"

namespace {

// Longer texts are no number here in any case; the bound keeps the widened copy small.
constexpr size_t kMaxNumberText = 16;

}  // namespace

bool ParseNumberWithin(const std::string& Text, bool AllowHex, UINT64 Least, UINT64 Most, UINT64* Value) {
  if (Text.empty() || Text.size() > kMaxNumberText || !IsDecimalCharacter((CHAR16)(UINT8)Text[0])) return false;
  bool Hex = AllowHex && Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  // "0x" must be followed by a digit: ParseHex would read "0x" alone as 0.
  if (Hex && (Text.size() == 2 || !IsHexCharacter((CHAR16)(UINT8)Text[2]))) return false;
  CHAR16 Wide[kMaxNumberText + 1];
  for (size_t Index = 0; Index < Text.size(); ++Index) Wide[Index] = (CHAR16)(UINT8)Text[Index];
  Wide[Text.size()] = 0;
  const CHAR16* End = NULL;
  UINTN Number = 0;
  EFI_STATUS Status = Hex ? ParseHex(Wide, &End, &Number) : ParseDecimal(Wide, &End, &Number);
  if (EFI_ERROR(Status) || End == NULL || *End != 0 || Number < Least || Number > Most) return false;
  *Value = Number;
  return true;
}
