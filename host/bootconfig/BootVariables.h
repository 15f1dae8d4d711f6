// The variables of a machine's boot configuration: what each name means, and the shown
// form of each, as text lines for the listing and as a JSON value.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/ConfigurationVariables.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/ToolOptions.h"

struct SHOW_FLAGS {
  bool DisplayOnly;
  bool AllowShortcuts;
  bool HexDump;
  bool Tree;  // entries and consoles as trees (TextTree.h), their paths broken into nodes
};

// One variable as the listing shows it: its text lines, its JSON value (a number, a
// string, an array or an entry object; null when it cannot be read) and the one-line
// reason it is bad ("" when it is good).
struct SHOWN {
  std::string Text;
  std::string Json;
  std::string Error;
};

// A variable that could not be read (Why), or an entry an order names that does not exist.
SHOWN ShowUnreadable(const std::string& Name, VARIABLE_KIND Kind, const std::string& Why);
SHOWN ShowMissingEntry(const std::string& Name, const OPTION_FAMILY& Family);
// Each kind from its data; Order gets the numbers of an order variable.
SHOWN ShowNumber(const std::string& Name, const std::vector<UINT8>& Data);
SHOWN ShowTimeout(const std::vector<UINT8>& Data);
SHOWN ShowOrder(const std::string& Name, const std::vector<UINT8>& Data, std::vector<UINT16>* Order);
SHOWN ShowEntry(const LIBRARY_BACKEND* Library, const std::string& Name, const OPTION_FAMILY& Family,
                const std::vector<UINT8>& Data, size_t DataOffset, const SHOW_FLAGS& Flags);
SHOWN ShowConsole(const LIBRARY_BACKEND* Library, const std::string& Name, const std::vector<UINT8>& Data,
                  const SHOW_FLAGS& Flags);
SHOWN ShowBadName(const std::string& Name, const OPTION_FAMILY& Family);

// The variable of that role as its kind shows it; Order gets an order's numbers.
SHOWN ShowVariable(const LIBRARY_BACKEND* Library, const std::string& Stem, const VARIABLE_ROLE& Role,
                   const VARIABLE& Variable, const SHOW_FLAGS& Flags, std::vector<UINT16>* Order);

// The flags of the commands that show variables (load-option, variable, boot-entries):
// --display-only, --allow-shortcuts, --hexdump, --json, and --efivarfs or --raw; with
// Efivars (boot-entries) also --tree, which --json refuses.
struct SHOW_OPTIONS {
  SHOW_FLAGS Flags;
  bool Json;
  VARIABLE_LAYOUT Layout;
};
// FALSE with the reason for a usage error. With Efivars, also takes "--efivars DIR" into it.
bool SplitShowOptions(const std::string& Command, const std::vector<std::string>& Arguments, SHOW_OPTIONS* Options,
                      std::vector<std::string>* Positional, std::string* Reason, TOOL_VALUE* Efivars = NULL);
