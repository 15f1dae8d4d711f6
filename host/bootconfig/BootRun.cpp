/*
 * Takes a command that changes boot variables from its arguments to its writes, with one BOOT_RUN
 * holding the state between steps. The calls build on each other: StartBootRun sets the defaults,
 * SplitBootArguments fills the flags, and OpenBootStore uses them to lock and read the store. The
 * command then queues its changes with the Add functions, and CarryChanges makes or prints them in
 * queue order. The remaining functions check what was read, parse entry numbers and put variables
 * into words for the dry run and the summary line.
 */
#include "host/bootconfig/BootRun.h"

#include <algorithm>
#include <cstdio>

#include "host/bootconfig/BootCommandTable.h"
#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolCommand.h"

const char kBootOrder[] = "BootOrder";
const char kBootNext[] = "BootNext";
const char kTimeout[] = "Timeout";

namespace {

// A variable of two bytes, as BootNext and Timeout are; FALSE with the reason otherwise.
bool ReadUint16Variable(const VARIABLE_STORE& Store, const char* Name, bool* Present, UINT16* Value,
                        std::string* Why) {
  VARIABLE Variable;
  *Present = ReadStoreVariable(Store, Name, &Variable, Why);
  // An absent variable is no failure: Why is empty, so this returns TRUE with Present FALSE. One
  // that exists but cannot be read returns FALSE with the reason.
  if (!*Present) return Why->empty();
  return DecodeUint16(Name, Variable.Data, Value, Why);
}

bool ReadConfiguration(const VARIABLE_STORE& Store, BOOT_CONFIGURATION* Configuration, std::string* Why) {
  // Filled as a local and copied out at the end, so Configuration stays untouched when the entries
  // cannot be listed. The order attributes start at the default, which holds when there is no
  // BootOrder or it comes without attributes.
  BOOT_CONFIGURATION Read = {{}, false, {}, BOOT_VARIABLE_ATTRIBUTES, "", false, 0, "", false, 0};
  if (!StoreBootNumbers(Store, &Read.Entries, Why)) return false;
  VARIABLE Order;
  Read.HasOrder = ReadStoreVariable(Store, kBootOrder, &Order, &Read.OrderFault);
  // A list that fails to decode is dropped whole, so no command sees half an order; OrderFault
  // keeps the reason for ReadableOrder.
  if (Read.HasOrder && !DecodeEntryNumbers(kBootOrder, Order.Data, &Read.Order, &Read.OrderFault)) Read.Order.clear();
  if (Read.HasOrder && Order.HasAttributes) Read.OrderAttributes = Order.Attributes;
  // A BootNext that is there but cannot be read or decoded counts as present, with the reason in
  // NextFault; Next holds no usable number then.
  if (!ReadUint16Variable(Store, kBootNext, &Read.HasNext, &Read.Next, &Read.NextFault)) Read.HasNext = true;
  // BootCurrent only serves warnings: one that cannot be read is as good as none.
  std::string CurrentFault;
  if (!ReadUint16Variable(Store, "BootCurrent", &Read.HasCurrent, &Read.Current, &CurrentFault)) Read.HasCurrent = false;
  *Configuration = Read;
  return true;
}

// The lines of a change for --dry-run.
std::string ChangeLines(const BOOT_RUN& Run, const VARIABLE_CHANGE& Change) {
  std::string Verb = !Change.Verb.empty() ? Change.Verb : Change.Delete ? "delete" : "write";
  if (Change.Delete) return "would " + Verb + " " + Change.Name + "\n";
  return "would " + Verb + " " + Change.Name + ":\n" + VariableLines(Run, Change.Name, Change.Attributes, Change.Data);
}

// One change as the line after the changes names it.
std::string ChangeSummary(const BOOT_RUN& Run, const VARIABLE_CHANGE& Change) {
  if (!Change.Summary.empty()) return Change.Summary;
  UINT16 Number = 0;
  bool Suffixed = false;
  bool Entry = ParseBootEntryName(Change.Name, &Number, &Suffixed);
  // Entries is the reading from before the changes, so writing Boot0004 when it was not listed
  // gives "Boot0004 added". A name that is not a boot entry is passed as existing and gets
  // "changed" where no more exact words apply.
  return ChangeWords(Change.Name, Change.Delete, !Entry || Contains(Run.Configuration.Entries, Number), Change.Data);
}

// "BootOrder 0004,0001,0000; Boot0003 deleted", or "" for none.
std::string Summary(const BOOT_RUN& Run, size_t Count) {
  // Count limits the line to the first changes in the queue, which lets CarryChanges name just
  // those made before a refusal.
  std::string Text;
  for (size_t Index = 0; Index < Count; ++Index) {
    Text += (Text.empty() ? "" : "; ") + ChangeSummary(Run, Run.Changes[Index]);
  }
  return Text;
}

}  // namespace

