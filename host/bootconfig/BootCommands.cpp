/*
 * Runs the commands that change or save the boot variables. A Run... wrapper hands a command name
 * to RunVariableCommand, which finds its row, starts a fresh BOOT_RUN and calls the command with
 * it. The commands defined here check what they can of their arguments, open the store, compare
 * the request with Run->Configuration, queue writes and deletes on the run, and end in
 * CarryChanges, whose status they return. The order of queueing matters: an entry is queued before
 * the order that names it, and names are taken away before the entry is deleted.
 */
#include "host/bootconfig/BootCommands.h"

#include "host/bootconfig/BootEdit.h"
#include "host/bootconfig/BootRun.h"
#include "host/bootconfig/BootSave.h"
#include "host/bootconfig/DiskPath.h"
#include "host/bootconfig/EntryOptions.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolCommand.h"
#include "host/devpath-tool/ToolOptions.h"

namespace {

// ---- the commands

int BootAdd(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  // The option rows below hold the addresses of Flags, Wanted, Last and Disk, and
  // SplitBootArguments fills them through those rows. They must therefore live as long as the rows
  // do, and their values mean something only after the split has returned EXIT_OK.
  ENTRY_FLAGS Flags = {};
  TOOL_VALUE Wanted = {"", false};
  bool Last = false;
  DISK_FLAGS Disk = {};
  std::vector<TOOL_OPTION> Rows = EntryOptionRows(&Flags);
  Rows.push_back({"--number", nullptr, &Wanted});
  Rows.push_back({"--last", &Last, nullptr});
  for (const TOOL_OPTION& Row : DiskOptionRows(&Disk, true)) Rows.push_back(Row);
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, Rows, &Positional);
  if (Status != EXIT_OK) return Status;
  UINT16 Number = 0;
  // The digits are hexadecimal: --number 10 asks for Boot0010, which is entry 16. The text is
  // checked before the store is opened, so a mistyped number ends as a usage error without a look
  // at the variables.
  if (Wanted.Given && !ParseEntryNumber(Wanted.Text, &Number)) {
    return UsageError("boot-add: --number " + Wanted.Text + " is not an entry number (one to four hexadecimal digits)");
  }
  std::string PathText;
  bool HasPath = false;
  Status = PathTextOrDisk(Run->Command, Positional, Disk, &PathText, &HasPath);
  if (Status != EXIT_OK) return Status;
  if (!HasPath) return UsageError("boot-add takes one PATH-TEXT argument or --disk DEVICE --part N");
  LOAD_OPTION Option;
  // From here each step runs only if the one before it gave EXIT_OK. The entry is built first, so
  // a bad path or flag is refused before the store is opened.
  Status = BuildEntry(Run->Library, Run->Command, Flags, PathText, &Option);
  if (Status == EXIT_OK) Status = OpenBootStore(Run);
  if (Status == EXIT_OK) Status = ReadableOrder(*Run, false);
  if (Status != EXIT_OK) return Status;
  const BOOT_CONFIGURATION& Configuration = Run->Configuration;
  if (Wanted.Given) {
    // Only the entries count here. A number that BootOrder names without an entry may be asked for
    // by --number, while the search below passes over it; its old place in the order is dropped
    // further down.
    if (Contains(Configuration.Entries, Number)) {
      return InputError(Run->Command, BootEntryName(Number) + " is in use (boot-delete it first, or choose another --number)");
    }
  } else {
    // A number BootOrder names without its entry is not free: the new entry would take a
    // place in the order nobody gave it.
    UINT32 Free = 0;
    // Free is 32 bits wide so that it can reach 0x10000, the sign that every number is taken. A
    // UINT16 would wrap from 0xFFFF to 0 and the loop would not end. With entries 0000 and 0001
    // and a BootOrder that also names 0002, the search stops at 3.
    while (Free <= 0xFFFF && (Contains(Configuration.Entries, (UINT16)Free) || Contains(Configuration.Order, (UINT16)Free))) {
      ++Free;
    }
    if (Free > 0xFFFF) return InputError(Run->Command, "every Boot#### number is in use");
    Number = (UINT16)Free;
  }
  std::vector<UINT8> Bytes;
  LOAD_OPTION_ERROR Error;
  // The encoding comes before the first AddWrite, so an entry that cannot be encoded leaves
  // nothing queued.
  if (!EncodeLoadOption(Option, &Bytes, &Error)) return InputError(Run->Command, LoadOptionErrorText(Error, 0));

