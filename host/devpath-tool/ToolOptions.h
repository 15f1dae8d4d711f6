// Command arguments: on/off flags and valued options ("--name VALUE" or "--name=VALUE"),
// read with the rows of the command's table and put where the command wants them.
#pragma once
#include <string>
#include <vector>

#include "host/options/OptionTable.h"
#include "uefi/UefiBase.h"

struct TOOL_VALUE {
  std::string Text;
  bool Given;
  UINT32 Number = 0;  // a number's value, once read
};

// Where one flag of the command's rows goes: exactly one of Flag (a switch) and Value (a
// text or a number) is set.
struct TOOL_OPTION {
  const char* Name;
  bool* Flag;
  TOOL_VALUE* Value;
};

// Reads Arguments with Rows, the flags of Command, into Options. Arguments equal to a
// flag's name are flags; any other starting with '-' is an unknown flag, but "-" alone
// (standard input); after a lone "--" every argument is positional. FALSE with the reason
// for an unknown flag, a missing value, a value given to an on/off flag, one given twice,
// or a number outside its range (named after the others, and with Command). Each row has
// one binding of its kind in Options and each binding a row, or the tool stops: its
// table and its command disagree.
bool SplitOptions(const char* Command, const std::vector<OPTION>& Rows, const std::vector<std::string>& Arguments,
                  const TOOL_OPTION* Options, unsigned OptionCount, std::vector<std::string>* Positional,
                  std::string* Reason);

template <unsigned Count>
bool SplitOptions(const char* Command, const std::vector<OPTION>& Rows, const std::vector<std::string>& Arguments,
                  const TOOL_OPTION (&Options)[Count], std::vector<std::string>* Positional, std::string* Reason) {
  return SplitOptions(Command, Rows, Arguments, Options, Count, Positional, Reason);
}
