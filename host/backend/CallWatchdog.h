// A thread that ends the process when one call into the image outlasts its time limit by two
// seconds. The guard's own timer stops a call only when its signal arrives and control is in
// the image: an image that blocks the signal, or sends control into code of the tool's that
// waits in a system call, is ended from here instead.
#pragma once
#include <string>

#include "uefi/UefiBase.h"

// Starts the thread, which writes Line to stderr and ends the process with Status once a
// call has lasted LimitSeconds and two more; FALSE with a reason when it cannot start.
bool StartCallWatchdog(UINT32 LimitSeconds, const std::string& Line, int Status, std::string* Error);

// Bracket each call into the image; cheap enough for every call.
VOID WatchdogCallBegins();
VOID WatchdogCallEnds();
