#include "host/devpath-tool/ToolOptions.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The commands' flags: "--name=VALUE" too, a lone "--" ends them, a switch may repeat.
//                                  Unknown =VALUE "--"  SwitchOnce MissingFirst LeadingOnly NumbersLast
const OPTION_RULES kCommandRules = {"flag",  true,  true, false,     false,       false,      true};

[[noreturn]] void Disagree(const char* Command, const char* Name, const char* What) {
  std::fprintf(stderr, "devpath %s: %s %s\n", Command, Name, What);
  std::abort();
}

// The binding of each row, in row order.
std::vector<const TOOL_OPTION*> Bind(const char* Command, const std::vector<OPTION>& Rows, const TOOL_OPTION* Options,
                                     unsigned OptionCount) {
  std::vector<const TOOL_OPTION*> Bindings(Rows.size(), nullptr);
  for (unsigned Index = 0; Index < OptionCount; ++Index) {
    const TOOL_OPTION& Option = Options[Index];
    size_t Row = FindOption(Rows, Option.Name);
    if (Row == Rows.size()) Disagree(Command, Option.Name, "is read but not in the command's table");
    if ((Option.Flag != nullptr) != (Rows[Row].Kind == OptionSwitch)) Disagree(Command, Option.Name, "is read as another kind");
    Bindings[Row] = &Option;
  }
  for (size_t Row = 0; Row < Rows.size(); ++Row) {
    if (Bindings[Row] == nullptr) Disagree(Command, Rows[Row].Name, "is in the command's table but not read");
  }
  return Bindings;
}

}  // namespace

bool SplitOptions(const char* Command, const std::vector<OPTION>& Rows, const std::vector<std::string>& Arguments,
                  const TOOL_OPTION* Options, unsigned OptionCount, std::vector<std::string>* Positional,
                  std::string* Reason) {
  std::vector<const TOOL_OPTION*> Bindings = Bind(Command, Rows, Options, OptionCount);
  std::vector<OPTION_VALUE> Values;
  bool Read = ReadOptions(kCommandRules, Rows, Command, Arguments, &Values, Positional, Reason);
  // What was read before a fault is kept, as the command's flags show it.
  for (size_t Row = 0; Row < Rows.size() && Row < Values.size(); ++Row) {
    if (!Values[Row].Given) continue;
    if (Bindings[Row]->Flag != nullptr) *Bindings[Row]->Flag = true;
    if (Bindings[Row]->Value != nullptr) *Bindings[Row]->Value = TOOL_VALUE{Values[Row].Text, true, Values[Row].Number};
  }
  return Read;
}
