// The numbers a command line gives: options' values and efirun's masks.
#pragma once
#include <string>

#include "uefi/UefiBase.h"

// The whole text is a number from Least to Most: decimal, or hexadecimal after "0x" or
// "0X" when AllowHex; no blank, no sign, nothing after it. Texts over 16 characters are
// refused whatever they hold.
bool ParseNumberWithin(const std::string& Text, bool AllowHex, UINT64 Least, UINT64 Most, UINT64* Value);
