#include "host/devpath-tool/ToolOptions.h"

#include "host/options/OptionTable.h"

namespace {

// The commands' flags: "--name=VALUE" too, a lone "--" ends them, a switch may repeat.
const OPTION_RULES kCommandRules = {"flag", true, true, false, false, false};

}  // namespace

bool SplitOptions(const std::vector<std::string>& Arguments, const TOOL_OPTION* Options, unsigned OptionCount,
                  std::vector<std::string>* Positional, std::string* Reason) {
  std::vector<OPTION> Rows;
  for (unsigned Index = 0; Index < OptionCount; ++Index) {
    Rows.push_back(OPTION{Options[Index].Name, Options[Index].Flag != nullptr ? OptionSwitch : OptionText, NULL, 0, 0,
                          NULL, false, NULL});
  }
  std::vector<OPTION_VALUE> Values;
  bool Read = ReadOptions(kCommandRules, Rows, Arguments, &Values, Positional, Reason);
  // What was read before a fault is kept, as the command's flags show it.
  for (unsigned Index = 0; Index < OptionCount && Index < Values.size(); ++Index) {
    if (!Values[Index].Given) continue;
    if (Options[Index].Flag != nullptr) *Options[Index].Flag = true;
    if (Options[Index].Value != nullptr) *Options[Index].Value = TOOL_VALUE{Values[Index].Text, true};
  }
  return Read;
}
