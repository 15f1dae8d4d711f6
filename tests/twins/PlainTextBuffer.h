// The plain twin of AppendText: every piece, a lone "%s" or a single character too, is
// counted and printed by the print engine, and the buffer grows by ReallocateBuffer's steps
// (a byte loop here), as the text buffer's steps read. It shares no code with
// devpath/TextBuffer beyond the print engine and the pool door, AllocateBuffer and FreeBuffer.
#pragma once
#include "devpath/TextBuffer.h"

namespace plain {

CHAR16* EFIAPI AppendText(TEXT_BUFFER* Buffer, const CHAR16* Format, ...);

}  // namespace plain
