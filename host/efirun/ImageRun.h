// One run of a mapped image: the entry point, then the flag actions, with the report on
// stdout. Returns the exit status of efirun. Once the guard is installed the process
// restricts its system calls for good: call it in a process that does nothing else after.
#pragma once
#include <vector>

#include "host/efirun/CmosStore.h"
#include "host/efirun/CommandLine.h"
#include "host/efirun/ExitStatus.h"
#include "host/efirun/PeImage.h"
#include "host/efirun/TaskPriority.h"

int RunImage(const char* Name, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
             UINT32 TimeLimitSeconds, CMOS_STORE* Cmos, const TASK_PRIORITY_OPTIONS& Options = {});
