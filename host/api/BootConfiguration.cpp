// The boot configuration of a variable directory as data: boot-entries' reading, over the
// boot configuration library's variables and load options.
#include "cmosflag/BootConfiguration.h"

#include <map>

#include "host/api/HostLibrary.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/ToolText.h"
#include "host/files/FileRead.h"

namespace cmosflag {

namespace {

const char kBootOrder[] = "BootOrder";
// The variables read besides the entries, one UINT16 each.
const char* const kNumbers[] = {"BootCurrent", "BootNext", "Timeout"};

struct DIRECTORY_VARIABLES {
  std::map<std::string, std::string> Files;  // by the name without the suffix
  std::map<std::string, bool> Suffixed;
  std::vector<UINT16> Entries;               // the Boot#### numbers, ascending
};

bool IsConfigurationName(const std::string& Stem) {
  if (Stem == kBootOrder) return true;
  for (const char* Name : kNumbers) {
    if (Stem == Name) return true;
  }
  return false;
}

// A suffixed (efivarfs) name wins over a plain one of the same variable, as in the listing.
bool Scan(const std::string& Directory, DIRECTORY_VARIABLES* Found, std::string* Why) {
  std::map<UINT16, bool> Entries;
  bool Read = ForEachDirectoryName(Directory, [&](const std::string& Name) {
    std::string Stem = Name;
    bool Suffixed = HasGlobalVariableSuffix(Name, &Stem);
    UINT16 Number = 0;
    bool Entry = ParseBootEntryName(Name, &Number, &Suffixed);
    if (!Entry && !IsConfigurationName(Stem)) return;
    if (Entry) Entries[Number] = true;
    if (Found->Files.count(Stem) != 0 && Found->Suffixed[Stem] && !Suffixed) return;
    Found->Files[Stem] = Directory + "/" + Name;
    Found->Suffixed[Stem] = Suffixed;
  }, Why);
  for (const auto& Entry : Entries) Found->Entries.push_back(Entry.first);
  return Read;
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
  Entry.Variable = BootEntryName(Number);
  Entry.Number = Number;
  Entry.InBootOrder = InOrder;
  VARIABLE Variable;
  std::string Why;
  VARIABLE_READ Read = Load(Found, Entry.Variable, &Variable, &Why);
  if (Read != VariableRead) {
    Entry.Error = Read == VariableAbsent ? std::string("in ") + kBootOrder + ", but no such variable" : Why;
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
  std::optional<std::uint16_t>* Numbers[] = {&Out.BootCurrent, &Out.BootNext, &Out.Timeout};
  for (size_t Index = 0; Index < 3; ++Index) ReadNumber(Found, kNumbers[Index], Numbers[Index], &Out);

  VARIABLE Order;
  std::vector<UINT16> Ordered;
  VARIABLE_READ Read = Load(Found, kBootOrder, &Order, &Why);
  if (Read != VariableAbsent) {
    if (Read == VariableRead && DecodeEntryNumbers(kBootOrder, Order.Data, &Ordered, &Why)) {
      Out.BootOrder = std::vector<std::uint16_t>(Ordered.begin(), Ordered.end());
    } else {
      Out.Errors.push_back(BadVariable{kBootOrder, Why});
    }
  }
  std::map<UINT16, bool> Listed;
  for (UINT16 Number : Ordered) {
    Out.Entries.push_back(ReadEntry(Found, Number, true, Options));
    Listed[Number] = true;
  }
  for (UINT16 Number : Found.Entries) {
    if (Listed.count(Number) == 0) Out.Entries.push_back(ReadEntry(Found, Number, false, Options));
  }
  return Out;
}

}  // namespace cmosflag
