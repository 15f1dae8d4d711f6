#include "host/devpath-tool/BootEdit.h"

#include <cstdio>

#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/EntryOptions.h"
#include "host/devpath-tool/LoadOption.h"
#include "host/devpath-tool/Variables.h"

namespace {

// The new path text of the entry, when the arguments after NNNN give one. This is where a
// path made from a disk's partition table comes in beside PATH-TEXT.
int EditedPathText(const std::vector<std::string>& Rest, std::string* Text, bool* HasPath) {
  if (Rest.size() > 1) return UsageError("boot-edit takes NNNN and at most one PATH-TEXT");
  *HasPath = Rest.size() == 1;
  if (*HasPath) *Text = Rest[0];
  return EXIT_OK;
}

}  // namespace

int BootEdit(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  EDIT_FLAGS Flags = {};
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, EditOptionRows(&Flags), &Positional);
  if (Status != EXIT_OK) return Status;
  if (Positional.empty()) return UsageError("boot-edit takes one NNNN argument");
  UINT16 Number = 0;
  Status = OneEntryNumber(*Run, {Positional[0]}, &Number);
  std::string PathText;
  bool HasPath = false;
  if (Status == EXIT_OK) {
    Status = EditedPathText(std::vector<std::string>(Positional.begin() + 1, Positional.end()), &PathText, &HasPath);
  }
  if (Status != EXIT_OK) return Status;
  if (!HasPath && !EditNamesAChange(Flags)) {
    return UsageError("boot-edit names no change (--description, PATH-TEXT, the optional data or the entry flags)");
  }
  ENTRY_EDIT Edit;
  Status = ReadEntryEdit(Run->Library, Run->Command, Flags, HasPath ? &PathText : NULL, &Edit);
  if (Status == EXIT_OK) Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  std::string Name = BootEntryName(Number);
  VARIABLE Variable;
  std::string Why;
  if (!ReadStoreVariable(Run->Store, Name, &Variable, &Why)) {
    return Why.empty() ? NoEntry(*Run, Number) : InputError(Run->Command, Why);
  }
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  if (!DecodeLoadOption(Variable.Data.data(), Variable.Data.size(), &Option, &Error)) {
    return InputError(Run->Command, Name + ": " + LoadOptionErrorText(Error, Variable.DataOffset) +
                                        " (boot-delete it and boot-add it anew)");
  }
  std::vector<UINT8> Bytes;
  if (!EncodeLoadOption(ApplyEntryEdit(Edit, Option), &Bytes, &Error)) {
    return InputError(Run->Command, LoadOptionErrorText(Error, 0));
  }
  UINT32 Attributes = Variable.HasAttributes ? Variable.Attributes : BOOT_VARIABLE_ATTRIBUTES;
  if (Run->DryRun) {
    std::fputs((Name + " as it is:\n" + VariableLines(*Run, Name, Attributes, Variable.Data)).c_str(), stdout);
  }
  // The whole entry goes out in one write, or nothing when the changes leave it as it is.
  if (Bytes != Variable.Data) AddWrite(Run, Name, Attributes, Bytes);
  return CarryChanges(*Run, "");
}
