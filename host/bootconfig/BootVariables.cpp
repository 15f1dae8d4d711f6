/*
 * Turns the raw bytes of boot configuration variables into SHOWN values: text for the listing, a
 * JSON value, and the reason when the data is bad. ShowVariable picks the function by the
 * variable's role. Each of those decodes first and then formats, so one failure reason feeds all
 * three forms. Entries and consoles go through PathTexts for their flat lines and JSON, and
 * through PathTrees as well when a tree is asked for. Results travel only through return values
 * and out parameters. SplitShowOptions fills the flags that steer all this.
 */
#include "host/bootconfig/BootVariables.h"

#include "host/bootconfig/BootCommandTable.h"
#include "host/bootconfig/Json.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/bootconfig/PathTrees.h"
#include "host/bootconfig/TextTree.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"
#include "support/NumberParse.h"

namespace {

const char kIndent[] = "  ";
// The boot manager waits for a key instead of counting down.
const UINT16 kTimeoutForever = 0xFFFF;

// The values must already be JSON, since nothing is quoted or escaped here. No values give "[]".
std::string JsonArray(const std::vector<std::string>& Values) {
  std::string Out = "[";
  for (size_t Index = 0; Index < Values.size(); ++Index) Out += (Index == 0 ? "" : ", ") + Values[Index];
  return Out + "]";
}

// An empty reason means no error, and becomes null rather than an empty string.
std::string JsonError(const std::string& Error) { return Error.empty() ? "null" : JsonUtf8String(Error); }

// The reason may carry a file's path, which may hold anything.
std::string BadLine(const std::string& Name, const std::string& Why) {
  return Name + ": bad: " + VisibleUtf8(Why) + "\n";
}

// Text gets the reason through VisibleUtf8, while Error keeps it unchanged, so whoever prints
// Error has to escape it.
SHOWN Bad(const std::string& Name, const std::string& Why) { return SHOWN{BadLine(Name, Why), "null", Why}; }

// The entry object of the JSON listing; Stage tells which fields are known.
std::string EntryJson(const std::string& Name, LOAD_OPTION_STAGE Stage, const LOAD_OPTION& Option,
                      const std::vector<PATH_TEXT>& Paths, const std::string& Error) {
  // The stages are compared by rank: reaching a later one implies that the earlier fields were
  // read too. A field beyond the stage reached prints as null, never as the default left in
  // Option.
  bool Attributes = Stage >= LoadOptionReadAttributes;
  bool Fields = Stage >= LoadOptionReadFields;
  std::vector<std::string> PathValues;
  for (const PATH_TEXT& Path : Paths) PathValues.push_back(JsonString(Path.Text));
  std::string Text;
  // Optional data that OptionalDataString does not accept as text gives null here, while its bytes
  // still show in "optional_data".
  bool HasText = Fields && OptionalDataString(Option.OptionalData, &Text);
  auto Flag = [&](UINT32 Bit) { return Attributes ? JsonBool((Option.Attributes & Bit) != 0) : "null"; };
  // The category bits are shifted down to a small number: attributes 0x0101 print as 257, with
  // active true and category 1. "paths" stays an array even when nothing was read, unlike the
  // fields that turn to null.
  return "{\"variable\": " + JsonUtf8String(Name) +
         ", \"attributes\": " + (Attributes ? std::to_string(Option.Attributes) : "null") +
         ", \"active\": " + Flag(LOAD_OPTION_ACTIVE) + ", \"hidden\": " + Flag(LOAD_OPTION_HIDDEN) +
         ", \"force_reconnect\": " + Flag(LOAD_OPTION_FORCE_RECONNECT) +
         ", \"category\": " + (Attributes ? std::to_string((Option.Attributes & LOAD_OPTION_CATEGORY) >> 8) : "null") +
         ", \"description\": " + (Stage >= LoadOptionReadDescription ? JsonString(Option.Description) : "null") +
         ", \"paths\": " + JsonArray(PathValues) +
         ", \"optional_data\": " +
         (Fields ? "\"" + HexText(Option.OptionalData.data(), Option.OptionalData.size()) + "\"" : "null") +
         ", \"optional_data_text\": " + (HasText ? JsonUtf8String(Text) : "null") + ", \"error\": " +
         JsonError(Error) + "}";
}

// Paths are printed even when Error is set, so those gathered before a fault are not lost.
std::string ConsoleJson(const std::string& Name, const std::vector<PATH_TEXT>& Paths, const std::string& Error) {
  std::vector<std::string> PathValues;
  for (const PATH_TEXT& Path : Paths) PathValues.push_back(JsonString(Path.Text));
  return "{\"variable\": " + JsonUtf8String(Name) + ", \"paths\": " + JsonArray(PathValues) +
         ", \"error\": " + JsonError(Error) + "}";
}

// An entry as --tree shows it: its line, then "bad: ..." when it is, its paths node by node
// (the whole ones before a fault) and its optional data. The paths' texts were made, so only
// memory can fail their nodes: that sets *Why when nothing else has.
TEXT_TREE EntryTree(const LIBRARY_BACKEND* Library, const std::string& Line, LOAD_OPTION_STAGE Stage,
                    const LOAD_OPTION& Option, const SHOW_FLAGS& Flags, std::string* Why) {
  TEXT_TREE Tree{Line, {}};
  std::vector<TEXT_TREE> Paths;
  std::string PathWhy;
  // PathTrees stands before the test of *Why on purpose: an entry that is already bad still gets
  // its path nodes, and only the reason found first is kept.
  if (Stage == LoadOptionReadFields &&
      !PathTrees(Library, Option.FilePathList, Flags.DisplayOnly, Flags.AllowShortcuts, &Paths, &PathWhy) &&
      Why->empty()) {
    *Why = PathWhy;
  }
  // This waits until PathTrees has run, as that call may be what sets *Why.
  if (!Why->empty()) Tree.Children.push_back(TEXT_TREE{"bad: " + VisibleUtf8(*Why), {}});
  Tree.Children.insert(Tree.Children.end(), Paths.begin(), Paths.end());
  // Before the last stage the optional data was not reached, so there is none to show.
  if (Stage != LoadOptionReadFields) return Tree;
  std::vector<TEXT_TREE> Data = OutlineTrees(OptionalDataLines(Option.OptionalData, "", false, Flags.HexDump));
  Tree.Children.insert(Tree.Children.end(), Data.begin(), Data.end());
  return Tree;
}

// A console variable as --tree shows it: its line, then the instances of its device path, or
// the nodes of its one instance (each path, for a list of several). *Why as for EntryTree.
TEXT_TREE ConsoleTree(const LIBRARY_BACKEND* Library, const std::string& Name, const std::vector<UINT8>& Data,
                      const SHOW_FLAGS& Flags, std::string* Why) {
  TEXT_TREE Tree{"", {}};
  std::string PathWhy;
  // Empty data has no path to break up; ShowConsole has already put its reason in *Why.
  if (!Data.empty() &&
      !PathTrees(Library, Data, Flags.DisplayOnly, Flags.AllowShortcuts, &Tree.Children, &PathWhy) &&
      Why->empty()) {
    *Why = PathWhy;
  }
  // With a single path its own level is dropped, and its children hang directly under the
  // variable's name. The temporary copy is needed because the source lies inside the vector being
  // assigned, which would destroy it while it is read.
  if (Tree.Children.size() == 1) Tree.Children = std::vector<TEXT_TREE>(Tree.Children[0].Children);
  // Both forms end in a newline, which the next line cuts off because a tree's Line is held
  // without one: "ConOut:\n" becomes "ConOut:".
  std::string Line = Why->empty() ? Name + ":\n" : BadLine(Name, *Why);
  Tree.Line = Line.substr(0, Line.size() - 1);
  return Tree;
}

}  // namespace

