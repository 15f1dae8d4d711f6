// devpath boot-entries: a machine's boot configuration from its variable directory, in the
// order the boot manager uses it, each variable printed as soon as it is read.
#include <cstdio>
#include <string>
#include <vector>

#include "host/bootconfig/BootCommandTable.h"
#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/Json.h"
#include "host/bootconfig/TextTree.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/ToolCommand.h"
#include "host/files/FileRead.h"

namespace {

const char kCommand[] = "boot-entries";

struct LISTING {
  const LIBRARY_BACKEND* Library;
  SHOW_FLAGS Flags;
  VARIABLE_LAYOUT Layout;
  bool Json;
  CONFIGURATION_FILES Found;
  unsigned Bad;
  bool Keyed;  // a JSON key has been written
  std::vector<std::string> Errors;  // the JSON "errors" objects
  std::string Unreadable;  // why the directory could not be read; "" when it was
};

// Writes what is ready; FALSE once standard output has failed, so the listing stops.
bool Emit(const std::string& Text) {
  std::fputs(Text.c_str(), stdout);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

bool EmitKey(LISTING* Listing, const char* Key, const std::string& Value) {
  std::string Text = (Listing->Keyed ? ",\n  \"" : "{\n  \"") + std::string(Key) + "\": " + Value;
  Listing->Keyed = true;
  return Emit(Text);
}

void CountBad(LISTING* Listing, const std::string& Name, const SHOWN& Shown, bool Entry) {
  if (Shown.Error.empty()) return;
  ++Listing->Bad;
  // Entries carry their error; every other variable's goes to the "errors" array.
  if (!Entry) {
    Listing->Errors.push_back("{\"variable\": " + JsonUtf8String(Name) + ", \"error\": " +
                              JsonUtf8String(Shown.Error) + "}");
  }
}

// The variable named Stem, read and shown; nothing when it is absent (Present FALSE).
SHOWN ReadAndShow(const LISTING& Listing, const std::string& Stem, std::vector<UINT16>* Order, bool* Present) {
  auto Found = Listing.Found.Files.find(Stem);
  *Present = Found != Listing.Found.Files.end();
  VARIABLE_ROLE Role = VariableRole(Stem);
  if (!*Present) return SHOWN{"", "null", ""};
  const std::string& Path = Found->second.Path;
  VARIABLE Variable;
  std::string Why;
  // Only regular files: a FIFO or a device among the variables must not stop the listing,
  // and a link, which efivarfs never holds, must not lead it elsewhere.
  if (!LoadVariable(Path, IsEfivarfsFile(Path, Listing.Layout), RegularFileNoLink, &Variable, &Why)) {
    return ShowUnreadable(Stem, Role.Kind, Why);
  }
  return ShowVariable(Listing.Library, Stem, Role, Variable, Listing.Flags, Order);
}

// A single variable: its line in the text, its key in the JSON (null when absent).
bool ListSingle(LISTING* Listing, const std::string& Stem, const char* Key, std::vector<UINT16>* Order) {
  bool Present = false;
  SHOWN Shown = ReadAndShow(*Listing, Stem, Order, &Present);
  CountBad(Listing, Stem, Shown, false);
  if (Listing->Json) return EmitKey(Listing, Key, Shown.Json);
  return Emit(Shown.Text);
}

// One family: its order, the entries it names in that order (a repeated number at each
// place, as the boot manager would try it), then the others by number, then bad names.
bool ListFamily(LISTING* Listing, const OPTION_FAMILY& Family) {
  std::vector<UINT16> Order;
  if (Family.OrderName != NULL && !ListSingle(Listing, Family.OrderName, Family.OrderKey, &Order)) return false;
  if (Listing->Json && !EmitKey(Listing, Family.EntriesKey, "[")) return false;
  bool First = true;
  // As a tree, an entry hangs below the line that leads its group (the order, or "not in
  // BootOrder:"); Last for the group's last.
  auto EmitEntry = [&](const std::string& Name, const SHOWN& Shown, bool Grouped, bool Last) {
    CountBad(Listing, Name, Shown, true);
    if (!Listing->Json) return Emit(Listing->Flags.Tree && Grouped ? GraftTree(Shown.Text, Last) : Shown.Text);
    bool Written = Emit((First ? "\n    " : ",\n    ") + Shown.Json);
    First = false;
    return Written;
  };
  std::vector<LISTED_ENTRY> Entries = FamilyEntries(Listing->Found, Family, Order);
  // The entries the order names, then the others by number.
  for (size_t Index = 0; Index < Order.size(); ++Index) {
    bool Present = false;
    SHOWN Shown = ReadAndShow(*Listing, Entries[Index].Name, NULL, &Present);
    if (!Present) Shown = ShowMissingEntry(Entries[Index].Name, Family);
    if (!EmitEntry(Entries[Index].Name, Shown, true, Index + 1 == Order.size())) return false;
  }
  bool Grouped = Family.OrderName != NULL;
  if (Grouped && Entries.size() > Order.size() && !Listing->Json &&
      !Emit(std::string("not in ") + Family.OrderName + ":\n")) {
    return false;
  }
  for (size_t Index = Order.size(); Index < Entries.size(); ++Index) {
    bool Present = false;
    SHOWN Shown = ReadAndShow(*Listing, Entries[Index].Name, NULL, &Present);
    if (!EmitEntry(Entries[Index].Name, Shown, Grouped, Index + 1 == Entries.size())) return false;
  }
  if (Listing->Json && !Emit(First ? "]" : "\n  ]")) return false;
  for (const std::string& Name : Listing->Found.BadNames) {
    if (VariableRole(Name).Family != &Family) continue;
    SHOWN Shown = ShowBadName(Name, Family);
    CountBad(Listing, Name, Shown, false);
    if (!Listing->Json && !Emit(Shown.Text)) return false;
  }
  return true;
}

bool ListConsoles(LISTING* Listing) {
  if (Listing->Json && !EmitKey(Listing, "consoles", "[")) return false;
  bool First = true;
  for (unsigned Index = 0; Index < kConsoleVariableCount; ++Index) {
    bool Present = false;
    SHOWN Shown = ReadAndShow(*Listing, kConsoleVariables[Index], NULL, &Present);
    if (!Present) continue;
    CountBad(Listing, kConsoleVariables[Index], Shown, true);
    bool Written = Listing->Json ? Emit((First ? "\n    " : ",\n    ") + Shown.Json) : Emit(Shown.Text);
    if (!Written) return false;
    First = false;
  }
  return !Listing->Json || Emit(First ? "]" : "\n  ]");
}

bool List(LISTING* Listing) {
  if (!ListSingle(Listing, "BootCurrent", "boot_current", NULL) || !ListSingle(Listing, "BootNext", "boot_next", NULL) ||
      !ListSingle(Listing, "Timeout", "timeout", NULL)) {
    return false;
  }
  for (unsigned Index = 0; Index < kOptionFamilyCount; ++Index) {
    if (!ListFamily(Listing, kOptionFamilies[Index])) return false;
  }
  if (!ListConsoles(Listing)) return false;
  if (!Listing->Json) return true;
  std::string Errors = "[";
  for (size_t Index = 0; Index < Listing->Errors.size(); ++Index) {
    Errors += (Index == 0 ? "\n    " : ",\n    ") + Listing->Errors[Index];
  }
  Errors += Listing->Errors.empty() ? "]" : "\n  ]";
  std::string Error = Listing->Unreadable.empty() ? "null" : JsonUtf8String(Listing->Unreadable);
  return EmitKey(Listing, "errors", Errors) && EmitKey(Listing, "error", Error) && Emit("\n}\n");
}

}  // namespace

int RunBootEntries(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  SHOW_OPTIONS Options;
  std::vector<std::string> Positional;
  std::string Reason;
  // --efivars DIR, as the commands that change the configuration take it, or DIR.
  TOOL_VALUE Efivars = {"", false};
  if (!SplitShowOptions(kCommand, Arguments, &Options, &Positional, &Reason, &Efivars)) return UsageError(Reason);
  if (Positional.size() > 1) return UsageError("boot-entries takes at most one DIR argument");
  if (Efivars.Given && !Positional.empty()) return UsageError("boot-entries takes --efivars DIR or DIR, not both");
  LISTING Listing = {Library, Options.Flags, Options.Layout, Options.Json, {}, 0, false, {}, ""};

  std::string Directory = Efivars.Given ? Efivars.Text : Positional.empty() ? EFIVARFS_DIRECTORY : Positional[0];
  if (!ScanConfigurationFiles(Directory, &Listing.Found, &Reason)) {
    // --json still prints its one document: every key empty, the reason in "error".
    Listing.Found = CONFIGURATION_FILES();
    Listing.Unreadable = Reason;
    if (Listing.Json) List(&Listing);
    return InputError(kCommand, Reason);
  }
  // A write failure stops the listing; the tool reports it on the way out, or ends quietly
  // when the reader has left, with the status of what was listed until then.
  List(&Listing);
  if (Listing.Bad == 0) return EXIT_OK;
  return InputError(kCommand, std::to_string(Listing.Bad) + (Listing.Bad == 1 ? " variable is" : " variables are") +
                                  " bad or missing, see the lines marked bad or missing");
}
