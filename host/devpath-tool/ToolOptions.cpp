#include "host/devpath-tool/ToolOptions.h"

#include "support/NumberParse.h"

namespace {

// Longer texts are no number here in any case; the bound keeps the widened copy small.
constexpr size_t kMaxNumberText = 16;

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

bool ParseDecimalWithin(const std::string& Text, UINT32 Least, UINT32 Most, UINT32* Value) {
  if (Text.empty() || Text.size() > kMaxNumberText || Text[0] < '0' || Text[0] > '9') return false;
  std::u16string Wide(Text.begin(), Text.end());
  const CHAR16* End = NULL;
  UINTN Number = 0;
  if (EFI_ERROR(ParseDecimal(Wide.c_str(), &End, &Number)) || *End != 0 || Number < Least || Number > Most) {
    return false;
  }
  *Value = (UINT32)Number;
  return true;
}
