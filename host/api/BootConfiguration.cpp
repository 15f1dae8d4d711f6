// The boot configuration of a variable directory as data: boot-entries' reading, over the
// boot configuration library's variables and load options.
#include "cmosflag/BootConfiguration.h"

#include "host/api/HostLibrary.h"
#include "host/bootconfig/ConfigurationVariables.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/ToolText.h"
#include "host/files/FileRead.h"

namespace cmosflag {

namespace {

// Keeps a missing variable apart from one that is there but cannot be read, because callers treat
// them differently: a missing number or order is passed over in silence, an unreadable one goes
// into Errors.
enum VARIABLE_READ { VariableAbsent, VariableRead, VariableUnreadable };

// When the scan found no such file, neither Variable nor Why is touched; a reason is there to
// report only after VariableUnreadable.
VARIABLE_READ Load(const CONFIGURATION_FILES& Found, const std::string& Stem, VARIABLE* Variable, std::string* Why) {
  auto File = Found.Files.find(Stem);
  if (File == Found.Files.end()) return VariableAbsent;
  // Only regular files, never through a link: efivarfs holds neither anything else nor links.
  bool Read = LoadVariable(File->second.Path, IsEfivarfsFile(File->second.Path, VariableLayoutByName),
                           RegularFileNoLink, Variable, Why);
  return Read ? VariableRead : VariableUnreadable;
}

// Value stays empty both for an absent variable and for a bad one; only the entry added to
// Out->Errors tells the two apart.
void ReadNumber(const CONFIGURATION_FILES& Found, const char* Stem, std::optional<std::uint16_t>* Value,
                BootConfiguration* Out) {
  VARIABLE Variable;
  std::string Why;
  VARIABLE_READ Read = Load(Found, Stem, &Variable, &Why);
  if (Read == VariableAbsent) return;
  UINT16 Number = 0;
  // Decoding is tried only after a successful read, so Why holds the reason of whichever step
  // failed.
  if (Read == VariableRead && DecodeUint16(Stem, Variable.Data, &Number, &Why)) {
    *Value = Number;
    return;
  }
  Out->Errors.push_back(BadVariable{Stem, Why});
}

// The order's numbers stay empty when it is absent or bad; a bad one is an error.
void ReadOrder(const CONFIGURATION_FILES& Found, const char* Stem, std::optional<std::vector<std::uint16_t>>* Value,
               std::vector<UINT16>* Numbers, BootConfiguration* Out) {
  VARIABLE Variable;
  std::string Why;
  VARIABLE_READ Read = Load(Found, Stem, &Variable, &Why);
  if (Read == VariableAbsent) return;
  // The order goes to two places: Numbers steers FamilyEntries, Value is what the API's caller
  // sees.
  if (Read == VariableRead && DecodeEntryNumbers(Stem, Variable.Data, Numbers, &Why)) {
    *Value = std::vector<std::uint16_t>(Numbers->begin(), Numbers->end());
    return;
  }
  // Whatever a failed decode left behind must not reach FamilyEntries as if it were the order.
  Numbers->clear();
  Out->Errors.push_back(BadVariable{Stem, Why});
}

// Fills the entry stage by stage and returns it even when a stage fails, with the reason in
// Entry.Error, so one damaged variable neither drops out of the list nor stops the reading of the
// others.
BootEntry ReadEntry(const CONFIGURATION_FILES& Found, const OPTION_FAMILY& Family, const LISTED_ENTRY& Listed,
                    const BootReadOptions& Options) {
  BootEntry Entry;
  Entry.Variable = Listed.Name;
  Entry.Number = VariableRole(Listed.Name).Number;
  Entry.InBootOrder = Listed.InOrder;
  VARIABLE Variable;
  std::string Why;
  VARIABLE_READ Read = Load(Found, Entry.Variable, &Variable, &Why);
  if (Read != VariableRead) {
    // An order can list a number that has no variable: if BootOrder holds 0003 and there is no
    // Boot0003, the entry reads "in BootOrder, but no such variable".
    Entry.Error = Read == VariableAbsent ? std::string("in ") + Family.OrderName + ", but no such variable" : Why;
    return Entry;
  }
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Fault;
  // Stage says how far the decoder got and Fault what it met. Both are needed, since a fault can
  // be set although the fields were read.
  LOAD_OPTION_STAGE Stage = DecodeLoadOptionFields(Variable.Data.data(), Variable.Data.size(), &Option, &Fault);
  if (Fault.Fault != LoadOptionNoFault) Entry.Error = LoadOptionErrorText(Fault, 0);
  Entry.Attributes = Option.Attributes;
  Entry.Description = Utf16ToUtf8(Option.Description.c_str());
  if (Stage != LoadOptionReadFields) return Entry;
  Entry.OptionalData = Option.OptionalData;
  std::vector<PATH_TEXT> Texts;
  std::string PathWhy;
  // PathTexts has to stay on the left of the &&, so that it runs even when the decoder has already
  // reported an error. That earlier error is kept; a path error only fills an empty one.
  if (!PathTexts(HostLibrary(), Option.FilePathList, Options.DisplayOnly, Options.AllowShortcuts, &Texts, &PathWhy) &&
      Entry.Error.empty()) {
    Entry.Error = PathWhy;
  }
  for (const PATH_TEXT& Text : Texts) Entry.Paths.push_back(Utf16ToUtf8(Text.Text.c_str()));
  return Entry;
}

// One family: its order, its entries, then its misnamed variables among the errors.
void ReadFamily(const CONFIGURATION_FILES& Found, const OPTION_FAMILY& Family,
                std::optional<std::vector<std::uint16_t>>* Order, std::vector<BootEntry>* Entries,
                const BootReadOptions& Options, BootConfiguration* Out) {
  std::vector<UINT16> Numbers;
  if (Family.OrderName != NULL) ReadOrder(Found, Family.OrderName, Order, &Numbers, Out);
  for (const LISTED_ENTRY& Listed : FamilyEntries(Found, Family, Numbers)) {
    Entries->push_back(ReadEntry(Found, Family, Listed, Options));
  }
  for (const std::string& Name : Found.BadNames) {
    // BadNames covers the whole directory, so each family picks out its own. The match is by
    // address: Family must be the element of kOptionFamilies itself, since a copy would match
    // nothing.
    if (VariableRole(Name).Family == &Family) Out->Errors.push_back(BadVariable{Name, BadOptionNameReason(Family)});
  }
}

// Errors stay in the returned Console instead of going to BootConfiguration's Errors.
Console ReadConsole(const CONFIGURATION_FILES& Found, const char* Stem, const BootReadOptions& Options) {
  Console Out;
  Out.Variable = Stem;
  VARIABLE Variable;
  if (Load(Found, Stem, &Variable, &Out.Error) != VariableRead) return Out;
  if (Variable.Data.empty()) {
    Out.Error = Out.Variable + " is empty, it is a device path";
    return Out;
  }
  std::vector<PATH_TEXT> Texts;
  // The result can be ignored because the reason lands in Out.Error, and the texts that were
  // produced are listed either way.
  PathTexts(HostLibrary(), Variable.Data, Options.DisplayOnly, Options.AllowShortcuts, &Texts, &Out.Error);
  for (const PATH_TEXT& Text : Texts) Out.Paths.push_back(Utf16ToUtf8(Text.Text.c_str()));
  return Out;
}

}  // namespace

// Only a failed directory scan makes the whole call fail; a bad variable is recorded inside the
// result.
Result<BootConfiguration> ReadBootConfiguration(const std::string& Directory, const BootReadOptions& Options) {
  CONFIGURATION_FILES Found;
  std::string Why;
  if (!ScanConfigurationFiles(Directory, &Found, &Why)) return Error{0, Why};
  BootConfiguration Out;
  ReadNumber(Found, "BootCurrent", &Out.BootCurrent, &Out);
  ReadNumber(Found, "BootNext", &Out.BootNext, &Out);
  ReadNumber(Found, "Timeout", &Out.Timeout, &Out);
  // The families in kOptionFamilies' order: Boot, Driver, SysPrep, PlatformRecovery.
  std::optional<std::vector<std::uint16_t>> NoOrder;
  // Orders and Entries are paired by index with kOptionFamilies, so the three must change
  // together. NoOrder fills the fourth slot, and its value is dropped.
  std::optional<std::vector<std::uint16_t>>* Orders[] = {&Out.BootOrder, &Out.DriverOrder, &Out.SysPrepOrder,
                                                         &NoOrder};
  std::vector<BootEntry>* Entries[] = {&Out.Entries, &Out.Drivers, &Out.SysPrep, &Out.PlatformRecovery};
  const unsigned kLists = sizeof(Entries) / sizeof(Entries[0]);
  // Bounded by both counts, so a family added to the table without a list here is left unread and
  // does not index past the arrays.
  for (unsigned Index = 0; Index < kOptionFamilyCount && Index < kLists; ++Index) {
    ReadFamily(Found, kOptionFamilies[Index], Orders[Index], Entries[Index], Options, &Out);
  }
  for (unsigned Index = 0; Index < kConsoleVariableCount; ++Index) {
    if (Found.Files.count(kConsoleVariables[Index]) != 0) {
      Out.Consoles.push_back(ReadConsole(Found, kConsoleVariables[Index], Options));
    }
  }
  return Out;
}

}  // namespace cmosflag
