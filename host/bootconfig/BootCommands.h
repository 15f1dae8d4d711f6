// The commands that change the boot configuration of a variable directory: boot-add,
// boot-delete, boot-order, boot-next, boot-timeout, boot-activate, boot-deactivate,
// boot-edit and boot-restore, and boot-save, which reads it whole; each a BOOT_RUN
// (BootRun.h) under the lock of the variable directory.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/VariableStore.h"

// The command of that name with the store's system calls given; NULL Calls: the system's.
int RunVariableCommand(const std::string& Name, const LIBRARY_BACKEND* Library,
                       const std::vector<std::string>& Arguments, const STORE_CALLS* Calls);

int RunBootAdd(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootDelete(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootOrder(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootNext(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootTimeout(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootActivate(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootDeactivate(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootEdit(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootSave(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunBootRestore(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
