#include "host/devpath-tool/ToolOptions.h"

namespace {

const TOOL_OPTION* FindOption(const std::string& Name, const TOOL_OPTION* Options, unsigned OptionCount) {
  for (unsigned Index = 0; Index < OptionCount; ++Index) {
    if (Name == Options[Index].Name) return &Options[Index];
  }
  return nullptr;
}

}  // namespace

bool SplitOptions(const std::vector<std::string>& Arguments, const TOOL_OPTION* Options, unsigned OptionCount,
                  std::vector<std::string>* Positional, std::string* Reason) {
  bool OptionsEnded = false;
  for (size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    if (OptionsEnded) {
      Positional->push_back(Argument);
      continue;
    }
    if (Argument == "--") {
      OptionsEnded = true;
      continue;
    }
    size_t Equals = Argument.compare(0, 2, "--") == 0 ? Argument.find('=') : std::string::npos;
    std::string Name = Argument.substr(0, Equals);
    const TOOL_OPTION* Option = FindOption(Name, Options, OptionCount);
    if (Option == nullptr) {
      // '-' alone names standard input; anything else after a '-' is meant as a flag.
      if (Argument.size() > 1 && Argument[0] == '-') {
        *Reason = "unknown flag " + Name;
        return false;
      }
      Positional->push_back(Argument);
      continue;
    }
    if (Option->Flag != nullptr) {
      if (Equals != std::string::npos) {
        *Reason = Name + " takes no value";
        return false;
      }
      *Option->Flag = true;
      continue;
    }
    if (Option->Value->Given) {
      *Reason = Name + " given twice";
      return false;
    }
    if (Equals != std::string::npos) {
      Option->Value->Text = Argument.substr(Equals + 1);
    } else if (Index + 1 < Arguments.size()) {
      Option->Value->Text = Arguments[++Index];
    } else {
      *Reason = Name + " needs a value";
      return false;
    }
    Option->Value->Given = true;
  }
  return true;
}
