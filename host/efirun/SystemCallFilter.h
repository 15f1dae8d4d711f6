// A system call made by instructions inside the image must not reach the kernel: a seccomp
// filter turns each into SIGSYS, which the run guard reports. Calls from anywhere else in
// the process pass untouched.
#pragma once
#include <string>

#include "uefi/UefiBase.h"

// Traps the system calls made from [Start, Start + Size). A filter cannot be removed, so
// it stays for the life of the process; install it last, once nothing else can fail.
bool TrapSystemCallsFrom(UINT64 Start, UINT64 Size, std::string* Error);
