// A machine's boot configuration saved as one JSON document: each variable with its
// attribute word and its bytes as hexadecimal, and beside them the fields boot-entries
// decodes from those bytes, for people. The bytes are what a restore writes; the fields
// must be what the bytes say, so a hand edit of a field alone is caught, not lost.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/VariableStore.h"
#include "host/bootconfig/Variables.h"

// What the document names itself, and the one layout this tool reads and writes.
#define SAVED_CONFIGURATION_SCHEMA "devpath-boot-configuration"
#define SAVED_CONFIGURATION_VERSION 1

struct SAVED_VARIABLE {
  std::string Name;
  VARIABLE Variable;  // HasAttributes FALSE for a file of the bare data
};

// Every variable of the boot configuration the store holds, in the document's order:
// BootCurrent, BootNext, Timeout, each family's order and its options by number, the
// consoles. Misnamed ones (Boot000a) are left out and named in Skipped. FALSE with the
// reason when a variable or the directory cannot be read: a save must be whole.
bool ReadBootConfiguration(const VARIABLE_STORE& Store, std::vector<SAVED_VARIABLE>* Variables,
                           std::vector<std::string>* Skipped, std::string* Why);

// The reason a variable's bytes do not decode ("" when they do), as boot-entries gives it.
std::string SavedVariableError(const LIBRARY_BACKEND* Library, const SAVED_VARIABLE& Saved);

// Whether a restore writes (or, with --exact, removes) the variable. BootCurrent is the
// firmware's record of this boot, and a variable without the non-volatile bit lives only
// until the next one (ConInDev, PlatformRecovery####); the firmware refuses to set either
// once the system runs, so they are saved for information only.
bool IsRestorable(const SAVED_VARIABLE& Saved);

// The document, pretty-printed, ASCII only (every other character as \uXXXX).
std::string SavedConfigurationText(const LIBRARY_BACKEND* Library, const std::vector<SAVED_VARIABLE>& Variables);

// The variables of a document, in its order. FALSE with the reason, naming the variable
// and the field, for text that is not JSON, a document of another schema or version, a
// variable in the wrong place, named twice or with bytes that are not hexadecimal, and one
// whose decoded fields are not what its bytes decode to.
bool ParseSavedConfiguration(const LIBRARY_BACKEND* Library, const std::string& Text,
                             std::vector<SAVED_VARIABLE>* Variables, std::string* Why);