std::string ChangeWords(const std::string& Name, bool Delete, bool Existed, const std::vector<UINT8>& Data) {
  VARIABLE_ROLE Role = VariableRole(Name);
  if (Delete) return Name + (Role.Kind == VariableKindOption ? " deleted" : " removed");
  std::vector<UINT16> Order;
  std::string Why;
  // Data that does not decode as an order falls through to the plain "changed" or "added" at the
  // end.
  if (Role.Kind == VariableKindOrder && DecodeEntryNumbers(Name, Data, &Order, &Why)) return Name + " " + OrderText(Order);
  UINT16 Value = 0;
  if ((Name == kBootNext || Name == kTimeout) && DecodeUint16(Name, Data, &Value, &Why)) {
    if (Name == kBootNext) return Name + " " + EntryNumberText(Value);
    return Name + " " + std::to_string(Value) + (Value == 1 ? " second" : " seconds");
  }
  return Name + (Existed ? " changed" : " added");
}

std::string VariableLines(const BOOT_RUN& Run, const std::string& Name, UINT32 Attributes,
                          const std::vector<UINT8>& Data) {
  std::string Lines = "  variable attributes: " + VariableAttributesText(Attributes) + "\n";
  VARIABLE_ROLE Role = VariableRole(Name);
  if (Role.Kind == VariableKindOption) {
    LOAD_OPTION Option;
    LOAD_OPTION_ERROR Error;
    std::string Paths;
    std::string Why;
    // FilePathLines runs only when the decode succeeded. An empty Why below therefore points to
    // the decode, whose reason is in Error.
    if (!DecodeLoadOption(Data.data(), Data.size(), &Option, &Error) ||
        !FilePathLines(Run.Library, Option.FilePathList, false, false, "  ", &Paths, &Why)) {
      return Lines + "  bad: " + (Why.empty() ? LoadOptionErrorText(Error, 0) : Why) + "\n";
    }
    return Lines + "  attributes: " + LoadOptionAttributesText(Option.Attributes) + "\n  description: " +
           VisibleText(Option.Description) + "\n" + Paths + OptionalDataLines(Option.OptionalData, "  ", true);
  }
  std::vector<UINT16> Order;
  std::string Text =
      ShowVariable(Run.Library, Name, Role, VARIABLE{true, Attributes, Data, 0}, SHOW_FLAGS{false, false, false, false}, &Order)
          .Text;
  // Indents the text line by line, each piece keeping its line break. For "a\nb" the first pass
  // takes 0 to 2 and the second 2 to 3, so a last line without a break is kept too.
  for (size_t Start = 0; Start < Text.size();) {
    size_t End = Text.find('\n', Start);
    End = End == std::string::npos ? Text.size() : End + 1;
    Lines += "  " + Text.substr(Start, End - Start);
    Start = End;
  }
  return Lines;
}

// Must run before SplitBootArguments, since it would reset the flags that the split fills in.
// Store, Lock, Configuration and Changes are left as they are.
void StartBootRun(BOOT_RUN* Run, const char* Command, const LIBRARY_BACKEND* Library, const STORE_CALLS* Calls) {
  Run->Command = Command;
  Run->Library = Library;
  Run->Calls = Calls != NULL ? Calls : SystemStoreCalls();
  Run->Efivars = TOOL_VALUE{"", false};
  Run->Wait = TOOL_VALUE{"", false};
  Run->DryRun = false;
}

