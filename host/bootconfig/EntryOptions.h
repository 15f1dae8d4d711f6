// The flags that describe a boot entry, shared by make-load-option, boot-add and boot-edit:
// the description, the attribute flags, the optional data in one of its three forms, and
// the strictness of the path text's reading.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/LoadOption.h"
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

// The load option the flags and the path text describe. The status to exit with when it
// cannot be made (a usage error, or a bad input with its line on stderr), else EXIT_OK.
int BuildEntry(const LIBRARY_BACKEND* Library, const char* Command, const ENTRY_FLAGS& Flags,
               const std::string& PathText, LOAD_OPTION* Option);

// boot-edit's flags: those of an entry, each naming one change, and the ones that undo what
// an entry's flags set. A field no flag names keeps what the entry holds.
struct EDIT_FLAGS {
  ENTRY_FLAGS Entry;
  bool Active;
  bool Visible;
  bool NoForceReconnect;
  bool ClearOptionalData;
};

std::vector<TOOL_OPTION> EditOptionRows(EDIT_FLAGS* Flags);

// Whether the flags name any change.
bool EditNamesAChange(const EDIT_FLAGS& Flags);

// What boot-edit changes, read from its flags before the entry is (so that a flag that
// cannot be used is refused before the command waits for the directory's lock).
struct ENTRY_EDIT {
  bool NewWord;        // --attributes: the word the bits below apply to
  UINT32 Word;
  UINT32 SetBits;
  UINT32 ClearBits;
  bool NewDescription;
  std::u16string Description;
  bool NewOptionalData;  // --clear-optional-data: none
  std::vector<UINT8> OptionalData;
  bool NewPath;          // the entry's first device path; any later ones stay
  std::vector<UINT8> Path;
};

// The changes the flags and, when it is not NULL, the path text name. The status to exit
// with when a flag or the path cannot be used (a usage error, or a bad input with its line
// on stderr), else EXIT_OK.
int ReadEntryEdit(const LIBRARY_BACKEND* Library, const char* Command, const EDIT_FLAGS& Flags,
                  const std::string* PathText, ENTRY_EDIT* Edit);

// Option with the changes made; every field they do not name as it was.
LOAD_OPTION ApplyEntryEdit(const ENTRY_EDIT& Edit, const LOAD_OPTION& Option);
