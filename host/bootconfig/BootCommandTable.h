// The boot configuration's commands for the tool's command tables, and the ones that only
// read: load-option, make-load-option, variable and boot-entries (the commands that change
// the configuration are in BootCommands.h).
#pragma once
#include <string>
#include <vector>

#include "host/devpath-tool/ToolCommand.h"

extern const TOOL_COMMAND_TABLE kBootCommands;

int RunLoadOption(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunMakeLoadOption(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootEntries(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunVariable(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