int SplitBootArguments(BOOT_RUN* Run, const std::vector<std::string>& Arguments, std::vector<TOOL_OPTION> Rows,
                       std::vector<std::string>* Positional) {
  // Rows is a copy, so the common flags join the command's own without changing the caller's list.
  // These rows point into Run, which the split fills directly.
  Rows.push_back({"--efivars", nullptr, &Run->Efivars});
  Rows.push_back({"--dry-run", &Run->DryRun, nullptr});
  Rows.push_back({"--wait", nullptr, &Run->Wait});
  std::string Why;
  if (!SplitOptions(Run->Command, CommandOptions(kBootCommands, Run->Command), Arguments, Rows.data(),
                    (unsigned)Rows.size(), Positional, &Why)) {
    return UsageError(Why);
  }
  return EXIT_OK;
}

int OpenBootStore(BOOT_RUN* Run) {
  std::string Directory = Run->Efivars.Given ? Run->Efivars.Text : EFIVARFS_DIRECTORY;
  UINT32 Seconds = Run->Wait.Given ? Run->Wait.Number : STORE_LOCK_WAIT_SECONDS;
  std::string Why;
  // The lock comes before the first read: what the command works out from the reading
  // (the free number, the order it edits) stays true until its last write.
  if (!OpenVariableStore(Directory, Run->Calls, &Run->Store, &Why) ||
      !LockVariableStore(Run->Store, Seconds, &Run->Lock, &Why) ||
      !ReadConfiguration(Run->Store, &Run->Configuration, &Why)) {
    return InputError(Run->Command, Why);
  }
  // Done under the lock, so a temporary found here does not belong to another command still
  // writing under it. A dry run leaves even these files alone.
  if (!Run->DryRun) ClearStaleTemporaries(Run->Store);
  return EXIT_OK;
}

// An absent BootOrder has no fault and passes, leaving the command an empty order to edit. The
// order is checked first, so its fault is the one reported when both are bad.
int ReadableOrder(const BOOT_RUN& Run, bool Next) {
  const BOOT_CONFIGURATION& Configuration = Run.Configuration;
  if (!Configuration.OrderFault.empty()) {
    return InputError(Run.Command, "BootOrder: " + Configuration.OrderFault + " (boot-order sets it anew)");
  }
  if (Next && !Configuration.NextFault.empty()) {
    return InputError(Run.Command, "BootNext: " + Configuration.NextFault + " (boot-next --clear removes it)");
  }
  return EXIT_OK;
}

// Queues the write without touching the store. The two empty strings are Summary and Verb, which a
// caller may set on Changes.back() afterwards, as BootEdit does.
void AddWrite(BOOT_RUN* Run, const std::string& Name, UINT32 Attributes, const std::vector<UINT8>& Data) {
  Run->Changes.push_back(VARIABLE_CHANGE{false, Name, Attributes, Data, "", ""});
}
void AddDelete(BOOT_RUN* Run, const std::string& Name) {
  // The attributes and data are placeholders: a delete is carried out and described by its name
  // alone.
  Run->Changes.push_back(VARIABLE_CHANGE{true, Name, 0, {}, "", ""});
}
void AddOrderWrite(BOOT_RUN* Run, const std::vector<UINT16>& Order) {
  // The order is rewritten with the attributes read from the store, not with fresh ones.
  AddWrite(Run, kBootOrder, Run->Configuration.OrderAttributes, Uint16List(Order));
}

int CarryChanges(const BOOT_RUN& Run, const std::string& Done) {
  // A dry run returns before the loop that writes, and does not print Done, since no result exists
  // to report.
  if (Run.DryRun) {
    std::string Out;
    for (const VARIABLE_CHANGE& Change : Run.Changes) Out += ChangeLines(Run, Change);
    if (Run.Changes.empty()) Out = "nothing would be written\n";
    std::fputs(Out.c_str(), stdout);
    return EXIT_OK;
  }
  for (size_t Index = 0; Index < Run.Changes.size(); ++Index) {
    const VARIABLE_CHANGE& Change = Run.Changes[Index];
    std::string Why;
    bool Made = Change.Delete ? DeleteStoreVariable(Run.Store, Change.Name, &Why)
                              : WriteStoreVariable(Run.Store, Change.Name, Change.Attributes, Change.Data, &Why);
    if (Made) continue;
    // What was made before the refused change stays made: the line names it.
    std::fflush(stdout);
    // Index is the refused change, so a refusal at 2 lists changes 0 and 1; a refusal at 0 prints
    // no such line.
    if (Index > 0) std::fprintf(stderr, "%s\n", Summary(Run, Index).c_str());
    return InputError(Run.Command, Why + "; nothing after it was attempted");
  }
  // Reached only when every change was made, so a script reading standard output gets no result
  // from a run that was refused midway.
  if (!Done.empty()) std::printf("%s\n", Done.c_str());
  std::string Text = Summary(Run, Run.Changes.size());
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", Text.empty() ? "nothing changed" : Text.c_str());
  return EXIT_OK;
}