  WarnOfTwin(*Run, Number, Option);
  std::vector<UINT16> Order;
  // Copies the order without Number, so that the insert below cannot make it appear twice. Adding
  // 0004 to 0001,0000 gives 0004,0001,0000, or 0001,0000,0004 with --last. With --number 0003
  // --last and an old order of 0003,0001 the result is 0001,0003.
  for (UINT16 Named : Configuration.Order) {
    if (Named != Number) Order.push_back(Named);
  }
  Order.insert(Last ? Order.end() : Order.begin(), Number);
  // The entry first: BootOrder names it only once it is there.
  AddWrite(Run, BootEntryName(Number), BOOT_VARIABLE_ATTRIBUTES, Bytes);
  AddOrderWrite(Run, Order);
  // The number goes along as text because the user may not have chosen it, and the help promises
  // that boot-add prints it. The other commands in this file pass an empty text.
  return CarryChanges(*Run, EntryNumberText(Number));
}

// Removes each trace of the number that is there: its place in BootOrder, BootNext and the
// variable itself. One of the three is enough to go on, so leftovers can be cleared too: if
// BootOrder is 0002,0005 and Boot0005 does not exist, deleting 5 queues just the new order 0002.
// Only a number found in none of them is refused.
int BootDelete(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, {}, &Positional);
  UINT16 Number = 0;
  if (Status == EXIT_OK) Status = OneEntryNumber(*Run, Positional, &Number);
  if (Status == EXIT_OK) Status = OpenBootStore(Run);
  if (Status == EXIT_OK) Status = ReadableOrder(*Run, true);
  if (Status != EXIT_OK) return Status;
  const BOOT_CONFIGURATION& Configuration = Run->Configuration;
  bool Named = Contains(Configuration.Order, Number);
  bool Next = Configuration.HasNext && Configuration.Next == Number;
  bool Present = Contains(Configuration.Entries, Number);
  if (!Named && !Next && !Present) return NoEntry(*Run, Number);
  // This is a warning and no refusal: the delete goes on. Present is asked first, so a BootCurrent
  // whose entry is already gone causes no warning.
  if (Present && Configuration.HasCurrent && Configuration.Current == Number) {
    Warn(*Run, BootEntryName(Number) + " is the entry this boot started from (BootCurrent)");
  }
  // Nothing may name the entry when it goes.
  if (Named) {
    // Every place of Number in the order is left out, even if it was named more than once. If it
    // was the only number, AddOrderWrite gets an empty list.
    std::vector<UINT16> Order;
    for (UINT16 Other : Configuration.Order) {
      if (Other != Number) Order.push_back(Other);
    }
    AddOrderWrite(Run, Order);
  }
  // BootNext is queued for removal ahead of the entry for the same reason as the order above: if
  // the run stops between two changes, an entry that nothing names is left, and not a name without
  // its entry.
  if (Next) AddDelete(Run, kBootNext);
  if (Present) AddDelete(Run, BootEntryName(Number));
  return CarryChanges(*Run, "");
}

// Builds the whole new order before it queues anything, so one bad item leaves the old BootOrder
// as it was. The store is opened ahead of the loop because the items are compared with the entries
// that exist.
int BootOrder(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  bool Force = false;
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, {{"--force", &Force, nullptr}}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Positional.size() != 1) return UsageError("boot-order takes one NNNN,NNNN,... argument");
  // An empty BootOrder boots nothing: that is never what an empty argument meant.
  if (Positional[0].empty()) return UsageError("boot-order: '' names no entry (an empty BootOrder boots nothing)");
  Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  std::vector<UINT16> Order;
  const std::string& List = Positional[0];
  // The <= lets the loop see an empty item after a final comma. "0004,0001" has 9 characters: the
  // first item ends at 4, the second at 9, and Start becomes 10, which ends the loop. "0001," has
  // 5: Start becomes 5, substr gives an empty item, and the entry number check gets to see it.
  for (size_t Start = 0; Start <= List.size();) {
    size_t Comma = std::min(List.find(',', Start), List.size());
    std::string Item = List.substr(Start, Comma - Start);
    UINT16 Number = 0;
    if (!ParseEntryNumber(Item, &Number)) {
      return UsageError("boot-order: '" + Item + "' is not an entry number (one to four hexadecimal digits)");
    }
    // Numbers are compared, not their spelling, so "1,0001" names one entry twice. This check
    // stands outside --force, which lifts only the need for an existing entry.
    if (Contains(Order, Number)) return InputError(Run->Command, EntryNumberText(Number) + " is named twice");
    if (!Force && !Contains(Run->Configuration.Entries, Number)) {
      return InputError(Run->Command, "there is no " + BootEntryName(Number) + " (--force to name it anyway)");
    }
    Order.push_back(Number);
    Start = Comma + 1;
  }
  AddOrderWrite(Run, Order);
  return CarryChanges(*Run, "");
}

