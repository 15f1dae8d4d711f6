// The flags that describe a boot entry, shared by make-load-option and boot-add: the
// description, the attribute flags, the optional data in one of its three forms, and the
// strictness of the path text's reading.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/devpath-tool/LoadOption.h"
#include "host/devpath-tool/ToolOptions.h"

struct ENTRY_FLAGS {
  TOOL_VALUE Description;
  TOOL_VALUE Attributes;
  TOOL_VALUE Category;
  TOOL_VALUE OptionalData;
  TOOL_VALUE OptionalDataText;
  TOOL_VALUE OptionalDataFile;
  bool Inactive;
  bool Hidden;
  bool ForceReconnect;
  bool Lenient;
};

// The option rows of the flags, for a command to put beside its own.
std::vector<TOOL_OPTION> EntryOptionRows(ENTRY_FLAGS* Flags);

// The help lines of the flags.
#define ENTRY_FLAGS_HELP                                                                  \
  "      --description TEXT     the entry's name (required)\n"                           \
  "      --inactive, --hidden, --force-reconnect\n"                                      \
  "                             clear the active bit, set the hidden or the\n"           \
  "                             force-reconnect bit\n"                                   \
  "      --category boot|app    the category bits (default boot)\n"                      \
  "      --attributes N         the whole attribute word, decimal or 0x hexadecimal\n"   \
  "                             (default 0x1, active); the flags above apply to it\n"    \
  "      --optional-data-text TEXT\n"                                                    \
  "                             optional data: TEXT as UTF-16 with its terminator, the\n" \
  "                             form loaders read (a kernel command line)\n"             \
  "      --optional-data-file FILE  optional data: the bytes of FILE\n"                  \
  "      --optional-data HEX    optional data: the bytes, written as to-text's HEX\n"   \
  "      --lenient              a path text not read as written is used, with warnings\n"

// The load option the flags and the path text describe. The status to exit with when it
// cannot be made (a usage error, or a bad input with its line on stderr), else EXIT_OK.
int BuildEntry(const LIBRARY_BACKEND* Library, const char* Command, const ENTRY_FLAGS& Flags,
               const std::string& PathText, LOAD_OPTION* Option);
