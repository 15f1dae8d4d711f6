// Command arguments: on/off flags and valued options ("--name VALUE" or "--name=VALUE").
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

struct TOOL_VALUE {
  std::string Text;
  bool Given;
};

// Exactly one of Flag and Value is set. A valued option takes the next argument, or the
// text after '=' in "--name=VALUE".
struct TOOL_OPTION {
  const char* Name;
  bool* Flag;
  TOOL_VALUE* Value;
};

// Arguments equal to an option's name are options; any other starting with '-' is an
// unknown flag, but "-" alone (standard input); after a lone "--" every argument is
// positional. FALSE with the reason for
// an unknown flag, a missing value, a value given to an on/off flag, or one given twice.
bool SplitOptions(const std::vector<std::string>& Arguments, const TOOL_OPTION* Options, unsigned OptionCount,
                  std::vector<std::string>* Positional, std::string* Reason);

template <unsigned Count>
bool SplitOptions(const std::vector<std::string>& Arguments, const TOOL_OPTION (&Options)[Count],
                  std::vector<std::string>* Positional, std::string* Reason) {
  return SplitOptions(Arguments, Options, Count, Positional, Reason);
}
