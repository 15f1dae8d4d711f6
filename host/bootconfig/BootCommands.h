// The commands that change the boot configuration of a variable directory: boot-add,
// boot-delete, boot-order, boot-next, boot-timeout, boot-activate, boot-deactivate,
// boot-edit and boot-restore, and boot-save, which reads it whole; each a BOOT_RUN
// (BootRun.h) under the lock of the variable directory.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/VariableStore.h"

// The help lines of the flags every one of them takes.
#define BOOT_VARIABLE_FLAGS_HELP                                                         \
  "      --efivars DIR          the variable directory (default /sys/firmware/efi/efivars);\n" \
  "                             efivarfs, or a plain directory in its layout\n"        \
  "      --dry-run              prints each variable it would write or delete, as\n"   \
  "                             load-option shows it, and changes nothing\n"          \
  "      --wait SECONDS         how long to wait for another command's lock on DIR\n" \
  "                             (0 to 86400, default 10) before giving up\n"          \
  "    After the changes one line on stderr says what changed (Boot0004 added;\n"     \
  "    BootOrder 0004,0001,0000); a risky but valid change gets a warning first.\n"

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