// Options and consoles replace the null of Bad with their usual object, its unknown fields null or
// empty, so a consumer finds the same keys for good and unreadable ones. Other kinds keep null.
SHOWN ShowUnreadable(const std::string& Name, VARIABLE_KIND Kind, const std::string& Why) {
  SHOWN Shown = Bad(Name, Why);
  if (Kind == VariableKindOption) Shown.Json = EntryJson(Name, LoadOptionReadNothing, LOAD_OPTION{0, u"", {}, {}}, {}, Why);
  if (Kind == VariableKindConsole) Shown.Json = ConsoleJson(Name, {}, Why);
  return Shown;
}

// The family must have an order: a NULL OrderName cannot be appended to a string. For number 3 of
// the Boot family the text is "Boot0003: missing: in BootOrder, but no such variable".
SHOWN ShowMissingEntry(const std::string& Name, const OPTION_FAMILY& Family) {
  std::string Why = std::string("in ") + Family.OrderName + ", but no such variable";
  return SHOWN{Name + ": missing: " + Why + "\n", EntryJson(Name, LoadOptionReadNothing, LOAD_OPTION{0, u"", {}, {}}, {}, Why),
               Why};
}

// The JSON value is a string, to keep the hexadecimal digits and leading zeros of the variable
// names: 10 gives "000A".
SHOWN ShowNumber(const std::string& Name, const std::vector<UINT8>& Data) {
  UINT16 Value = 0;
  std::string Why;
  if (!DecodeUint16(Name, Data, &Value, &Why)) return Bad(Name, Why);
  return SHOWN{Name + ": " + EntryNumberText(Value) + "\n", JsonUtf8String(EntryNumberText(Value)), ""};
}

