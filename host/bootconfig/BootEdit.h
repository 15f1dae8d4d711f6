// boot-edit NNNN: one entry rewritten in place, with one write, by the changes its flags
// name; every field they do not name keeps what the entry holds.
#pragma once
#include <string>
#include <vector>

#include "host/bootconfig/BootRun.h"

int BootEdit(BOOT_RUN* Run, const std::vector<std::string>& Arguments);
