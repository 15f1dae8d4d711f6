// What a tool that loads an image's library into its own process (ImageLibraryBackend.h)
// keeps apart from the image: its standard output and error, which leave only while the
// tool's own code has control, and the stack the image's services run on.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "uefi/UefiBase.h"

// Room for the services' stack, guard page included, for the tool to cut from its own stack
// and keep as long as the process lives: a stop inside a service leaves from a stack the
// sanitizer knows.
struct alignas(4096) SERVICE_STACK_ROOM {
  UINT8 Bytes[256 * 1024 + 4096];
};

// Once an image is loaded: stdout and stderr leave only through the gated write, which lets
// nothing out while image code runs, and other writes to them are trapped. Standard output
// keeps a block of its own, as the tool's output does before the gate. FALSE with a reason
// when the gate cannot be set up.
bool GateStandardOutput(std::string* Reason);

// One write(2) of Size bytes to descriptor 1 or 2 through the gate, as write(2) answers; for
// writes the tool makes to them without a stream.
ssize_t GatedStandardWrite(int Descriptor, const VOID* Bytes, size_t Size);
