// A command that changes the boot configuration, under way: the flags every such command
// takes (--efivars, --dry-run, --wait), the variable store and its lock, what the command
// read there, and the changes it works out. Each command works out all of its changes
// first, in an order that never leaves BootOrder or BootNext naming an entry that is not
// there, then makes them one by one and stops at the first refused (or, with --dry-run,
// prints them and makes none). The lock is held from the first read to the last write.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/VariableStore.h"
#include "host/devpath-tool/ToolOptions.h"

extern const char kBootOrder[];
extern const char kBootNext[];
extern const char kTimeout[];

// One variable to write whole, or to remove.
struct VARIABLE_CHANGE {
  bool Delete;
  std::string Name;
  UINT32 Attributes;
  std::vector<UINT8> Data;
  std::string Summary;  // what the line after the changes says of it; "" for the usual words
  std::string Verb;     // what --dry-run says it would do; "" for "write" or "delete"
};

// What the commands read of the directory before they change it. A BootOrder or BootNext
// that cannot be read stops only the commands that edit it; boot-order and boot-next
// replace them whole.
struct BOOT_CONFIGURATION {
  std::vector<UINT16> Entries;  // the Boot#### present, ascending
  bool HasOrder;
  std::vector<UINT16> Order;
  UINT32 OrderAttributes;
  std::string OrderFault;
  bool HasNext;
  UINT16 Next;
  std::string NextFault;
  bool HasCurrent;  // BootCurrent, the entry this boot started from, when it can be read
  UINT16 Current;
};

struct BOOT_RUN {
  const char* Command;
  const LIBRARY_BACKEND* Library;
  const STORE_CALLS* Calls;
  TOOL_VALUE Efivars;
  TOOL_VALUE Wait;
  bool DryRun;
  VARIABLE_STORE Store;
  STORE_LOCK Lock;
  BOOT_CONFIGURATION Configuration;
  std::vector<VARIABLE_CHANGE> Changes;
};

// A run of the named command with the store's system calls (NULL: the system's).
void StartBootRun(BOOT_RUN* Run, const char* Command, const LIBRARY_BACKEND* Library, const STORE_CALLS* Calls);

// Splits the command's own option rows and the common ones. EXIT_OK, or the status to exit with.
int SplitBootArguments(BOOT_RUN* Run, const std::vector<std::string>& Arguments, std::vector<TOOL_OPTION> Rows,
                       std::vector<std::string>* Positional);

// Opens the store, takes its lock and reads the configuration, once the arguments are known
// to be right; then, but for a dry run, clears the temporaries a killed command left. EXIT_OK, or the status to exit with (its line on stderr).
int OpenBootStore(BOOT_RUN* Run);

// EXIT_OK when the command may edit BootOrder (and, with Next, BootNext) as read.
int ReadableOrder(const BOOT_RUN& Run, bool Next);

void AddWrite(BOOT_RUN* Run, const std::string& Name, UINT32 Attributes, const std::vector<UINT8>& Data);
void AddDelete(BOOT_RUN* Run, const std::string& Name);
void AddOrderWrite(BOOT_RUN* Run, const std::vector<UINT16>& Order);

// A variable's lines as --dry-run shows it: its attribute word, then a load option as
// load-option shows it, any other variable as boot-entries does.
std::string VariableLines(const BOOT_RUN& Run, const std::string& Name, UINT32 Attributes,
                          const std::vector<UINT8>& Data);

// Makes the changes in order, or prints them; Done goes to standard output after the last.
// Then one line on stderr says what changed, change by change ("Boot0004 added; BootOrder
// 0004,0001,0000"), or "nothing changed": standard output stays what scripts read
// (boot-add's number). A refused change stops the run, after the line of those made before it.
int CarryChanges(const BOOT_RUN& Run, const std::string& Done);

// The usual words for one change in that line: an order's numbers ("BootOrder 0004,0001"),
// BootNext's entry, Timeout's seconds; else "added" or, when the variable Existed,
// "changed"; "deleted" for a load option that goes, "removed" for any other variable.
std::string ChangeWords(const std::string& Name, bool Delete, bool Existed, const std::vector<UINT8>& Data);

// "devpath COMMAND: warning: TEXT" on stderr: a change that is valid but may not be meant.
void Warn(const BOOT_RUN& Run, const std::string& Text);
// Warns when another entry has the description and the paths of Option, the entry that
// Number is to hold.
void WarnOfTwin(const BOOT_RUN& Run, UINT16 Number, const LOAD_OPTION& Option);

// Boot#### as the store holds it, and decoded. FALSE with the reason ("" when there is no
// such entry).
bool ReadEntry(const BOOT_RUN& Run, UINT16 Number, VARIABLE* Variable, LOAD_OPTION* Option, std::string* Why);

// NNNN or Boot####, as people type them: one to four hexadecimal digits, either case, so
// "1" is Boot0001.
bool ParseEntryNumber(const std::string& Text, UINT16* Number);
// The one NNNN argument of a command; EXIT_OK, or the usage error.
int OneEntryNumber(const BOOT_RUN& Run, const std::vector<std::string>& Positional, UINT16* Number);
int NoEntry(const BOOT_RUN& Run, UINT16 Number);

std::vector<UINT8> Uint16List(const std::vector<UINT16>& Values);
// "0004,0001,0000", or "empty".
std::string OrderText(const std::vector<UINT16>& Order);
bool Contains(const std::vector<UINT16>& Numbers, UINT16 Number);