// The JSON value is the plain number, without the note on waiting: 0xFFFF gives 65535 there and
// "Timeout: 65535 seconds (waits for a key)" as text.
SHOWN ShowTimeout(const std::vector<UINT8>& Data) {
  UINT16 Seconds = 0;
  std::string Why;
  if (!DecodeUint16("Timeout", Data, &Seconds, &Why)) return Bad("Timeout", Why);
  std::string Text = "Timeout: " + std::to_string(Seconds) + (Seconds == 1 ? " second" : " seconds");
  if (Seconds == kTimeoutForever) Text += " (waits for a key)";
  return SHOWN{Text + "\n", std::to_string(Seconds), ""};
}

// Numbers 1 and 0 give the text "0001,0000" and the JSON ["0001", "0000"]. An order without
// numbers is good, not bad: it shows as "empty" and [].
SHOWN ShowOrder(const std::string& Name, const std::vector<UINT8>& Data, std::vector<UINT16>* Order) {
  std::string Why;
  if (!DecodeEntryNumbers(Name, Data, Order, &Why)) return Bad(Name, Why);
  std::string Numbers;
  std::vector<std::string> Values;
  for (UINT16 Number : *Order) {
    Numbers += (Numbers.empty() ? "" : ",") + EntryNumberText(Number);
    Values.push_back(JsonUtf8String(EntryNumberText(Number)));
  }
  return SHOWN{Name + ": " + (Order->empty() ? std::string("empty") : Numbers) + "\n", JsonArray(Values), ""};
}

// Decodes as far as the data allows and shows what was read beside the fault. DataOffset serves
// only the wording of a decoding fault.
SHOWN ShowEntry(const LIBRARY_BACKEND* Library, const std::string& Name, const OPTION_FAMILY& Family,
                const std::vector<UINT8>& Data, size_t DataOffset, const SHOW_FLAGS& Flags) {
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  LOAD_OPTION_STAGE Stage = DecodeLoadOptionFields(Data.data(), Data.size(), &Option, &Error);
  std::string Why = Error.Fault == LoadOptionNoFault ? "" : LoadOptionErrorText(Error, DataOffset);
  std::vector<PATH_TEXT> Paths;
  std::string PathWhy;
  // The paths are made even when decoding left a reason, and that earlier reason wins over one
  // from the paths.
  if (Stage == LoadOptionReadFields &&
      !PathTexts(Library, Option.FilePathList, Flags.DisplayOnly, Flags.AllowShortcuts, &Paths, &PathWhy) &&
      Why.empty()) {
    Why = PathWhy;
  }
  SHOWN Shown{"", EntryJson(Name, Stage, Option, Paths, Why), Why};
  // Without attributes there is no active mark to print, so the entry shrinks to its bad line, in
  // tree form too.
  if (Stage == LoadOptionReadNothing) {
    Shown.Text = BadLine(Name, Why);
    return Shown;
  }
  bool Active = (Option.Attributes & LOAD_OPTION_ACTIVE) != 0;
  std::string Marks = LoadOptionMarks(Option.Attributes, Family.BootCategory);
  // An inactive entry gets a space in place of the star, which keeps the descriptions aligned.
  std::string Line = Name + (Active ? "*" : " ");
  if (Stage >= LoadOptionReadDescription) Line += " " + VisibleText(Option.Description);
  if (!Marks.empty()) Line += "  [" + Marks + "]";
  if (Flags.Tree) {
    // EntryTree may still set Error, but Json was built above and would not carry that reason.
    // SplitShowOptions refuses --tree with --json, so the two are not asked for together.
    Shown.Text = TreeText(EntryTree(Library, Line, Stage, Option, Flags, &Shown.Error));
    return Shown;
  }
  Shown.Text = Line + "\n";
  if (!Why.empty()) Shown.Text += std::string(kIndent) + "bad: " + VisibleUtf8(Why) + "\n";
  for (const PATH_TEXT& Path : Paths) {
    Shown.Text += std::string(kIndent) + "path[" + std::to_string(Path.Path) + "]: " + VisibleText(Path.Text) + "\n";
  }
  if (Stage == LoadOptionReadFields) Shown.Text += OptionalDataLines(Option.OptionalData, kIndent, false, Flags.HexDump);
  return Shown;
}

