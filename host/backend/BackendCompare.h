// One input through two library backends, every conversion and flag setting, and the first
// difference of their results named: text, bytes, NULL against a result, or the reported
// error. The differential fuzz target and the corpus replay test share it.
#pragma once
#include <string>

#include "host/backend/LibraryBackend.h"

// Text to path and to node, with and without an error report. "" when both backends agree.
std::string CompareTextToPath(const LIBRARY_BACKEND* Left, const LIBRARY_BACKEND* Right, const CHAR16* Text);

// The Size bytes at Path (nothing after them may be read) to text under every flag
// setting, as a path with and without an error report, and its first node alone when that
// lies inside Size. "" when both backends agree.
std::string ComparePathToText(const LIBRARY_BACKEND* Left, const LIBRARY_BACKEND* Right,
                              const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size);
