// The boot configuration of a variable directory as data: boot-entries' reading, over the
// boot configuration library's variables and load options.
#include "cmosflag/BootConfiguration.h"

#include <map>

#include "host/api/HostLibrary.h"
#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/devpath-tool/ToolText.h"
#include "host/files/FileRead.h"

namespace cmosflag {

namespace {

const OPTION_FAMILY& kBoot = kOptionFamilies[0];

struct DIRECTORY_VARIABLES {
  std::map<std::string, std::string> Files;  // by the name without the suffix
  std::map<std::string, bool> Suffixed;
  std::vector<std::string> BadNames;
};

// A suffixed (efivarfs) name wins over a plain one of the same variable, as in the listing.
bool Scan(const std::string& Directory, DIRECTORY_VARIABLES* Found, std::string* Why) {
  return ForEachDirectoryName(Directory, [&](const std::string& Name) {
    std::string Stem = Name;
    bool Suffixed = HasGlobalVariableSuffix(Name, &Stem);
    VARIABLE_ROLE Role = VariableRole(Stem);
    if (Role.Kind == VariableKindBadName && Role.Family == &kBoot) Found->BadNames.push_back(Stem);
    if (Role.Kind == VariableKindNone || Role.Kind == VariableKindBadName) return;
    if (Found->Files.count(Stem) != 0 && Found->Suffixed[Stem] && !Suffixed) return;
    Found->Files[Stem] = Directory + "/" + Name;
    Found->Suffixed[Stem] = Suffixed;
  }, Why);
}

enum VARIABLE_READ { VariableAbsent, VariableRead, VariableUnreadable };

VARIABLE_READ Load(const DIRECTORY_VARIABLES& Found, const std::string& Stem, VARIABLE* Variable, std::string* Why) {
  auto File = Found.Files.find(Stem);
  if (File == Found.Files.end()) return VariableAbsent;
  // Only regular files, never through a link: efivarfs holds neither anything else nor links.
  bool Read = LoadVariable(File->second, IsEfivarfsFile(File->second, VariableLayoutByName), RegularFileNoLink,
                           Variable, Why);
  return Read ? VariableRead : VariableUnreadable;
}

void ReadNumber(const DIRECTORY_VARIABLES& Found, const char* Stem, std::optional<std::uint16_t>* Value,
                BootConfiguration* Out) {
  VARIABLE Variable;
  std::string Why;
  VARIABLE_READ Read = Load(Found, Stem, &Variable, &Why);
  if (Read == VariableAbsent) return;
  UINT16 Number = 0;
  if (Read == VariableRead && DecodeUint16(Stem, Variable.Data, &Number, &Why)) {
    *Value = Number;
    return;
  }
  Out->Errors.push_back(BadVariable{Stem, Why});
}

BootEntry ReadEntry(const DIRECTORY_VARIABLES& Found, UINT16 Number, bool InOrder, const BootReadOptions& Options) {
  BootEntry Entry;
  Entry.Variable = OptionName(kBoot, Number);
  Entry.Number = Number;
  Entry.InBootOrder = InOrder;
  VARIABLE Variable;
  std::string Why;
  VARIABLE_READ Read = Load(Found, Entry.Variable, &Variable, &Why);
  if (Read != VariableRead) {
    Entry.Error = Read == VariableAbsent ? std::string("in ") + kBoot.OrderName + ", but no such variable" : Why;
    return Entry;
  }
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Fault;
  LOAD_OPTION_STAGE Stage = DecodeLoadOptionFields(Variable.Data.data(), Variable.Data.size(), &Option, &Fault);
  if (Fault.Fault != LoadOptionNoFault) Entry.Error = LoadOptionErrorText(Fault, 0);
  Entry.Attributes = Option.Attributes;
  Entry.Description = Utf16ToUtf8(Option.Description.c_str());
  if (Stage != LoadOptionReadFields) return Entry;
  Entry.OptionalData = Option.OptionalData;
  std::vector<PATH_TEXT> Texts;
  std::string PathWhy;
  if (!PathTexts(HostLibrary(), Option.FilePathList, Options.DisplayOnly, Options.AllowShortcuts, &Texts, &PathWhy) &&
      Entry.Error.empty()) {
    Entry.Error = PathWhy;
  }
  for (const PATH_TEXT& Text : Texts) Entry.Paths.push_back(Utf16ToUtf8(Text.Text.c_str()));
  return Entry;
}

}  // namespace

Result<BootConfiguration> ReadBootConfiguration(const std::string& Directory, const BootReadOptions& Options) {
  DIRECTORY_VARIABLES Found;
  std::string Why;
  if (!Scan(Directory, &Found, &Why)) return Error{0, Why};
  BootConfiguration Out;
  ReadNumber(Found, "BootCurrent", &Out.BootCurrent, &Out);
  ReadNumber(Found, "BootNext", &Out.BootNext, &Out);
  ReadNumber(Found, "Timeout", &Out.Timeout, &Out);

  VARIABLE Order;
  std::vector<UINT16> Numbers;
  VARIABLE_READ Read = Load(Found, kBoot.OrderName, &Order, &Why);
  if (Read != VariableAbsent) {
    if (Read == VariableRead && DecodeEntryNumbers(kBoot.OrderName, Order.Data, &Numbers, &Why)) {
      Out.BootOrder = std::vector<std::uint16_t>(Numbers.begin(), Numbers.end());
    } else {
      Out.Errors.push_back(BadVariable{kBoot.OrderName, Why});
    }
  }
  std::map<UINT16, bool> Listed;
  for (UINT16 Number : Numbers) {
    Out.Entries.push_back(ReadEntry(Found, Number, true, Options));
    Listed[Number] = true;
  }
  // The map keeps the names in order, and four upper-case digits sort as their numbers.
  for (const auto& File : Found.Files) {
    VARIABLE_ROLE Role = VariableRole(File.first);
    if (Role.Kind != VariableKindOption || Role.Family != &kBoot || Listed.count(Role.Number) != 0) continue;
    Out.Entries.push_back(ReadEntry(Found, Role.Number, false, Options));
  }
  for (const std::string& Name : Found.BadNames) {
    Out.Errors.push_back(BadVariable{Name, ShowBadName(Name, kBoot).Error});
  }
  return Out;
}

}  // namespace cmosflag
