#include "host/bootconfig/BootSave.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/SavedConfiguration.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolCommand.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/files/FileRead.h"

namespace {

enum CHANGE_KIND { ChangeAdd, ChangeRewrite, ChangeRemove };

// A variable saved from a file of the bare data had no attribute word; it is written with
// the one every boot variable has.
UINT32 WriteAttributes(const VARIABLE& Variable) {
  return Variable.HasAttributes ? Variable.Attributes : BOOT_VARIABLE_ATTRIBUTES;
}

// The saved variable written whole (as it will be), or the present one removed. --dry-run
// says "would add", "would change" or "would remove" of it.
VARIABLE_CHANGE RestoreChange(CHANGE_KIND Kind, const SAVED_VARIABLE& Saved) {
  const char* const kVerbs[] = {"add", "change", "remove"};
  bool Remove = Kind == ChangeRemove;
  std::vector<UINT8> Data = Remove ? std::vector<UINT8>() : Saved.Variable.Data;
  return VARIABLE_CHANGE{Remove, Saved.Name, WriteAttributes(Saved.Variable), Data,
                         ChangeWords(Saved.Name, Remove, Kind == ChangeRewrite, Data), kVerbs[Kind]};
}

bool SameVariable(const VARIABLE& Present, const VARIABLE& Wanted) {
  return Present.HasAttributes && Present.Attributes == WriteAttributes(Wanted) && Present.Data == Wanted.Data;
}

// The entry a BootNext or BootCurrent names; "" when the variable is not two bytes.
std::string NamedEntry(const SAVED_VARIABLE& Saved) {
  UINT16 Number = 0;
  std::string Why;
  return DecodeUint16(Saved.Name, Saved.Variable.Data, &Number, &Why) ? BootEntryName(Number) : "";
}

// The writes go entries first, so that nothing names one before it is there; then the
// variables that name no entry; then BootNext; the orders last.
int WritePhase(const std::string& Name) {
  VARIABLE_ROLE Role = VariableRole(Name);
  if (Role.Kind == VariableKindOption) return 0;
  if (Role.Kind == VariableKindOrder) return 3;
  return Name == kBootNext ? 2 : 1;
}

// Removals follow every write, entries last: by then no order and no BootNext names them.
int RemovePhase(const std::string& Name) { return VariableRole(Name).Kind == VariableKindOption ? 1 : 0; }

// The load options that the orders and the BootNext of the document name.
std::set<std::string> NamedEntries(const std::vector<SAVED_VARIABLE>& Wanted) {
  std::set<std::string> Named;
  for (const SAVED_VARIABLE& Saved : Wanted) {
    VARIABLE_ROLE Role = VariableRole(Saved.Name);
    std::vector<UINT16> Numbers;
    std::string Why;
    if (Role.Kind == VariableKindOrder && DecodeEntryNumbers(Saved.Name, Saved.Variable.Data, &Numbers, &Why)) {
      for (UINT16 Number : Numbers) Named.insert(OptionName(*Role.Family, Number));
    }
    if (Saved.Name == kBootNext && !NamedEntry(Saved).empty()) Named.insert(NamedEntry(Saved));
  }
  return Named;
}

// The changes that bring Present to Saved, in the order they are made. Without Exact a
// variable the document does not hold stays; with it, it goes, but for an entry that a
// saved order or BootNext names (the saved configuration named it without holding it).
std::vector<VARIABLE_CHANGE> PlanRestore(const char* Command, const std::vector<SAVED_VARIABLE>& Saved,
                                        const std::vector<SAVED_VARIABLE>& Present, bool Exact) {
  std::vector<SAVED_VARIABLE> Wanted;
  for (const SAVED_VARIABLE& Variable : Saved) {
    if (IsRestorable(Variable)) Wanted.push_back(Variable);
  }
  std::map<std::string, const SAVED_VARIABLE*> Found;
  for (const SAVED_VARIABLE& Variable : Present) Found[Variable.Name] = &Variable;
  std::vector<VARIABLE_CHANGE> Writes;
  for (const SAVED_VARIABLE& Variable : Wanted) {
    auto Old = Found.find(Variable.Name);
    if (Old == Found.end()) {
      Writes.push_back(RestoreChange(ChangeAdd, Variable));
    } else if (!SameVariable(Old->second->Variable, Variable.Variable)) {
      Writes.push_back(RestoreChange(ChangeRewrite, Variable));
    }
  }
  std::stable_sort(Writes.begin(), Writes.end(), [](const VARIABLE_CHANGE& Left, const VARIABLE_CHANGE& Right) {
    return WritePhase(Left.Name) < WritePhase(Right.Name);
  });
  if (!Exact) return Writes;

  std::set<std::string> Kept;
  for (const SAVED_VARIABLE& Variable : Wanted) Kept.insert(Variable.Name);
  std::set<std::string> Named = NamedEntries(Wanted);
  std::string Current;
  for (const SAVED_VARIABLE& Variable : Present) {
    if (Variable.Name == "BootCurrent") Current = NamedEntry(Variable);
  }
  std::vector<VARIABLE_CHANGE> Removals;
  for (const SAVED_VARIABLE& Variable : Present) {
    if (!IsRestorable(Variable) || Kept.count(Variable.Name) != 0) continue;
    if (Named.count(Variable.Name) != 0) {
      std::fprintf(stderr, "devpath %s: warning: %s stays: the saved configuration names it without holding it\n",
                   Command, Variable.Name.c_str());
      continue;
    }
    // Valid, but the entry the running system started from may be the one it needs next time.
    if (Variable.Name == Current) {
      std::fprintf(stderr, "devpath %s: warning: %s goes, the entry this boot started from (BootCurrent)\n", Command,
                   Variable.Name.c_str());
    }
    Removals.push_back(RestoreChange(ChangeRemove, Variable));
  }
  std::stable_sort(Removals.begin(), Removals.end(), [](const VARIABLE_CHANGE& Left, const VARIABLE_CHANGE& Right) {
    return RemovePhase(Left.Name) < RemovePhase(Right.Name);
  });
  Writes.insert(Writes.end(), Removals.begin(), Removals.end());
  return Writes;
}

}  // namespace

