// devpath boot-entries: the boot entries of a variable directory in boot order, each with
// its path text and its optional data apart from it.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/FileRead.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/LoadOption.h"
#include "host/devpath-tool/LoadOptionText.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/Variables.h"

namespace {

const char kCommand[] = "boot-entries";
const char kIndent[] = "  ";

struct LISTING_FLAGS {
  bool DisplayOnly;
  bool AllowShortcuts;
  VARIABLE_LAYOUT Layout;
};

// A variable found in the directory: its file, and whether the name says efivarfs.
struct VARIABLE_FILE {
  std::string Path;
  bool Suffixed;
};

struct DIRECTORY_VARIABLES {
  bool HasBootOrder;
  VARIABLE_FILE BootOrder;
  std::map<UINT16, VARIABLE_FILE> Entries;
};

// A suffixed (efivarfs) name wins over a plain one of the same variable.
void Keep(VARIABLE_FILE* Slot, bool* Present, const VARIABLE_FILE& Found) {
  if (*Present && Slot->Suffixed && !Found.Suffixed) return;
  *Slot = Found;
  *Present = true;
}

bool ScanDirectory(const std::string& Directory, DIRECTORY_VARIABLES* Variables, std::string* Why) {
  DIR* Handle = opendir(Directory.c_str());
  if (Handle == NULL) {
    *Why = "cannot read directory " + Directory + ": " + std::strerror(errno);
    return false;
  }
  DIRECTORY_VARIABLES Found = {false, {"", false}, {}};
  while (struct dirent* Entry = readdir(Handle)) {
    std::string Name = Entry->d_name;
    VARIABLE_FILE File = {Directory + "/" + Name, false};
    std::string Stem = Name;
    File.Suffixed = HasGlobalVariableSuffix(Name, &Stem);
    UINT16 Number = 0;
    if (Stem == "BootOrder") {
      Keep(&Found.BootOrder, &Found.HasBootOrder, File);
    } else if (ParseBootEntryName(Name, &Number, &File.Suffixed)) {
      bool Present = Found.Entries.count(Number) != 0;
      Keep(&Found.Entries[Number], &Present, File);
    }
  }
  closedir(Handle);
  *Variables = Found;
  return true;
}

bool ReadVariable(const VARIABLE_FILE& File, VARIABLE_LAYOUT Layout, VARIABLE* Variable, std::string* Why) {
  if (Layout == VariableLayoutByName) Layout = File.Suffixed ? VariableLayoutEfivarfs : VariableLayoutRaw;
  std::vector<UINT8> Bytes;
  return ReadWholeFile(File.Path, MAX_VARIABLE_FILE_SIZE, RegularFileOnly, &Bytes, Why) &&
         SplitVariableFile(Bytes, Layout == VariableLayoutEfivarfs, Variable, Why);
}

// The entry's lines; FALSE with its one "bad" line instead.
bool EntryLines(const LIBRARY_BACKEND* Library, UINT16 Number, const VARIABLE_FILE& File, const LISTING_FLAGS& Flags,
                std::string* Lines) {
  std::string Name = BootEntryName(Number);
  VARIABLE Variable;
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  std::string Why;
  std::string Paths;
  bool Good = ReadVariable(File, Flags.Layout, &Variable, &Why);
  if (Good && !DecodeLoadOption(Variable.Data.data(), Variable.Data.size(), &Option, &Error)) {
    Why = LoadOptionErrorText(Error, Variable.DataOffset);
    Good = false;
  }
  Good = Good &&
         FilePathLines(Library, Option.FilePathList, Flags.DisplayOnly, Flags.AllowShortcuts, kIndent, &Paths, &Why);
  if (!Good) {
    *Lines = Name + ": bad: " + Why + "\n";
    return false;
  }
  const char* Active = (Option.Attributes & LOAD_OPTION_ACTIVE) != 0 ? "* " : "  ";
  *Lines = Name + Active + VisibleText(Option.Description) + "\n" + Paths +
           OptionalDataLines(Option.OptionalData, kIndent, false);
  return true;
}

// "BootOrder: 0001,0000"; FALSE when it cannot be read, the listing then goes on in
// number order.
bool BootOrderLine(const DIRECTORY_VARIABLES& Variables, VARIABLE_LAYOUT Layout, std::vector<UINT16>* Order,
                   std::string* Line) {
  // Firmware may have no BootOrder yet; that is no fault of the entries.
  if (!Variables.HasBootOrder) {
    *Line = "BootOrder: none\n";
    return true;
  }
  VARIABLE Variable;
  std::string Why;
  if (!ReadVariable(Variables.BootOrder, Layout, &Variable, &Why) || !DecodeBootOrder(Variable.Data, Order, &Why)) {
    *Line = "BootOrder: bad: " + Why + "\n";
    return false;
  }
  std::string Numbers;
  for (UINT16 Number : *Order) Numbers += (Numbers.empty() ? "" : ",") + BootEntryName(Number).substr(4);
  *Line = "BootOrder: " + (Order->empty() ? std::string("empty") : Numbers) + "\n";
  return true;
}

}  // namespace

int RunBootEntries(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  bool Efivarfs = false;
  bool Raw = false;
  LISTING_FLAGS Flags = {false, false, VariableLayoutByName};
  const TOOL_OPTION kFlags[] = {{"--display-only", &Flags.DisplayOnly, nullptr},
                                {"--allow-shortcuts", &Flags.AllowShortcuts, nullptr},
                                {"--efivarfs", &Efivarfs, nullptr},
                                {"--raw", &Raw, nullptr}};
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(Arguments, kFlags, &Positional, &Reason)) return UsageError(Reason);
  if (Positional.size() > 1) return UsageError("boot-entries takes at most one DIR argument");
  if (Efivarfs && Raw) return UsageError("boot-entries takes --efivarfs or --raw, not both");
  if (Efivarfs) Flags.Layout = VariableLayoutEfivarfs;
  if (Raw) Flags.Layout = VariableLayoutRaw;

  std::string Directory = Positional.empty() ? EFIVARFS_DIRECTORY : Positional[0];
  DIRECTORY_VARIABLES Variables;
  if (!ScanDirectory(Directory, &Variables, &Reason)) return InputError(kCommand, Reason);

  std::vector<UINT16> Order;
  std::string Out;
  unsigned Bad = BootOrderLine(Variables, Flags.Layout, &Order, &Out) ? 0 : 1;
  // A number that BootOrder repeats is listed at each place, as firmware would try it.
  std::map<UINT16, bool> Listed;
  for (UINT16 Number : Order) {
    std::string Lines;
    auto Found = Variables.Entries.find(Number);
    if (Found == Variables.Entries.end()) {
      Lines = BootEntryName(Number) + ": missing: in BootOrder, but no such variable\n";
      ++Bad;
    } else if (!EntryLines(Library, Number, Found->second, Flags, &Lines)) {
      ++Bad;
    }
    Out += Lines;
    Listed[Number] = true;
  }
  bool Header = false;
  for (const auto& Entry : Variables.Entries) {
    if (Listed.count(Entry.first) != 0) continue;
    if (!Header) Out += "not in BootOrder:\n";
    Header = true;
    std::string Lines;
    if (!EntryLines(Library, Entry.first, Entry.second, Flags, &Lines)) ++Bad;
    Out += Lines;
  }
  std::fputs(Out.c_str(), stdout);
  if (Bad == 0) return EXIT_OK;
  return InputError(kCommand, std::to_string(Bad) + (Bad == 1 ? " variable is" : " variables are") +
                                  " bad or missing, see the lines marked bad or missing");
}
