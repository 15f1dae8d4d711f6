// devpath boot-save and boot-restore: a variable directory's whole boot configuration to one
// JSON document (SavedConfiguration.h), and the directory brought back to one. Both are
// BOOT_RUNs (BootRun.h) under the lock of the directory, in the table of BootCommands.cpp.
#pragma once
#include <string>
#include <vector>

#include "host/bootconfig/BootRun.h"

int BootSave(BOOT_RUN* Run, const std::vector<std::string>& Arguments);
int BootRestore(BOOT_RUN* Run, const std::vector<std::string>& Arguments);
