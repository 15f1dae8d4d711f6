// The variables of a machine's boot configuration: what each name means, and the shown
// form of each, as text lines for the listing and as a JSON value.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/ToolOptions.h"

// A kind of load option: Boot####, Driver####, SysPrep####, PlatformRecovery####.
struct OPTION_FAMILY {
  const char* Prefix;
  const char* OrderName;  // the variable that orders them; NULL when none does
  bool BootCategory;      // whether the category field means boot or application
  const char* EntriesKey; // their array in the JSON listing
  const char* OrderKey;   // their order's key in the JSON listing
};
extern const OPTION_FAMILY kOptionFamilies[];
extern const unsigned kOptionFamilyCount;
// The console variables: device path lists, one instance per device.
extern const char* const kConsoleVariables[];
extern const unsigned kConsoleVariableCount;

enum VARIABLE_KIND {
  VariableKindNone,     // not part of the boot configuration
  VariableKindNumber,   // BootCurrent, BootNext: one entry number
  VariableKindTimeout,  // seconds, a UINT16
  VariableKindOrder,    // a list of entry numbers
  VariableKindOption,   // a load option
  VariableKindConsole,  // a device path list
  VariableKindBadName,  // looks like a load option's name, but its number is not four upper-case hex digits
};
struct VARIABLE_ROLE {
  VARIABLE_KIND Kind;
  const OPTION_FAMILY* Family;  // for orders, options and bad names
  UINT16 Number;                // for options
};
// The role of the variable named Stem (its name without the global suffix).
VARIABLE_ROLE VariableRole(const std::string& Stem);

// "Driver0003".
std::string OptionName(const OPTION_FAMILY& Family, UINT16 Number);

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
