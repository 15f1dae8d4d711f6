/*
 * Rewrites one boot entry by decoding it, applying the changes the flags name, and encoding it
 * again. BootEdit settles everything the arguments can get wrong before it opens the store, so a
 * usage error takes no lock and reads no variable. The new bytes are compared with the stored
 * ones, and just a difference queues a write. CarryChanges then makes that write, prints it for a
 * dry run, or reports that nothing changed.
 */
#include "host/bootconfig/BootEdit.h"

#include <cstdio>

#include "host/bootconfig/DiskPath.h"
#include "host/bootconfig/EntryOptions.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/ToolCommand.h"

namespace {

// "description, path": the fields of the entry that differ, in the order of its bytes.
std::string ChangedFields(const LOAD_OPTION& Old, const LOAD_OPTION& New) {
  const struct {
    const char* Name;
    bool Changed;
  } kFields[] = {
      {"attributes", Old.Attributes != New.Attributes},
      {"description", Old.Description != New.Description},
      {"path", Old.FilePathList != New.FilePathList},
      {"optional data", Old.OptionalData != New.OptionalData},
  };
  std::string Text;
  for (const auto& Field : kFields) {
    if (Field.Changed) Text += (Text.empty() ? "" : ", ") + std::string(Field.Name);
  }
  return Text;
}

}  // namespace

int BootEdit(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  EDIT_FLAGS Flags = {};
  DISK_FLAGS Disk = {};
  std::vector<TOOL_OPTION> Rows = EditOptionRows(&Flags);
  // The entry flags and the disk flags go through one split, which fills Flags and Disk through
  // these rows; both are read further down.
  for (const TOOL_OPTION& Row : DiskOptionRows(&Disk, true)) Rows.push_back(Row);
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, Rows, &Positional);
  if (Status != EXIT_OK) return Status;
  // Must come before Positional[0] and begin() + 1 below, which need at least one argument.
  if (Positional.empty()) return UsageError("boot-edit takes one NNNN argument");
  UINT16 Number = 0;
  // Just the first argument is passed, because OneEntryNumber refuses any count but one and
  // boot-edit may have PATH-TEXT after it. A bad number skips the path step and returns below.
  Status = OneEntryNumber(*Run, {Positional[0]}, &Number);
  std::string PathText;
  bool HasPath = false;
  // The new path: PATH-TEXT after NNNN, or the one made from --disk and its flags.
  std::vector<std::string> Rest(Positional.begin() + 1, Positional.end());
  if (Status == EXIT_OK) Status = PathTextOrDisk(Run->Command, Rest, Disk, &PathText, &HasPath);
  if (Status != EXIT_OK) return Status;
  if (!HasPath && !EditNamesAChange(Flags)) {
    return UsageError("boot-edit names no change (--description, PATH-TEXT or --disk, the optional data or the entry flags)");
  }
  ENTRY_EDIT Edit;
  Status = ReadEntryEdit(Run->Library, Run->Command, Flags, HasPath ? &PathText : NULL, &Edit);
  if (Status == EXIT_OK) Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  std::string Name = BootEntryName(Number);
  VARIABLE Variable;
  std::string Why;
  // An empty Why means the entry is absent; otherwise it says why an existing one could not be
  // read.
  if (!ReadStoreVariable(Run->Store, Name, &Variable, &Why)) {
    return Why.empty() ? NoEntry(*Run, Number) : InputError(Run->Command, Why);
  }
  // A damaged entry has no fields to keep: it is made anew, not edited.
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  if (!DecodeLoadOption(Variable.Data.data(), Variable.Data.size(), &Option, &Error)) {
    return InputError(Run->Command, Name + ": " + LoadOptionErrorText(Error, Variable.DataOffset) +
                                        " (boot-delete it and boot-add it anew)");
  }
  LOAD_OPTION Edited = ApplyEntryEdit(Edit, Option);
  std::vector<UINT8> Bytes;
  if (!EncodeLoadOption(Edited, &Bytes, &Error)) return InputError(Run->Command, LoadOptionErrorText(Error, 0));
  // The variable keeps the attributes it was stored with; the default serves when the store gave
  // none.
  UINT32 Attributes = Variable.HasAttributes ? Variable.Attributes : BOOT_VARIABLE_ATTRIBUTES;
  if (Run->DryRun) {
    std::fputs((Name + " as it is:\n" + VariableLines(*Run, Name, Attributes, Variable.Data)).c_str(), stdout);
  }
  // The whole entry goes out in one write, or nothing when the changes leave it as it is.
  if (Bytes == Variable.Data) return CarryChanges(*Run, "");
  // Placed after the comparison, so an edit that changes nothing gives no warning.
  WarnOfTwin(*Run, Number, Edited);
  AddWrite(Run, Name, Attributes, Bytes);
  // back() is the write just queued. With a new description and path the line reads "Boot0003
  // changed: description, path".
  Run->Changes.back().Summary = Name + " changed: " + ChangedFields(Option, Edited);
  return CarryChanges(*Run, "");
}
