// devpath load-option and make-load-option: one load option from its bytes, and its bytes
// from a description, a path text and optional data.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/bootconfig/BootCommandTable.h"
#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/EntryOptions.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/bootconfig/VariableStore.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolCommand.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"
#include "support/NumberParse.h"

namespace {

const char kShowCommand[] = "load-option";
const char kMakeCommand[] = "make-load-option";

}  // namespace

// Loads one variable and shows it as JSON or as text lines. The two forms part after loading: JSON
// describes the entry through ShowEntry, while the text form first needs a complete decode and
// gathers its lines in one string, so a failure prints no partial text on standard output.
int RunLoadOption(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  SHOW_OPTIONS Options;
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitShowOptions(kShowCommand, Arguments, &Options, &Positional, &Reason)) return UsageError(Reason);
  if (Positional.size() != 1) return UsageError("load-option takes one FILE argument");

  VARIABLE_LAYOUT Layout = Options.Layout;
  // Standard input has no name to tell its layout by.
  if (Positional[0] == "-" && Layout == VariableLayoutByName) Layout = VariableLayoutRaw;
  VARIABLE Variable;
  std::string Name = VariableStem(Positional[0]);
  // A FIFO without a writer would block the read for good; '-' is standard input.
  if (!LoadVariable(Positional[0], IsEfivarfsFile(Positional[0], Layout), RegularFileOnly, &Variable, &Reason)) {
    // --json still prints its one document: the entry object with the reason.
    if (Options.Json) std::printf("%s\n", ShowUnreadable(Name, VariableKindOption, Reason).Json.c_str());
    return InputError(kShowCommand, Reason);
  }
  // The file's name tells the kind of entry (a driver's has no boot category), when it is one.
  const OPTION_FAMILY* Family = VariableRole(Name).Family;
  // A file name that matches no family is shown under the table's first one, so Family is not null
  // below.
  if (Family == NULL) Family = &kOptionFamilies[0];
  if (Options.Json) {
    // ShowEntry gets the raw data instead of a decoded option. The document is printed before its
    // error is looked at, so a reader of the JSON gets it in both cases.
    SHOWN Shown = ShowEntry(Library, Name, *Family, Variable.Data, Variable.DataOffset, Options.Flags);
    std::printf("%s\n", Shown.Json.c_str());
    return Shown.Error.empty() ? EXIT_OK : InputError(kShowCommand, Shown.Error);
  }
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  // Adding DataOffset makes the reported position count from the start of the file, not of the
  // load option.
  if (!DecodeLoadOption(Variable.Data.data(), Variable.Data.size(), &Option, &Error)) {
    return InputError(kShowCommand, LoadOptionErrorText(Error, Variable.DataOffset));
  }
  std::string Paths;
  // Made before any output is put together, since a path that has no text ends the command.
  if (!FilePathLines(Library, Option.FilePathList, Options.Flags.DisplayOnly, Options.Flags.AllowShortcuts, "", &Paths, &Reason)) {
    return InputError(kShowCommand, Reason);
  }
  std::string Out;
  // These attributes belong to the variable and exist only if the file carried them; the next line
  // shows the load option's own.
  if (Variable.HasAttributes) Out += "variable attributes: " + VariableAttributesText(Variable.Attributes) + "\n";
  Out += "attributes: " + LoadOptionAttributesText(Option.Attributes, Family->BootCategory) + "\n";
  Out += "description: " + VisibleText(Option.Description) + "\n";
  Out += Paths;
  Out += OptionalDataLines(Option.OptionalData, "", true, Options.Flags.HexDump);
  std::fputs(Out.c_str(), stdout);
  return EXIT_OK;
}

// Builds a load option from the command line, encodes it, and prints it as hexadecimal or writes
// it to a file. Each step returns at its first failure, so nothing is printed or written unless
// encoding succeeded.
int RunMakeLoadOption(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  ENTRY_FLAGS Flags = {};
  TOOL_VALUE Output = {"", false};
  bool Efivarfs = false;
  // The rows point at this function's locals, and SplitOptions fills those through them; the
  // locals must outlive that call.
  std::vector<TOOL_OPTION> Options = EntryOptionRows(&Flags);
  Options.push_back({"-o", nullptr, &Output});
  Options.push_back({"--efivarfs", &Efivarfs, nullptr});
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(kMakeCommand, CommandOptions(kBootCommands, kMakeCommand), Arguments, Options.data(),
                    (unsigned)Options.size(), &Positional, &Reason)) {
    return UsageError(Reason);
  }
  if (Positional.size() != 1) return UsageError("make-load-option takes one PATH-TEXT argument");

  LOAD_OPTION Option;
  int Status = BuildEntry(Library, kMakeCommand, Flags, Positional[0], &Option);
  // BuildEntry's status is passed on as it is, with no further message from here.
  if (Status != EXIT_OK) return Status;
  std::vector<UINT8> Bytes;
  LOAD_OPTION_ERROR Error;
  if (!EncodeLoadOption(Option, &Bytes, &Error)) return InputError(kMakeCommand, LoadOptionErrorText(Error, 0));
  // Wrapping comes after encoding, because the variable's attributes stand in front of the whole
  // load option and are no part of it.
  if (Efivarfs) Bytes = EfivarfsFile(BOOT_VARIABLE_ATTRIBUTES, Bytes);
  // The Given flag decides, not an empty Text, so leaving out -o is told apart from naming an
  // empty file.
  if (!Output.Given) {
    std::printf("%s\n", HexText(Bytes.data(), Bytes.size()).c_str());
    return EXIT_OK;
  }
  // efivarfs takes a variable's attributes and data in a single write, so output sent in pieces
  // would not work there.
  if (!WriteFileInOneCall(Output.Text, Bytes, SystemStoreCalls(), &Reason)) return InputError(kMakeCommand, Reason);
  return EXIT_OK;
}
