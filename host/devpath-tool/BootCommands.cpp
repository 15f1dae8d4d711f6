/*
 * Carries out the boot-* commands on a directory of UEFI variables. RunVariableCommand finds the
 * command in a table and gives it a fresh BOOT_RUN. The command splits its arguments, opens the
 * store and reads what it holds, queues writes and deletions in Changes, and ends in Carry, which
 * makes them in queue order or, for a dry run, prints them. The store's write and delete calls are
 * made in Carry alone, so a command refused earlier has changed no variable. The queue order
 * matters, because a failure stops Carry halfway and leaves the earlier changes in place.
 */
#include "host/devpath-tool/BootCommands.h"

#include <algorithm>
#include <cstdio>

#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/EntryOptions.h"
#include "host/devpath-tool/LoadOption.h"
#include "host/devpath-tool/LoadOptionText.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/Variables.h"

namespace {

const char kBootOrder[] = "BootOrder";
const char kBootNext[] = "BootNext";
const char kTimeout[] = "Timeout";

// One variable to write whole, or to remove.
struct VARIABLE_CHANGE {
  // When TRUE only Name counts; AddDelete leaves Attributes 0 and Data empty.
  bool Delete;
  std::string Name;
  UINT32 Attributes;
  std::vector<UINT8> Data;
};

// What the commands read of the directory before they change it. A BootOrder or BootNext
// that cannot be read stops only the commands that edit it; boot-order and boot-next
// replace them whole.
struct BOOT_CONFIGURATION {
  std::vector<UINT16> Entries;  // the Boot#### present, ascending
  bool HasOrder;
  std::vector<UINT16> Order;
  // The attributes a new BootOrder is written with: those of the present one if its file carries
  // them, else BOOT_VARIABLE_ATTRIBUTES.
  UINT32 OrderAttributes;
  // Empty when BootOrder was read and decoded or does not exist; otherwise Order is empty too and
  // must not be taken for the real list.
  std::string OrderFault;
  // Also TRUE when BootNext could not be read, so that boot-next --clear still deletes it. Next is
  // meaningful only while NextFault is empty.
  bool HasNext;
  UINT16 Next;
  std::string NextFault;
};

// A command under way: its name, flags common to all, the store and what it holds.
struct BOOT_RUN {
  const char* Command;
  const LIBRARY_BACKEND* Library;
  const STORE_CALLS* Calls;
  // The directory given with --efivars; Open falls back to EFIVARFS_DIRECTORY when it is not
  // given.
  TOOL_VALUE Efivars;
  bool DryRun;
  VARIABLE_STORE Store;
  BOOT_CONFIGURATION Configuration;
  // Filled by AddWrite and AddDelete, carried out from front to back.
  std::vector<VARIABLE_CHANGE> Changes;
};

// NNNN or Boot####, as people type them: one to four hexadecimal digits, either case, so
// "1" is Boot0001.
bool ParseEntryNumber(const std::string& Text, UINT16* Number) {
  // The prefix counts only as "Boot", in that case; "boot1" keeps its letters and is refused for
  // its length.
  std::string Digits = Text.compare(0, 4, "Boot") == 0 ? Text.substr(4) : Text;
  if (Digits.empty() || Digits.size() > 4) return false;
  // Padded on the left to the four digits ParseEntryDigits demands: "1a" becomes "001a", which is
  // 0x001A. The length check above keeps 4 - size from wrapping round.
  return ParseEntryDigits(std::string(4 - Digits.size(), '0') + Digits, false, Number);
}

// The inverse of DecodeEntryNumbers, low byte first whatever the host's byte order: 0x0102 becomes
// 02 01. One value gives the two bytes of BootNext or Timeout.
std::vector<UINT8> Uint16List(const std::vector<UINT16>& Values) {
  std::vector<UINT8> Bytes;
  for (UINT16 Value : Values) {
    Bytes.push_back((UINT8)(Value & 0xFF));
    Bytes.push_back((UINT8)(Value >> 8));
  }
  return Bytes;
}

std::string OrderText(const std::vector<UINT16>& Order) {
  std::string Text;
  for (UINT16 Number : Order) Text += (Text.empty() ? "" : ",") + EntryNumberText(Number);
  return Text.empty() ? "empty" : Text;
}

bool Contains(const std::vector<UINT16>& Numbers, UINT16 Number) {
  return std::find(Numbers.begin(), Numbers.end(), Number) != Numbers.end();
}

// A variable of two bytes, as BootNext and Timeout are; FALSE with the reason otherwise.
bool ReadUint16Variable(const VARIABLE_STORE& Store, const char* Name, bool* Present, UINT16* Value,
                        std::string* Why) {
  VARIABLE Variable;
  *Present = ReadStoreVariable(Store, Name, &Variable, Why);
  // An absent variable leaves Why empty and counts as success with Present FALSE; a reason in Why
  // means that it could not be read.
  if (!*Present) return Why->empty();
  if (Variable.Data.size() != sizeof(UINT16)) {
    *Why = std::string(Name) + " has " + std::to_string(Variable.Data.size()) + " bytes, not 2";
    return false;
  }
  *Value = (UINT16)(Variable.Data[0] | Variable.Data[1] << 8);
  return true;
}

// Fails only when the entries cannot be listed. Trouble with BootOrder or BootNext is kept in its
// fault string for Readable to judge, and Configuration is set only on success.
bool ReadConfiguration(const VARIABLE_STORE& Store, BOOT_CONFIGURATION* Configuration, std::string* Why) {
  // The values are in the order of the fields of BOOT_CONFIGURATION; a field added there needs its
  // place here.
  BOOT_CONFIGURATION Read = {{}, false, {}, BOOT_VARIABLE_ATTRIBUTES, "", false, 0, ""};
  if (!StoreBootNumbers(Store, &Read.Entries, Why)) return false;
  VARIABLE Order;
  Read.HasOrder = ReadStoreVariable(Store, kBootOrder, &Order, &Read.OrderFault);
  if (Read.HasOrder && !DecodeEntryNumbers(kBootOrder, Order.Data, &Read.Order, &Read.OrderFault)) Read.Order.clear();
  // A BootOrder of odd size still passes its attributes on, so boot-order can replace the list and
  // keep them. A plain file has none, and the default stays.
  if (Read.HasOrder && Order.HasAttributes) Read.OrderAttributes = Order.Attributes;
  // Both kinds of failure, unreadable and not two bytes long, end with HasNext TRUE and a reason
  // in NextFault.
  if (!ReadUint16Variable(Store, kBootNext, &Read.HasNext, &Read.Next, &Read.NextFault)) Read.HasNext = true;
  *Configuration = Read;
  return true;
}

// EXIT_OK when the command may edit BootOrder (and, with Next, BootNext) as read.
int Readable(const BOOT_RUN& Run, bool Next) {
  const BOOT_CONFIGURATION& Configuration = Run.Configuration;
  // Editing a list that was not understood would write back a shortened one and lose the other
  // entries, so the command stops here.
  if (!Configuration.OrderFault.empty()) {
    return InputError(Run.Command, "BootOrder: " + Configuration.OrderFault + " (boot-order sets it anew)");
  }
  if (Next && !Configuration.NextFault.empty()) {
    return InputError(Run.Command, "BootNext: " + Configuration.NextFault + " (boot-next --clear removes it)");
  }
  return EXIT_OK;
}

void AddWrite(BOOT_RUN* Run, const std::string& Name, UINT32 Attributes, const std::vector<UINT8>& Data) {
  Run->Changes.push_back(VARIABLE_CHANGE{false, Name, Attributes, Data});
}
void AddDelete(BOOT_RUN* Run, const std::string& Name) {
  Run->Changes.push_back(VARIABLE_CHANGE{true, Name, 0, {}});
}
// For an edited or a wholly new list alike; the attributes found by ReadConfiguration are kept.
void AddOrderWrite(BOOT_RUN* Run, const std::vector<UINT16>& Order) {
  AddWrite(Run, kBootOrder, Run->Configuration.OrderAttributes, Uint16List(Order));
}

// The lines of a change for --dry-run: a Boot#### as load-option shows it.
std::string ChangeLines(const BOOT_RUN& Run, const VARIABLE_CHANGE& Change) {
  if (Change.Delete) return "would delete " + Change.Name + "\n";
  std::string Lines = "would write " + Change.Name + ":\n  variable attributes: " +
                      VariableAttributesText(Change.Attributes) + "\n";
  UINT16 Number = 0;
  bool Suffixed = false;
  // The names in the queue carry no suffix, so Suffixed is not looked at. BootOrder, BootNext and
  // Timeout do not parse as entry names and go on below.
  if (ParseBootEntryName(Change.Name, &Number, &Suffixed)) {
    LOAD_OPTION Option;
    LOAD_OPTION_ERROR Error;
    std::string Paths;
    std::string Why;
    // Decodes the very bytes that would be written, so the preview shows the encoded entry and not
    // the options it was made from. Why stays empty when the decoding fails, which picks the text
    // of Error below.
    if (!DecodeLoadOption(Change.Data.data(), Change.Data.size(), &Option, &Error) ||
        !FilePathLines(Run.Library, Option.FilePathList, false, false, "  ", &Paths, &Why)) {
      return Lines + "  bad: " + (Why.empty() ? LoadOptionErrorText(Error, 0) : Why) + "\n";
    }
    return Lines + "  attributes: " + LoadOptionAttributesText(Option.Attributes) + "\n  description: " +
           VisibleText(Option.Description) + "\n" + Paths + OptionalDataLines(Option.OptionalData, "  ", true);
  }
  if (Change.Name == kBootOrder) {
    std::vector<UINT16> Order;
    std::string Why;
    // The result needs no check: the data of a queued BootOrder comes from Uint16List and has an
    // even size.
    DecodeEntryNumbers(kBootOrder, Change.Data, &Order, &Why);
    return Lines + "  BootOrder: " + OrderText(Order) + "\n";
  }
  // Only BootNext and Timeout come this far, each queued with the two bytes of one UINT16. Timeout
  // is shown as a decimal number of seconds, BootNext as four hexadecimal digits.
  UINT16 Value = (UINT16)(Change.Data[0] | Change.Data[1] << 8);
  return Lines + "  " + Change.Name + ": " + (Change.Name == kTimeout ? std::to_string(Value) : EntryNumberText(Value)) +
         "\n";
}

// Makes the changes in order, or prints them; Done is printed after the last one.
int Carry(const BOOT_RUN& Run, const std::string& Done) {
  // The store has been opened and read by now, so a dry run meets the same refusals as a real one
  // up to this point. Done is not printed, as nothing was made.
  if (Run.DryRun) {
    std::string Out;
    for (const VARIABLE_CHANGE& Change : Run.Changes) Out += ChangeLines(Run, Change);
    if (Run.Changes.empty()) Out = "nothing would be written\n";
    std::fputs(Out.c_str(), stdout);
    return EXIT_OK;
  }
  for (const VARIABLE_CHANGE& Change : Run.Changes) {
    std::string Why;
    bool Made = Change.Delete ? DeleteStoreVariable(Run.Store, Change.Name, &Why)
                              : WriteStoreVariable(Run.Store, Change.Name, Change.Attributes, Change.Data, &Why);
    // What was written before the failure stays; there is no way back. Each command therefore
    // queues its changes so that stopping after any of them leaves no name in BootOrder or
    // BootNext that the command itself made dangling.
    if (!Made) return InputError(Run.Command, Why + "; nothing after it was attempted");
  }
  if (!Done.empty()) std::printf("%s\n", Done.c_str());
  return EXIT_OK;
}

// Splits the command's own options and the common ones. EXIT_OK, or the status to exit with.
int Split(BOOT_RUN* Run, const std::vector<std::string>& Arguments, std::vector<TOOL_OPTION> Rows,
          std::vector<std::string>* Positional) {
  // Rows is a copy, so the common options can be appended to the command's own. The rows point
  // into Run and into the caller's variables, which SplitOptions fills in.
  Rows.push_back({"--efivars", nullptr, &Run->Efivars});
  Rows.push_back({"--dry-run", &Run->DryRun, nullptr});
  std::string Why;
  if (!SplitOptions(Arguments, Rows.data(), (unsigned)Rows.size(), Positional, &Why)) return UsageError(Why);
  return EXIT_OK;
}

// Opens the store and reads the configuration, once the arguments are known to be right.
int Open(BOOT_RUN* Run) {
  std::string Directory = Run->Efivars.Given ? Run->Efivars.Text : EFIVARFS_DIRECTORY;
  std::string Why;
  // The configuration is read only if the store opened; either failure leaves its reason in Why.
  if (!OpenVariableStore(Directory, Run->Calls, &Run->Store, &Why) ||
      !ReadConfiguration(Run->Store, &Run->Configuration, &Why)) {
    return InputError(Run->Command, Why);
  }
  return EXIT_OK;
}

// Leaves Number alone unless it returns EXIT_OK. A missing or extra argument and a malformed
// number are usage errors, found before the store is opened.
int OneNumber(const BOOT_RUN& Run, const std::vector<std::string>& Positional, UINT16* Number) {
  if (Positional.size() != 1) return UsageError(std::string(Run.Command) + " takes one NNNN argument");
  if (!ParseEntryNumber(Positional[0], Number)) {
    return UsageError(std::string(Run.Command) + ": " + Positional[0] + " is not an entry number (one to four hexadecimal digits)");
  }
  return EXIT_OK;
}

int NoEntry(const BOOT_RUN& Run, UINT16 Number) {
  return InputError(Run.Command, "there is no " + BootEntryName(Number));
}

// ---- the commands

int BootAdd(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  ENTRY_FLAGS Flags = {};
  TOOL_VALUE Wanted = {"", false};
  bool Last = false;
  std::vector<TOOL_OPTION> Rows = EntryOptionRows(&Flags);
  Rows.push_back({"--number", nullptr, &Wanted});
  Rows.push_back({"--last", &Last, nullptr});
  std::vector<std::string> Positional;
  int Status = Split(Run, Arguments, Rows, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Positional.size() != 1) return UsageError("boot-add takes one PATH-TEXT argument");
  UINT16 Number = 0;
  if (Wanted.Given && !ParseEntryNumber(Wanted.Text, &Number)) {
    return UsageError("boot-add: --number " + Wanted.Text + " is not an entry number (one to four hexadecimal digits)");
  }
  LOAD_OPTION Option;
  // The entry is built before the store is opened, so a mistake in its options or path is reported
  // without reading the directory.
  Status = BuildEntry(Run->Library, Run->Command, Flags, Positional[0], &Option);
  if (Status == EXIT_OK) Status = Open(Run);
  // A bad BootNext does not matter here, since boot-add leaves that variable alone.
  if (Status == EXIT_OK) Status = Readable(*Run, false);
  if (Status != EXIT_OK) return Status;
  const BOOT_CONFIGURATION& Configuration = Run->Configuration;
  if (Wanted.Given) {
    // An existing entry is never overwritten, even when it was asked for by number.
    if (Contains(Configuration.Entries, Number)) {
      return InputError(Run->Command, BootEntryName(Number) + " is in use (boot-delete it first, or choose another --number)");
    }
  } else {
    // A number BootOrder names without its entry is not free: the new entry would take a
    // place in the order nobody gave it.
    UINT32 Free = 0;
    // The lowest number in neither list wins: with entries 0000 and 0001 and an order of 0000,0002
    // it is 0003. Free is wider than UINT16 so that it can reach 0x10000 and end the loop; as a
    // UINT16 it would wrap to 0 and search forever.
    while (Free <= 0xFFFF && (Contains(Configuration.Entries, (UINT16)Free) || Contains(Configuration.Order, (UINT16)Free))) {
      ++Free;
    }
    if (Free > 0xFFFF) return InputError(Run->Command, "every Boot#### number is in use");
    Number = (UINT16)Free;
  }
  std::vector<UINT8> Bytes;
  LOAD_OPTION_ERROR Error;
  if (!EncodeLoadOption(Option, &Bytes, &Error)) return InputError(Run->Command, LoadOptionErrorText(Error, 0));

  std::vector<UINT16> Order;
  // With --number the order may already name the entry that is being added. Its old places are
  // dropped, so the number appears once, where --last or its absence puts it.
  for (UINT16 Named : Configuration.Order) {
    if (Named != Number) Order.push_back(Named);
  }
  Order.insert(Last ? Order.end() : Order.begin(), Number);
  // The entry first: BootOrder names it only once it is there.
  AddWrite(Run, BootEntryName(Number), BOOT_VARIABLE_ATTRIBUTES, Bytes);
  // If this write fails the entry exists but is not in the order, and its number is not printed.
  AddOrderWrite(Run, Order);
  return Carry(*Run, EntryNumberText(Number));
}

// Removes an entry together with each mention of it in BootOrder and BootNext.
int BootDelete(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  std::vector<std::string> Positional;
  int Status = Split(Run, Arguments, {}, &Positional);
  UINT16 Number = 0;
  if (Status == EXIT_OK) Status = OneNumber(*Run, Positional, &Number);
  if (Status == EXIT_OK) Status = Open(Run);
  // Both variables must have been understood; otherwise a mention of the entry could go unseen and
  // stay behind.
  if (Status == EXIT_OK) Status = Readable(*Run, true);
  if (Status != EXIT_OK) return Status;
  const BOOT_CONFIGURATION& Configuration = Run->Configuration;
  bool Named = Contains(Configuration.Order, Number);
  bool Next = Configuration.HasNext && Configuration.Next == Number;
  bool Present = Contains(Configuration.Entries, Number);
  // One trace of the number is enough to go on, so the command also clears a mention in BootOrder
  // or BootNext whose entry is already gone.
  if (!Named && !Next && !Present) return NoEntry(*Run, Number);
  // Nothing may name the entry when it goes.
  if (Named) {
    std::vector<UINT16> Order;
    for (UINT16 Other : Configuration.Order) {
      if (Other != Number) Order.push_back(Other);
    }
    AddOrderWrite(Run, Order);
  }
  if (Next) AddDelete(Run, kBootNext);
  // Last in the queue: should an earlier change fail, the entry is still there for whatever still
  // names it.
  if (Present) AddDelete(Run, BootEntryName(Number));
  return Carry(*Run, "");
}

int BootOrder(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  bool Force = false;
  std::vector<std::string> Positional;
  int Status = Split(Run, Arguments, {{"--force", &Force, nullptr}}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Positional.size() != 1) return UsageError("boot-order takes one NNNN,NNNN,... argument");
  // An empty BootOrder boots nothing: that is never what an empty argument meant.
  if (Positional[0].empty()) return UsageError("boot-order: '' names no entry (an empty BootOrder boots nothing)");
  // Readable is not asked, because the list is replaced whole; this is how a BootOrder that cannot
  // be decoded gets repaired.
  Status = Open(Run);
  if (Status != EXIT_OK) return Status;
  std::vector<UINT16> Order;
  const std::string& List = Positional[0];
  // Runs while Start <= size, so that a trailing comma counts as an empty item: in "0001," the
  // second round starts at 5, the size, and "" is refused. In "0001,0002" the last item sets Start
  // to 10, past the size of 9, and ends the loop.
  for (size_t Start = 0; Start <= List.size();) {
    size_t Comma = std::min(List.find(',', Start), List.size());
    std::string Item = List.substr(Start, Comma - Start);
    UINT16 Number = 0;
    if (!ParseEntryNumber(Item, &Number)) {
      return UsageError("boot-order: '" + Item + "' is not an entry number (one to four hexadecimal digits)");
    }
    // Compared as numbers, so "1" and "Boot0001" are the same entry. --force does not lift this
    // check.
    if (Contains(Order, Number)) return InputError(Run->Command, EntryNumberText(Number) + " is named twice");
    if (!Force && !Contains(Run->Configuration.Entries, Number)) {
      return InputError(Run->Command, "there is no " + BootEntryName(Number) + " (--force to name it anyway)");
    }
    Order.push_back(Number);
    Start = Comma + 1;
  }
  AddOrderWrite(Run, Order);
  return Carry(*Run, "");
}

// boot-next NNNN | --clear, and boot-timeout SECONDS | --clear: one two-byte variable.
int BootNext(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  bool Clear = false;
  std::vector<std::string> Positional;
  int Status = Split(Run, Arguments, {{"--clear", &Clear, nullptr}}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Clear && !Positional.empty()) return UsageError("boot-next takes NNNN or --clear, not both");
  UINT16 Number = 0;
  // With --clear there is no number to parse, and Number stays unused.
  if (!Clear) Status = OneNumber(*Run, Positional, &Number);
  if (Status == EXIT_OK) Status = Open(Run);
  if (Status != EXIT_OK) return Status;
  if (Clear) {
    // HasNext is also TRUE for a BootNext that could not be read. When there is none the queue
    // stays empty and the command succeeds without a change.
    if (Run->Configuration.HasNext) AddDelete(Run, kBootNext);
    return Carry(*Run, "");
  }
  // There is no --force here: BootNext is set only to an entry that exists.
  if (!Contains(Run->Configuration.Entries, Number)) return NoEntry(*Run, Number);
  AddWrite(Run, kBootNext, BOOT_VARIABLE_ATTRIBUTES, Uint16List({Number}));
  return Carry(*Run, "");
}

// Sets Timeout in decimal seconds or removes it. ReadConfiguration does not read Timeout, so
// --clear looks for it in the store itself.
int BootTimeout(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  bool Clear = false;
  std::vector<std::string> Positional;
  int Status = Split(Run, Arguments, {{"--clear", &Clear, nullptr}}, &Positional);
  if (Status != EXIT_OK) return Status;
  if (Clear && !Positional.empty()) return UsageError("boot-timeout takes SECONDS or --clear, not both");
  if (!Clear && Positional.size() != 1) return UsageError("boot-timeout takes one SECONDS argument");
  // With --clear the "0" only gets past the checks below; it is never written.
  const std::string Text = Clear ? "0" : Positional[0];
  // At most five digits, so stoul can neither throw nor overflow: "65536" passes here and is
  // refused by the range check, while "000010" is already too long. Signs and spaces are refused
  // as well.
  bool Digits = !Text.empty() && Text.size() <= 5 && Text.find_first_not_of("0123456789") == std::string::npos;
  unsigned long Seconds = Digits ? std::stoul(Text) : 0;
  if (!Digits || Seconds > 0xFFFF) return UsageError("boot-timeout: " + Text + " is not a number of seconds from 0 to 65535");
  Status = Open(Run);
  if (Status != EXIT_OK) return Status;
  if (Clear) {
    VARIABLE Old;
    std::string Why;
    // A Timeout that exists but cannot be read is deleted too; only an absent one, FALSE with an
    // empty Why, queues nothing.
    if (ReadStoreVariable(Run->Store, kTimeout, &Old, &Why) || !Why.empty()) AddDelete(Run, kTimeout);
    return Carry(*Run, "");
  }
  AddWrite(Run, kTimeout, BOOT_VARIABLE_ATTRIBUTES, Uint16List({(UINT16)Seconds}));
  return Carry(*Run, "");
}

// Shared by boot-activate and boot-deactivate. BootOrder and BootNext are not touched, so faults
// in them do not stop it, and the entry need not be in the order.
int SetActive(BOOT_RUN* Run, const std::vector<std::string>& Arguments, bool Active) {
  std::vector<std::string> Positional;
  int Status = Split(Run, Arguments, {}, &Positional);
  UINT16 Number = 0;
  if (Status == EXIT_OK) Status = OneNumber(*Run, Positional, &Number);
  if (Status == EXIT_OK) Status = Open(Run);
  if (Status != EXIT_OK) return Status;
  VARIABLE Variable;
  std::string Why;
  if (!ReadStoreVariable(Run->Store, BootEntryName(Number), &Variable, &Why)) {
    // An empty Why means there is no such variable; otherwise it says why the reading failed.
    return Why.empty() ? NoEntry(*Run, Number) : InputError(Run->Command, Why);
  }
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  if (!DecodeLoadOption(Variable.Data.data(), Variable.Data.size(), &Option, &Error)) {
    // DataOffset goes along because the data starts 4 bytes into a file of the efivarfs layout and
    // at 0 in a plain one.
    return InputError(Run->Command, BootEntryName(Number) + ": " + LoadOptionErrorText(Error, Variable.DataOffset));
  }
  // Only the attribute word changes: the rest of the bytes stay as they were.
  UINT32 Attributes = Active ? Option.Attributes | LOAD_OPTION_ACTIVE : Option.Attributes & ~(UINT32)LOAD_OPTION_ACTIVE;
  // An entry already in the wanted state queues no write: the command succeeds, and a dry run says
  // that nothing would be written.
  if (Attributes != Option.Attributes) {
    std::vector<UINT8> Data = Variable.Data;
    // A load option begins with its attributes as a little-endian UINT32, so these four bytes are
    // replaced, low byte first. They are not the variable's own attributes, which are passed
    // separately below. Encoding the decoded option anew could alter other bytes; patching a copy
    // cannot.
    for (size_t Index = 0; Index < sizeof(UINT32); ++Index) Data[Index] = (UINT8)(Attributes >> (8 * Index));
    // The variable keeps the attributes it was stored with; a plain file records none, so the
    // usual ones of a boot entry stand in.
    AddWrite(Run, BootEntryName(Number), Variable.HasAttributes ? Variable.Attributes : BOOT_VARIABLE_ATTRIBUTES, Data);
  }
  return Carry(*Run, "");
}

int BootActivate(BOOT_RUN* Run, const std::vector<std::string>& Arguments) { return SetActive(Run, Arguments, true); }
int BootDeactivate(BOOT_RUN* Run, const std::vector<std::string>& Arguments) {
  return SetActive(Run, Arguments, false);
}

// Ties the name typed by the user to its function; a new command needs a row in the table below to
// be found by RunVariableCommand.
struct BOOT_COMMAND {
  const char* Name;
  int (*Run)(BOOT_RUN* Run, const std::vector<std::string>& Arguments);
};

const BOOT_COMMAND kBootCommands[] = {
    {"boot-add", BootAdd},         {"boot-delete", BootDelete},         {"boot-order", BootOrder},
    {"boot-next", BootNext},       {"boot-timeout", BootTimeout},       {"boot-activate", BootActivate},
    {"boot-deactivate", BootDeactivate},
};

}  // namespace

// Calls lets the caller put its own system calls under the store; NULL takes those of the running
// system. The result is the exit status of the command.
int RunVariableCommand(const std::string& Name, const LIBRARY_BACKEND* Library,
                       const std::vector<std::string>& Arguments, const STORE_CALLS* Calls) {
  for (const BOOT_COMMAND& Command : kBootCommands) {
    if (Name != Command.Name) continue;
    // The values follow the order of the fields in BOOT_RUN. Store and Configuration stay empty
    // until the command calls Open, and each run starts with an empty queue.
    BOOT_RUN Run = {Command.Name, Library, Calls != NULL ? Calls : SystemStoreCalls(), {"", false}, false, {}, {}, {}};
    return Command.Run(&Run, Arguments);
  }
  return UsageError("unknown command " + Name);
}

// This and the wrappers below give each command a function of one shape, on the running system's
// calls. The name passed on must match a row of kBootCommands, or the result is the unknown
// command error.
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
