// The output of a process that runs an image apart: stdout and stderr become streams whose
// every write leaves through EfirunWrite, and only while efirun's own code has control.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

#include "uefi/UefiBase.h"

// Replaces stdout and stderr, both unbuffered, so that no text of efirun's code reached
// from the image waits in a buffer for a later write; FALSE when a stream cannot be made.
bool GateOutput();

// One write(2) of Size bytes to descriptor 1 or 2 through the gate, as write(2) answers; for
// writes the tool makes to them without a stream.
ssize_t GatedWrite(int Descriptor, const VOID* Bytes, size_t Size);

// Where standard output's buffer ends, taken before a call into the image: text that the
// tool's own buffered output gained during the call came from its code reached by a jump
// from the image, which the gate on the write does not see until the buffer is written.
struct OUTPUT_MARK {
  FILE* Stream;
  char* End;
};
OUTPUT_MARK MarkOutput();
// Drops what standard output gained since Mark, TRUE when there was any.
bool DropOutputSince(const OUTPUT_MARK& Mark);
