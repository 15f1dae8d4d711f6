/*
 * Decides from a variable's name alone what part it plays in the boot configuration, then uses
 * that to collect a directory's files and to list a family's entries. VariableRole is the one
 * place where names are judged; the scan and the listing both ask it, so they cannot disagree. A
 * caller scans first, then passes the result to FamilyEntries with the decoded order.
 */
#include "host/bootconfig/ConfigurationVariables.h"

#include "host/bootconfig/Variables.h"
#include "host/files/FileRead.h"
#include "support/NumberParse.h"

// VariableRole hands out pointers into this table, and FamilyEntries compares them by address. The
// count below follows the rows by itself.
const OPTION_FAMILY kOptionFamilies[] = {
    {"Boot", "BootOrder", true, "entries", "boot_order"},
    {"Driver", "DriverOrder", false, "drivers", "driver_order"},
    {"SysPrep", "SysPrepOrder", false, "sysprep", "sysprep_order"},
    {"PlatformRecovery", NULL, false, "platform_recovery", NULL},
};
const unsigned kOptionFamilyCount = sizeof(kOptionFamilies) / sizeof(kOptionFamilies[0]);

const char* const kConsoleVariables[] = {"ConIn", "ConOut", "ErrOut", "ConInDev", "ConOutDev", "ErrOutDev"};
const unsigned kConsoleVariableCount = sizeof(kConsoleVariables) / sizeof(kConsoleVariables[0]);

// "Boot000A" is an option with number 10, "Boot000a" and "Boot12345" are bad names, and "Boot"
// alone has no role.
VARIABLE_ROLE VariableRole(const std::string& Stem) {
  if (Stem == "BootCurrent" || Stem == "BootNext") return VARIABLE_ROLE{VariableKindNumber, NULL, 0};
  if (Stem == "Timeout") return VARIABLE_ROLE{VariableKindTimeout, NULL, 0};
  for (unsigned Index = 0; Index < kConsoleVariableCount; ++Index) {
    if (Stem == kConsoleVariables[Index]) return VARIABLE_ROLE{VariableKindConsole, NULL, 0};
  }
  for (unsigned Index = 0; Index < kOptionFamilyCount; ++Index) {
    const OPTION_FAMILY* Family = &kOptionFamilies[Index];
    // The NULL test must come first, as a string cannot be compared with a null pointer.
    if (Family->OrderName != NULL && Stem == Family->OrderName) return VARIABLE_ROLE{VariableKindOrder, Family, 0};
    std::string Prefix = Family->Prefix;
    // A name equal to the prefix is skipped here; its empty digits would otherwise pass the
    // hexadecimal test below.
    if (Stem.size() <= Prefix.size() || Stem.compare(0, Prefix.size(), Prefix) != 0) continue;
    std::string Digits = Stem.substr(Prefix.size());
    bool Hex = true;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xC3 stays
    // 0x00C3, not 0xFFC3.
    for (char Digit : Digits) Hex = Hex && IsHexCharacter((CHAR16)(unsigned char)Digit);
    // Prefix and letters that are no number is another variable (BootOptionSupport).
    if (!Hex) continue;
    UINT16 Number = 0;
    if (!ParseEntryDigits(Digits, true, &Number)) return VARIABLE_ROLE{VariableKindBadName, Family, 0};
    return VARIABLE_ROLE{VariableKindOption, Family, Number};
  }
  return VARIABLE_ROLE{VariableKindNone, NULL, 0};
}

std::string OptionName(const OPTION_FAMILY& Family, UINT16 Number) { return Family.Prefix + EntryNumberText(Number); }

std::string BadOptionNameReason(const OPTION_FAMILY& Family) {
  return std::string("not a ") + Family.Prefix + "#### name: the number must be four upper-case hexadecimal digits";
}

bool ScanConfigurationFiles(const std::string& Directory, CONFIGURATION_FILES* Found, std::string* Why) {
  auto Each = [&Directory, Found](const std::string& Name) {
    std::string Stem = Name;
    // Stem may be changed by this line, so the role is looked up only after it.
    VARIABLE_FILE File = {Directory + "/" + Name, HasGlobalVariableSuffix(Name, &Stem)};
    VARIABLE_KIND Kind = VariableRole(Stem).Kind;
    if (Kind == VariableKindBadName) {
      Found->BadNames.push_back(Stem);
      return;
    }
    if (Kind == VariableKindNone) return;
    auto Present = Found->Files.find(Stem);
    // Whichever file comes first, the suffixed one stays: a later plain name is dropped here, and
    // a later suffixed one overwrites below.
    if (Present != Found->Files.end() && Present->second.Suffixed && !File.Suffixed) return;
    Found->Files[Stem] = File;
  };
  return ForEachDirectoryName(Directory, Each, Why);
}

// Order 3, 1, 3 with files for 1, 2 and 3 gives 0003, 0001, 0003, then 0002 with InOrder false. An
// ordered entry is listed even if Found has no file for it, so callers must check.
std::vector<LISTED_ENTRY> FamilyEntries(const CONFIGURATION_FILES& Found, const OPTION_FAMILY& Family,
                                        const std::vector<UINT16>& Order) {
  std::vector<LISTED_ENTRY> Entries;
  std::map<UINT16, bool> Listed;
  for (UINT16 Number : Order) {
    Entries.push_back(LISTED_ENTRY{OptionName(Family, Number), true});
    Listed[Number] = true;
  }
  // The names hold four upper-case digits, so the map's order is the numbers' order.
  for (const auto& File : Found.Files) {
    VARIABLE_ROLE Role = VariableRole(File.first);
    // Family must be an element of kOptionFamilies itself; a copy has another address and would
    // match no file.
    if (Role.Kind == VariableKindOption && Role.Family == &Family && Listed.count(Role.Number) == 0) {
      Entries.push_back(LISTED_ENTRY{File.first, false});
    }
  }
  return Entries;
}
