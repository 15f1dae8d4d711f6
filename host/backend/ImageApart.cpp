/*
 * Puts the process's standard output and error behind the output gate, and checks at compile time
 * that the room a tool keeps matches the services' stack.
 */
#include "host/backend/ImageApart.h"

#include <unistd.h>

#include <cstdio>

#include "host/efirun/OutputGate.h"
#include "host/efirun/RunGuard.h"
#include "host/efirun/SystemCallFilter.h"

// The loader lays its SERVICE_STACK into the room the tool keeps.
static_assert(sizeof(SERVICE_STACK_ROOM) == sizeof(SERVICE_STACK), "the room holds the services' stack");
static_assert(alignof(SERVICE_STACK_ROOM) == alignof(SERVICE_STACK), "the room is aligned as the stack");

bool GateStandardOutput(std::string* Reason) {
  static char Block[64 * 1024];
  if (!GateOutput()) {
    *Reason = "cannot gate the standard output";
    return false;
  }
  // A terminal keeps its own buffering. Block is static because the stream goes on using it after
  // this function returns.
  if (isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, Block, _IOFBF, sizeof Block);
  return GateStandardWrites(Reason);
}

ssize_t GatedStandardWrite(int Descriptor, const VOID* Bytes, size_t Size) {
  return GatedWrite(Descriptor, Bytes, Size);
}
