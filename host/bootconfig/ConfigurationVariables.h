// The variables that make a machine's boot configuration: what each name means, which file
// of a variable directory holds each, and the order its entries are listed in. Shared by
// boot-entries and the library's reading, so both see the same configuration.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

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
// Why a name of VariableKindBadName is no entry of its family.
std::string BadOptionNameReason(const OPTION_FAMILY& Family);

// A variable found in the directory: its file, and whether the name says efivarfs.
struct VARIABLE_FILE {
  std::string Path;
  bool Suffixed;
};
struct CONFIGURATION_FILES {
  std::map<std::string, VARIABLE_FILE> Files;  // by the name without the suffix
  std::vector<std::string> BadNames;           // in the directory's order
};
// The configuration's variables in Directory; a suffixed (efivarfs) name wins over a plain
// one of the same variable. FALSE with the reason when the directory cannot be read.
bool ScanConfigurationFiles(const std::string& Directory, CONFIGURATION_FILES* Found, std::string* Why);

// A family's entries in the order they are listed: the ones its order names, in that order
// (a repeated number at each place, as the boot manager would try it), then the others
// present by number.
struct LISTED_ENTRY {
  std::string Name;
  bool InOrder;
};
std::vector<LISTED_ENTRY> FamilyEntries(const CONFIGURATION_FILES& Found, const OPTION_FAMILY& Family,
                                        const std::vector<UINT16>& Order);
