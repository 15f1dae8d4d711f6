// The growing UTF-16 output of node-to-text conversion and its append routines.
#pragma once
#include "devpath/DevicePath.h"

// Fresh: all fields zero.
// Spent (growth failed): Text NULL while Size is not zero; every later append does nothing.
struct TEXT_BUFFER {
  CHAR16* Text;
  UINTN Length;  // characters in use, terminator not counted
  UINTN Size;    // bytes allocated for Text
};

static inline BOOLEAN TextBufferSpent(const TEXT_BUFFER* Buffer) {
  return Buffer->Text == NULL && Buffer->Size != 0;
}

// Appends the formatted text; returns Text, or NULL when the buffer is (now) spent.
CHAR16* EFIAPI AppendText(TEXT_BUFFER* Buffer, const CHAR16* Format, ...);

// Makes room for Characters more characters and the terminator, the buffer at least doubling
// (from 64 bytes) when it grows, so that many appends to one buffer cost linear time.
// FALSE, with the buffer spent, when it was spent already, Characters passes
// MAX_TEXT_LENGTH or the pool is empty.
BOOLEAN EFIAPI ReserveText(TEXT_BUFFER* Buffer, UINTN Characters);

// Appends one character, making room as ReserveText does; inline, and without a call where
// the room is there already, as a node's text has it: a lone character costs a conversion
// more than its own work otherwise.
static inline VOID AppendCharacter(TEXT_BUFFER* Buffer, CHAR16 Character) {
  if ((Buffer->Text == NULL || Buffer->Size < 2 * Buffer->Length + 4) && !ReserveText(Buffer, 1)) return;
  Buffer->Text[Buffer->Length++] = Character;
  Buffer->Text[Buffer->Length] = 0;
}

// Marks the buffer spent: frees its text so nothing leaks, leaves Size nonzero.
VOID EFIAPI SpendTextBuffer(TEXT_BUFFER* Buffer);
