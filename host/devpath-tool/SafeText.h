// Text that reaches a terminal as visible characters: whatever a variable or a path node
// holds can neither break the line it stands on, nor reorder or hide what follows, nor
// drive the terminal.
#pragma once
#include <string>

#include "uefi/UefiBase.h"

// Whether the code point is shown as an escape: control characters, bidirectional
// embeddings, overrides and isolates, zero-width and other invisible characters, U+FEFF,
// noncharacters and lone surrogates.
bool IsUnsafeCodePoint(UINT32 Point);

// The UTF-16 units as UTF-8, each unsafe point written as \xNN (controls) or \uNNNN
// (\UNNNNNNNN past the basic plane); a surrogate without its partner is unsafe.
std::string VisibleText(const std::u16string& Text);
std::string VisibleText(const CHAR16* Text);
// The same, added to the end of Out: a string kept from line to line keeps its room.
void AppendVisibleText(std::string* Out, const CHAR16* Text);
// The same for UTF-8 bytes; a byte that starts no valid sequence is written as \xNN.
std::string VisibleUtf8(const std::string& Bytes);
