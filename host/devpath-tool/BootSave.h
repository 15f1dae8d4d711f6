// devpath boot-save and boot-restore: a variable directory's whole boot configuration to one
// JSON document (SavedConfiguration.h), and the directory brought back to one.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/devpath-tool/VariableStore.h"

// The command of that name with the store's system calls given; NULL Calls: the system's.
int RunSaveCommand(const std::string& Name, const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments,
                   const STORE_CALLS* Calls);

int RunBootSave(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootRestore(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