void Warn(const BOOT_RUN& Run, const std::string& Text) {
  // Flushing standard output first keeps the two streams in order when both go to the same
  // terminal or file.
  std::fflush(stdout);
  std::fprintf(stderr, "devpath %s: warning: %s\n", Run.Command, Text.c_str());
}

void WarnOfTwin(const BOOT_RUN& Run, UINT16 Number, const LOAD_OPTION& Option) {
  for (UINT16 Other : Run.Configuration.Entries) {
    VARIABLE Variable;
    LOAD_OPTION Twin;
    std::string Why;
    // The entry's own number is skipped, or an edit could be matched against its older self.
    // Entries that cannot be read or decoded are passed over, as this is just a warning.
    // Attributes and optional data are not compared.
    if (Other == Number || !ReadEntry(Run, Other, &Variable, &Twin, &Why)) continue;
    if (Twin.Description != Option.Description || Twin.FilePathList != Option.FilePathList) continue;
    Warn(Run, BootEntryName(Number) + " has the description and path of " + BootEntryName(Other));
  }
}

bool ReadEntry(const BOOT_RUN& Run, UINT16 Number, VARIABLE* Variable, LOAD_OPTION* Option, std::string* Why) {
  std::string Name = BootEntryName(Number);
  // Why is what tells an absent entry from a failed read, so callers should pass it in empty.
  if (!ReadStoreVariable(Run.Store, Name, Variable, Why)) return false;
  LOAD_OPTION_ERROR Error;
  if (DecodeLoadOption(Variable->Data.data(), Variable->Data.size(), Option, &Error)) return true;
  *Why = Name + ": " + LoadOptionErrorText(Error, Variable->DataOffset);
  return false;
}

bool ParseEntryNumber(const std::string& Text, UINT16* Number) {
  // The prefix must be spelled "Boot" exactly, though the digits may be in either case. "Boot"
  // alone leaves no digits and is refused below.
  std::string Digits = Text.compare(0, 4, "Boot") == 0 ? Text.substr(4) : Text;
  if (Digits.empty() || Digits.size() > 4) return false;
  // Pads to four digits, so "1" becomes "0001" and "Boot1A" becomes "001A". The length check above
  // also keeps 4 - size from wrapping around.
  return ParseEntryDigits(std::string(4 - Digits.size(), '0') + Digits, false, Number);
}

int OneEntryNumber(const BOOT_RUN& Run, const std::vector<std::string>& Positional, UINT16* Number) {
  if (Positional.size() != 1) return UsageError(std::string(Run.Command) + " takes one NNNN argument");
  if (!ParseEntryNumber(Positional[0], Number)) {
    return UsageError(std::string(Run.Command) + ": " + Positional[0] + " is not an entry number (one to four hexadecimal digits)");
  }
  return EXIT_OK;
}

int NoEntry(const BOOT_RUN& Run, UINT16 Number) {
  return InputError(Run.Command, "there is no " + BootEntryName(Number));
}

std::vector<UINT8> Uint16List(const std::vector<UINT16>& Values) {
  std::vector<UINT8> Bytes;
  for (UINT16 Value : Values) {
    // Low byte first, whatever the host's byte order: 0x0104 becomes 04 01.
    Bytes.push_back((UINT8)(Value & 0xFF));
    Bytes.push_back((UINT8)(Value >> 8));
  }
  return Bytes;
}

std::string OrderText(const std::vector<UINT16>& Order) {
  std::string Text;
  for (UINT16 Number : Order) Text += (Text.empty() ? "" : ",") + EntryNumberText(Number);
  // An empty order gets a word of its own, so the summary reads "BootOrder empty" and not a bare
  // name.
  return Text.empty() ? "empty" : Text;
}

bool Contains(const std::vector<UINT16>& Numbers, UINT16 Number) {
  return std::find(Numbers.begin(), Numbers.end(), Number) != Numbers.end();
}
