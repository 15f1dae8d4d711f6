// A binary path, or one node, checked whole before any of it is converted, and its text.
#pragma once
#include <cstddef>

#include "host/backend/LibraryBackend.h"

// TRUE when the Size bytes are one whole path up to its end node (or, with Node, exactly
// one node of Length Size), so nothing of them goes unread; FALSE with the fault and its
// byte offset.
bool CheckPathBytes(const UINT8* Bytes, size_t Size, bool Node, DEVICE_PATH_ERROR* Error);

// The text of bytes CheckPathBytes accepted, from Library; the caller frees it with
// Library->FreeResult. NULL only when memory runs out, since the bytes were checked whole.
CHAR16* CheckedPathText(const LIBRARY_BACKEND* Library, const UINT8* Bytes, size_t Size, bool Node,
                        bool DisplayOnly, bool AllowShortcuts);