// Empty data is an error here, unlike in an order, because a console variable has to hold a device
// path.
SHOWN ShowConsole(const LIBRARY_BACKEND* Library, const std::string& Name, const std::vector<UINT8>& Data,
                  const SHOW_FLAGS& Flags) {
  std::vector<PATH_TEXT> Paths;
  std::string Why;
  if (Data.empty()) {
    Why = Name + " is empty, it is a device path";
  } else {
    // The result is not tested, since Why, empty until this call, tells success from failure
    // below.
    PathTexts(Library, Data, Flags.DisplayOnly, Flags.AllowShortcuts, &Paths, &Why);
  }
  SHOWN Shown{Why.empty() ? Name + ":\n" : BadLine(Name, Why), ConsoleJson(Name, Paths, Why), Why};
  if (Flags.Tree) {
    // Error already holds any reason found above, so ConsoleTree keeps it and puts it on the first
    // line.
    Shown.Text = TreeText(ConsoleTree(Library, Name, Data, Flags, &Shown.Error));
    return Shown;
  }
  for (const PATH_TEXT& Path : Paths) Shown.Text += kIndent + VisibleText(Path.Text) + "\n";
  return Shown;
}

SHOWN ShowBadName(const std::string& Name, const OPTION_FAMILY& Family) {
  return Bad(VisibleUtf8(Name), BadOptionNameReason(Family));
}

// Order is written only for an order variable and left alone otherwise. Options and bad names
// dereference Role.Family, which VariableRole sets for both.
SHOWN ShowVariable(const LIBRARY_BACKEND* Library, const std::string& Stem, const VARIABLE_ROLE& Role,
                   const VARIABLE& Variable, const SHOW_FLAGS& Flags, std::vector<UINT16>* Order) {
  switch (Role.Kind) {
    case VariableKindNumber:
      return ShowNumber(Stem, Variable.Data);
    case VariableKindTimeout:
      return ShowTimeout(Variable.Data);
    case VariableKindOrder:
      return ShowOrder(Stem, Variable.Data, Order);
    case VariableKindOption:
      return ShowEntry(Library, Stem, *Role.Family, Variable.Data, Variable.DataOffset, Flags);
    case VariableKindConsole:
      return ShowConsole(Library, Stem, Variable.Data, Flags);
    case VariableKindBadName:
      return ShowBadName(Stem, *Role.Family);
    case VariableKindNone:
      break;
  }
  // Reached by VariableKindNone, which leaves the switch without returning.
  return Bad(VisibleUtf8(Stem), "not a variable of the boot configuration");
}

bool SplitShowOptions(const std::string& Command, const std::vector<std::string>& Arguments, SHOW_OPTIONS* Options,
                      std::vector<std::string>* Positional, std::string* Reason, TOOL_VALUE* Efivars) {
  *Options = SHOW_OPTIONS{{false, false, false, false}, false, VariableLayoutByName};
  // Each layout flag has its own bool, so that giving both can be noticed; a Layout written
  // directly would keep just one.
  bool Efivarfs = false;
  bool Raw = false;
  std::vector<TOOL_OPTION> Flags = {{"--display-only", &Options->Flags.DisplayOnly, nullptr},
                                    {"--allow-shortcuts", &Options->Flags.AllowShortcuts, nullptr},
                                    {"--hexdump", &Options->Flags.HexDump, nullptr},
                                    {"--json", &Options->Json, nullptr},
                                    {"--efivarfs", &Efivarfs, nullptr},
                                    {"--raw", &Raw, nullptr}};
  // Efivars doubles as the switch for --tree: a caller that passes none offers neither option.
  if (Efivars != NULL) {
    Flags.push_back({"--efivars", nullptr, Efivars});
    Flags.push_back({"--tree", &Options->Flags.Tree, nullptr});
  }
  // The parsed flags arrive through the pointers in the table, so the checks for conflicts can
  // only follow this call.
  if (!SplitOptions(Command.c_str(), CommandOptions(kBootCommands, Command.c_str()), Arguments, Flags.data(),
                    (unsigned)Flags.size(), Positional, Reason)) {
    return false;
  }
  if (Efivarfs && Raw) {
    *Reason = Command + " takes --efivarfs or --raw, not both";
    return false;
  }
  // The JSON document has its own shape, which a tree would not change.
  if (Options->Flags.Tree && Options->Json) {
    *Reason = Command + " takes --tree or --json, not both";
    return false;
  }
  // With neither flag the layout stays VariableLayoutByName, set at the top.
  if (Efivarfs) Options->Layout = VariableLayoutEfivarfs;
  if (Raw) Options->Layout = VariableLayoutRaw;
  return true;
}