// boot-next NNNN | --clear, and boot-timeout SECONDS | --clear: one two-byte variable.
int BootNext(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  bool Clear = false;
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, {{"--clear", &Clear, nullptr}}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Clear && !Positional.empty()) return UsageError("boot-next takes NNNN or --clear, not both");
  UINT16 Number = 0;
  // With --clear there is no number to read; Status is still EXIT_OK from the split, so the store
  // is opened either way.
  if (!Clear) Status = OneEntryNumber(*Run, Positional, &Number);
  if (Status == EXIT_OK) Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  if (Clear) {
    // If BootNext is not set there is nothing to delete, and CarryChanges is called with no change
    // queued. Clearing twice is therefore not refused here.
    if (Run->Configuration.HasNext) AddDelete(Run, kBootNext);
    return CarryChanges(*Run, "");
  }
  if (!Contains(Run->Configuration.Entries, Number)) return NoEntry(*Run, Number);
  VARIABLE Variable;
  LOAD_OPTION Option;
  std::string Why;
  // The entry is read only for this warning. If it cannot be read, the warning is left out and
  // BootNext is written all the same, since the entry is known to be there from the check above.
  if (ReadEntry(*Run, Number, &Variable, &Option, &Why) && (Option.Attributes & LOAD_OPTION_ACTIVE) == 0) {
    Warn(*Run, BootEntryName(Number) + " is inactive: firmware may pass over it (boot-activate " +
                   EntryNumberText(Number) + " first)");
  }
  AddWrite(Run, kBootNext, BOOT_VARIABLE_ATTRIBUTES, Uint16List({Number}));
  return CarryChanges(*Run, "");
}

int BootTimeout(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  bool Clear = false;
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, {{"--clear", &Clear, nullptr}}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Clear && !Positional.empty()) return UsageError("boot-timeout takes SECONDS or --clear, not both");
  if (!Clear && Positional.size() != 1) return UsageError("boot-timeout takes one SECONDS argument");
  // The "0" stands in for the missing argument so that --clear passes the checks below; it is not
  // written, because the --clear branch returns before the write.
  const std::string Text = Clear ? "0" : Positional[0];
  // The checks on digits and length come before std::stoul, which throws on text without a number
  // or too large for it, and would take a sign or leading spaces. Five characters are enough for
  // 65535; 65536 passes this line and is stopped by the comparison with 0xFFFF, while 000010 is
  // refused for its length.
  bool Digits = !Text.empty() && Text.size() <= 5 && Text.find_first_not_of("0123456789") == std::string::npos;
  unsigned long Seconds = Digits ? std::stoul(Text) : 0;
  if (!Digits || Seconds > 0xFFFF) return UsageError("boot-timeout: " + Text + " is not a number of seconds from 0 to 65535");
  Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  if (Clear) {
    VARIABLE Old;
    std::string Why;
    // A failed read with a reason in Why still leads to the delete, so a Timeout that is there but
    // cannot be read can be cleared. A failed read with an empty Why is taken as no Timeout at
    // all, and nothing is queued.
    if (ReadStoreVariable(Run->Store, kTimeout, &Old, &Why) || !Why.empty()) AddDelete(Run, kTimeout);
    return CarryChanges(*Run, "");
  }
  AddWrite(Run, kTimeout, BOOT_VARIABLE_ATTRIBUTES, Uint16List({(UINT16)Seconds}));
  return CarryChanges(*Run, "");
}

