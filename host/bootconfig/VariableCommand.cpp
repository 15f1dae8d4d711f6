// devpath variable: one variable of the boot configuration, decoded by its name.
#include <cstdio>
#include <string>
#include <vector>

#include "host/bootconfig/BootCommandTable.h"
#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/Json.h"
#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolCommand.h"

namespace {

const char kCommand[] = "variable";

// One line on stderr; with --json, first the document that carries the same reason, so a
// reader of the JSON always gets one.
int Refuse(bool Json, const std::string& Stem, const std::string& Why) {
  if (Json) {
    std::printf("{\"variable\": %s, \"variable_attributes\": null, \"value\": null, \"error\": %s}\n",
                JsonUtf8String(Stem).c_str(), JsonUtf8String(Why).c_str());
  }
  return InputError(kCommand, Why);
}

}  // namespace

int RunVariable(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  SHOW_OPTIONS Options;
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitShowOptions(kCommand, Arguments, &Options, &Positional, &Reason)) return UsageError(Reason);
  if (Positional.size() != 1) return UsageError("variable takes one FILE argument");

  const std::string& Path = Positional[0];
  std::string Stem = VariableStem(Path);
  VARIABLE_ROLE Role = VariableRole(Stem);
  if (Role.Kind == VariableKindNone) {
    return Refuse(Options.Json, Stem,
                  VisibleUtf8(Stem) +
                      " is not a variable of the boot configuration (BootOrder, Boot####, "
                      "BootCurrent, Timeout, ConOut, ...); the file's name says which it is");
  }
  VARIABLE Variable;
  // A FIFO without a writer would block the read for good; '-' is standard input.
  if (!LoadVariable(Path, IsEfivarfsFile(Path, Options.Layout), RegularFileOnly, &Variable, &Reason)) {
    return Refuse(Options.Json, Stem, Reason);
  }
  std::vector<UINT16> Order;
  SHOWN Shown = ShowVariable(Library, Stem, Role, Variable, Options.Flags, &Order);
  if (Options.Json) {
    std::string Attributes = Variable.HasAttributes ? std::to_string(Variable.Attributes) : "null";
    std::printf("{\"variable\": %s, \"variable_attributes\": %s, \"value\": %s, \"error\": %s}\n",
                JsonUtf8String(Stem).c_str(), Attributes.c_str(), Shown.Json.c_str(),
                Shown.Error.empty() ? "null" : JsonUtf8String(Shown.Error).c_str());
  } else {
    if (Variable.HasAttributes) std::printf("variable attributes: %s\n", VariableAttributesText(Variable.Attributes).c_str());
    std::fputs(Shown.Text.c_str(), stdout);
  }
  if (!Shown.Error.empty()) return InputError(kCommand, Shown.Error);
  return EXIT_OK;
}
