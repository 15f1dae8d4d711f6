// The pieces of the tool's JSON documents.
#pragma once
#include <string>

#include "uefi/UefiBase.h"

// A JSON string literal that is valid UTF-8 and safe to print: quote, backslash and control
// characters escaped, and every character a terminal would not show (see SafeText.h)
// written as \uXXXX, which a JSON reader turns back into the same character. A surrogate
// without its partner stays one escape; a UTF-8 byte that starts no character is U+FFFD.
std::string JsonString(const std::u16string& Text);
std::string JsonUtf8String(const std::string& Utf8);
std::string JsonBool(bool Value);