int BootSave(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, {}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Run->DryRun) return UsageError("boot-save changes no variable; it takes no --dry-run");
  if (Positional.size() != 1) return UsageError("boot-save takes one FILE argument");
  // Under the lock the save sees no command half done (an entry written, its order not yet).
  Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  std::vector<SAVED_VARIABLE> Variables;
  std::vector<std::string> Skipped;
  std::string Why;
  if (!ReadBootConfiguration(Run->Store, &Variables, &Skipped, &Why)) {
    return InputError(Run->Command, Why + "; nothing was saved");
  }
  for (const std::string& Name : Skipped) {
    std::fprintf(stderr, "devpath %s: warning: %s is not saved: its number is not four upper-case hexadecimal digits\n",
                 Run->Command, VisibleUtf8(Name).c_str());
  }
  // A damaged variable is saved as it is: the restore puts back what was there.
  for (const SAVED_VARIABLE& Saved : Variables) {
    std::string Error = SavedVariableError(Run->Library, Saved);
    if (!Error.empty()) {
      std::fprintf(stderr, "devpath %s: warning: %s is saved as it is, but it is bad: %s\n", Run->Command,
                   Saved.Name.c_str(), VisibleUtf8(Error).c_str());
    }
  }
  std::string Text = SavedConfigurationText(Run->Library, Variables);
  // An earlier save under the same name stays whole until this one is.
  if (!ReplaceWholeFile(Positional[0], std::vector<UINT8>(Text.begin(), Text.end()), Run->Calls, &Why)) {
    return InputError(Run->Command, Why);
  }
  return EXIT_OK;
}

int BootRestore(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  bool Exact = false;
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, {{"--exact", &Exact, nullptr}}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Positional.size() != 1) return UsageError("boot-restore takes one FILE argument");
  const std::string& Path = Positional[0];
  // The whole document is read and checked before the store is touched.
  std::vector<UINT8> Bytes;
  std::string Why;
  if (!ReadWholeFile(Path, MAX_TEXT_INPUT_SIZE, RegularFileOnly, &Bytes, &Why)) return InputError(Run->Command, Why);
  std::vector<SAVED_VARIABLE> Saved;
  if (!ParseSavedConfiguration(Run->Library, std::string(Bytes.begin(), Bytes.end()), &Saved, &Why)) {
    return InputError(Run->Command, VisibleUtf8(Path) + ": " + Why + "; nothing was written");
  }
  // The lock holds from this reading to the last write, as for every command that writes.
  Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  std::vector<SAVED_VARIABLE> Present;
  std::vector<std::string> Skipped;
  if (!ReadBootConfiguration(Run->Store, &Present, &Skipped, &Why)) {
    return InputError(Run->Command, Why + "; nothing was written");
  }
  Run->Changes = PlanRestore(Run->Command, Saved, Present, Exact);
  return CarryChanges(*Run, "");
}
