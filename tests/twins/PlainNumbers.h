// Plain twins of the number readers and the parameter cut: each follows the documented steps
// of its reader one character at a time, slow and plainly right. They share no code with
// support/NumberParse or devpath/Params (not even the digit helpers), so a fault in a fast
// reader shows as a difference from its twin.
#pragma once
#include "uefi/UefiBase.h"

namespace plain {

// The same arguments, results and outputs as the readers of the same name.
EFI_STATUS ParseDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
EFI_STATUS ParseHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
// The readings without the NULL and length test.
EFI_STATUS ScanDecimal(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
EFI_STATUS ScanHex(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
// 0 for a NULL or over-long text.
UINTN HexTextValue(const CHAR16* Text);
// ParseUint, which NumberTextValue is: 0 for a NULL or over-long text.
UINTN ParseUint(const CHAR16* Text);
// Stores at Value (which need not be aligned) HexTextValue of the text behind an x, else the
// value ParseDecimal leaves (0 for a NULL or over-long text), the choice made as ParseUint
// makes it.
VOID ParseUint64(const CHAR16* Text, VOID* Value);
// ParseUint's choice of reading, with the status and end pointer of the reading chosen and
// without the length test (ScanNumber).
EFI_STATUS ScanNumber(const CHAR16* Text, const CHAR16** EndPointer, UINTN* Value);
CHAR16* NextParam(CHAR16** Cursor);
// ParseUint(NextParam(Cursor)).
UINTN NextUintParam(CHAR16** Cursor);

}  // namespace plain
