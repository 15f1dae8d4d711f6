// A system call made by instructions inside the image must not reach the kernel: a seccomp
// filter turns each into SIGSYS, which the run guard reports. Calls from anywhere else in
// the process pass untouched, unless the process restricts itself further.
#pragma once
#include <string>

#include "uefi/UefiBase.h"

// Traps the system calls made from [Start, Start + Size). A filter cannot be removed, so
// it stays for the life of the process; install it last, once nothing else can fail.
bool TrapSystemCallsFrom(UINT64 Start, UINT64 Size, std::string* Error);

// Writes Size bytes of Bytes to descriptor 1 or 2 in one system call: the one way out for
// a process that has restricted itself. Returns what write(2) returns, or -errno.
extern "C" long EfirunWrite(int Descriptor, const VOID* Bytes, UINTN Size);

// For a process that goes on with work of its own between calls into the image: writes to
// descriptors 1 and 2 (write, writev, pwrite64, pwritev) from anywhere but EfirunWrite are
// trapped, every other system call passes. Cannot be removed either.
bool GateStandardWrites(std::string* Error);

// For a process that only runs an image from now on: every system call from anywhere but
// those that running it, reporting on it and ending need is trapped (SIGSYS), and output
// leaves only through EfirunWrite. Cannot be removed either.
bool RestrictSystemCalls(std::string* Error);