// Does the work of both boot-activate and boot-deactivate. It changes the bytes as they were read
// and does not encode the decoded option again, so the description, the paths and the optional
// data cannot change on the way.
int SetActive(BOOT_RUN* Run, const std::vector<std::string>& Arguments, bool Active) {
  std::vector<std::string> Positional;
  int Status = SplitBootArguments(Run, Arguments, {}, &Positional);
  UINT16 Number = 0;
  if (Status == EXIT_OK) Status = OneEntryNumber(*Run, Positional, &Number);
  if (Status == EXIT_OK) Status = OpenBootStore(Run);
  if (Status != EXIT_OK) return Status;
  VARIABLE Variable;
  LOAD_OPTION Option;
  std::string Why;
  // An empty Why means that the entry does not exist; any other text is the reason why it could
  // not be read or decoded, and is shown as it is.
  if (!ReadEntry(*Run, Number, &Variable, &Option, &Why)) {
    return Why.empty() ? NoEntry(*Run, Number) : InputError(Run->Command, Why);
  }
  // Only the attribute word changes: the rest of the bytes stay as they were.
  UINT32 Attributes = Active ? Option.Attributes | LOAD_OPTION_ACTIVE : Option.Attributes & ~(UINT32)LOAD_OPTION_ACTIVE;
  // An entry whose bit is already as wanted gets no write, and CarryChanges runs with nothing
  // queued.
  if (Attributes != Option.Attributes) {
    std::vector<UINT8> Data = Variable.Data;
    // The attribute word is the first four bytes of a load option, lowest byte first: 0x00000001
    // is stored as 01 00 00 00.
    for (size_t Index = 0; Index < sizeof(UINT32); ++Index) Data[Index] = (UINT8)(Attributes >> (8 * Index));
    // These are the attributes of the variable in the store, not the word changed above that lies
    // inside its data. They are kept if the variable was read with them; otherwise the usual ones
    // for boot variables are used.
    AddWrite(Run, BootEntryName(Number), Variable.HasAttributes ? Variable.Attributes : BOOT_VARIABLE_ATTRIBUTES, Data);
    // Replaces the summary of the change just queued, so it must directly follow the AddWrite:
    // back() is the last change, and on an empty list it would be undefined.
    Run->Changes.back().Summary = BootEntryName(Number) + (Active ? " activated" : " deactivated");
  }
  return CarryChanges(*Run, "");
}

// These two give SetActive the signature that the rows of the table need, with the wanted state
// fixed.
int BootActivate(BOOT_RUN* Run, const std::vector<std::string>& Arguments) { return SetActive(Run, Arguments, true); }
int BootDeactivate(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  return SetActive(Run, Arguments, false);
}

// Ties a command name to its function. All the functions share one signature, so
// RunVariableCommand can start the run in one place for all of them.
struct BOOT_COMMAND {
  const char* Name;
  int (*Run)(BOOT_RUN* Run, const std::vector<std::string>& Arguments);
};

// The names must be spelled as the wrappers below spell them, because they are matched as text at
// run time. A new command needs a row here, a wrapper, and a row in BootCommandTable.cpp.
const BOOT_COMMAND kBootCommands[] = {
    {"boot-add", BootAdd},           {"boot-delete", BootDelete},         {"boot-order", BootOrder},
    {"boot-next", BootNext},         {"boot-timeout", BootTimeout},       {"boot-activate", BootActivate},
    {"boot-deactivate", BootDeactivate}, {"boot-edit", BootEdit},         {"boot-save", BootSave},
    {"boot-restore", BootRestore},
};

}  // namespace

// Looks the name up and runs the command on a BOOT_RUN of its own, so no queued change passes from
// one call to the next. Calls goes on to StartBootRun as given, which lets a caller supply its own
// store calls; the wrappers below pass NULL.
int RunVariableCommand(const std::string& Name, const LIBRARY_BACKEND* Library,
                       const std::vector<std::string>& Arguments, const STORE_CALLS* Calls) {
  for (const BOOT_COMMAND& Command : kBootCommands) {
    if (Name != Command.Name) continue;
    BOOT_RUN Run;
    // Passes the name from the table, a literal that lasts as long as the program, and not the
    // text of the caller's string.
    StartBootRun(&Run, Command.Name, Library, Calls);
    return Command.Run(&Run, Arguments);
  }
  return UsageError("unknown command " + Name);
}

// This and the wrappers after it fit the function field of the command table, which has no room
// for a name or for Calls. A misspelled name here would still compile and show up only when the
// command is run, as "unknown command".
int RunBootAdd(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-add", Library, Arguments, NULL);
}
int RunBootDelete(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-delete", Library, Arguments, NULL);
}
int RunBootOrder(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-order", Library, Arguments, NULL);
}
int RunBootNext(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-next", Library, Arguments, NULL);
}
int RunBootTimeout(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-timeout", Library, Arguments, NULL);
}
int RunBootActivate(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-activate", Library, Arguments, NULL);
}
int RunBootDeactivate(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-deactivate", Library, Arguments, NULL);
}
int RunBootEdit(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-edit", Library, Arguments, NULL);
}
// boot-save takes the same path as the commands that change variables, though its output is a
// file: it needs the same run and the same store calls.
int RunBootSave(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-save", Library, Arguments, NULL);
}
int RunBootRestore(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  return RunVariableCommand("boot-restore", Library, Arguments, NULL);
}
