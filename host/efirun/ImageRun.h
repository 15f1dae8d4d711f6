// One run of a mapped image: the entry point, then the flag actions, with the report on
// stdout. Returns the exit status of efirun.
#pragma once
#include <vector>

#include "host/efirun/CmosStore.h"
#include "host/efirun/CommandLine.h"
#include "host/efirun/PeImage.h"

#define EXIT_RUN_OK 0
#define EXIT_ENTRY_FAILED 1
#define EXIT_USAGE_OR_IMAGE 2
#define EXIT_IMAGE_STOPPED 3

int RunImage(const char* Name, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
             CMOS_STORE* Cmos);
