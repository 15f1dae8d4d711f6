// Hexadecimal numbers with zeros before and after their x, as ParseHex reads them: zeros
// are digits of value 0 wherever they stand, so they never bring a number closer to
// overflow. Every text has its x prefix behind spaces and zeros only, so ParseUint and
// NextUintParam read it as hexadecimal too; the number readers and the converters over
// them share the table.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

namespace testkit {

struct ZeroedHexCase {
  int line;
  std::u16string Text;
  EFI_STATUS Status;
  UINT64 Value;
  UINTN End;  // where the end pointer stops: the first non-digit, or the digit that overflows
};

inline std::u16string Zeros(UINTN Count) { return std::u16string(Count, u'0'); }

inline const std::vector<ZeroedHexCase>& ZeroedHexCases() {
  const UINT64 kAllOnes = 0xFFFFFFFFFFFFFFFFull;
  const std::u16string kSixteenF(16, u'F');
  static const std::vector<ZeroedHexCase> Cases = {
      // 1 in 16, 17, 20 and 40 digits.
      {__LINE__, u"0x" + Zeros(15) + u"1", EFI_SUCCESS, 1, 18},
      {__LINE__, u"0x" + Zeros(16) + u"1", EFI_SUCCESS, 1, 19},
      {__LINE__, u"0x" + Zeros(19) + u"1", EFI_SUCCESS, 1, 22},
      {__LINE__, u"0x" + Zeros(39) + u"1", EFI_SUCCESS, 1, 42},
      {__LINE__, u"0X" + Zeros(40), EFI_SUCCESS, 0, 42},
      // The top bit in 17 digits, and values that fit exactly in 17 and 40 digits.
      {__LINE__, u"0x08" + Zeros(15), EFI_SUCCESS, 0x8000000000000000ull, 19},
      {__LINE__, u"0x0" + kSixteenF, EFI_SUCCESS, kAllOnes, 19},
      {__LINE__, u"0x" + Zeros(24) + kSixteenF, EFI_SUCCESS, kAllOnes, 42},
      {__LINE__, u"0x" + Zeros(24) + u"FFFFFFFFFFFFFFFE", EFI_SUCCESS, kAllOnes - 1, 42},
      // The first value that does not fit, behind zeros: the end stops at the digit that
      // overflows, the seventeenth after the zeros.
      {__LINE__, u"0x01" + Zeros(16), EFI_UNSUPPORTED, kAllOnes, 19},
      {__LINE__, u"0x" + Zeros(23) + u"1" + Zeros(16), EFI_UNSUPPORTED, kAllOnes, 41},
      {__LINE__, u"0x" + Zeros(8) + kSixteenF + u"F", EFI_UNSUPPORTED, kAllOnes, 26},
      // Zeros on both sides of the x, digits of both cases.
      {__LINE__, u"000x000000000FfffFFffFfFfFFFf", EFI_SUCCESS, kAllOnes, 29},
      {__LINE__, u"000x0EC31242A7cF89aBedc8Cc08e", EFI_UNSUPPORTED, kAllOnes, 21},
      {__LINE__, Zeros(19) + u"x" + Zeros(17) + u"2", EFI_SUCCESS, 2, 38},
      {__LINE__, u"  00x" + Zeros(20) + u"aBcD", EFI_SUCCESS, 0xABCD, 29},
      {__LINE__, u"0x" + Zeros(20) + u"0eC31242A7cF89aB", EFI_SUCCESS, 0xEC31242A7CF89ABull, 38},
      // Zeros and then no digit.
      {__LINE__, u"0x" + Zeros(17) + u"g", EFI_SUCCESS, 0, 19},
  };
  return Cases;
}

}  // namespace testkit
