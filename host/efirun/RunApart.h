// efirun runs the image in a child process of its own and reports how that ended, so that
// nothing the image does reaches the process that keeps the CMOS file: the child maps the
// image the parent mapped, runs it under the guard with its system calls restricted, and
// writes the report;
// the CMOS lives in memory the two share; the parent waits with a time limit of its own.
#pragma once
#include <vector>

#include "host/efirun/CmosStore.h"
#include "host/efirun/CommandLine.h"
#include "host/efirun/PeImage.h"
#include "host/efirun/TaskPriority.h"

// The exit status of the run of Image, whose report names it Name. Cmos holds what the
// image left in it, however the run ended.
int RunImageApart(const char* Name, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
                  UINT32 TimeLimitSeconds, CMOS_STORE* Cmos, const TASK_PRIORITY_OPTIONS& Options);
