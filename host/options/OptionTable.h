// The options of a tool's command line as rows of one table: each row names the option,
// what it takes (nothing, a text, a number within a range) and its lines of the help.
// devpath and efirun read their arguments through these rows, each by the rules its users
// know, and print their help from them.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

enum OPTION_KIND {
  OptionSwitch,  // on when given; takes no value
  OptionText,    // takes the next argument (or the text after '=') as it stands
  OptionNumber,  // takes a decimal number from Least to Most
};

struct OPTION {
  const char* Name;   // "--timeout", "-o"
  OPTION_KIND Kind;
  // Its lines of the help as printed; "" when the lines of the row before name it too,
  // NULL when the help names it elsewhere (a synopsis line, another command's lines).
  const char* Help;
  UINT32 Least = 0;            // OptionNumber: the numbers taken
  UINT32 Most = 0;
  const char* Needs = NULL;    // what the error for a missing value calls it; NULL: "a value"
  bool NeedsText = false;      // an empty value counts as missing
  // OptionNumber: the error for a value outside the range, "{value}", "{least}", "{most}"
  // and "{command}" (the reader's Command) filled in.
  const char* BadNumber = NULL;
};

// How a tool reads its arguments. Each tool keeps the conventions its users have met so
// far; a new tool takes devpath's (kCommandRules).
struct OPTION_RULES {
  const char* Unknown;    // the word for an argument starting with '-' that is no option
  bool ValueAfterEquals;  // "--name=VALUE" as well as "--name VALUE"
  bool DashDashEnds;      // after a lone "--" every argument is positional
  bool SwitchOnce;        // a switch given twice is an error
  bool MissingFirst;      // a missing value is named before an option given twice
  bool LeadingOnly;       // the options lead: the first other argument ends the reading
  // Numbers are checked once every argument is read, so that an unknown option is named
  // before a bad value.
  bool NumbersLast;
};

// What the reading found for one row.
struct OPTION_VALUE {
  bool Given;
  std::string Text;
  UINT32 Number;  // OptionNumber, once given
};

// A reading under way: the arguments and the next one to read.
struct OPTION_READER {
  const std::vector<std::string>* Arguments;
  size_t Next;
  bool OptionsEnded;  // a lone "--" was read
  const char* Command;  // what the arguments are of, for the errors that name it
};

enum OPTION_STEP {
  StepOption,      // *Row names the row read; its value is in (*Values)[*Row]
  StepPositional,  // Arguments[Next - 1] is no option; the caller may read on from Next
  StepEnd,         // every argument is read, or (LeadingOnly) Next is the first other one
};

// Reads the next argument of Reader (with a valued option's value). Values holds a value
// per row. FALSE with the one-line reason for an unknown option, a missing value, a value
// given to a switch, an option given twice or a number out of its range.
bool ReadOptionStep(const OPTION_RULES& Rules, const std::vector<OPTION>& Rows, OPTION_READER* Reader,
                    std::vector<OPTION_VALUE>* Values, OPTION_STEP* Step, size_t* Row, std::string* Reason);

// Every argument: the positional ones in order, the options' values by row. Command names
// the arguments' command in the errors that name it.
bool ReadOptions(const OPTION_RULES& Rules, const std::vector<OPTION>& Rows, const char* Command,
                 const std::vector<std::string>& Arguments, std::vector<OPTION_VALUE>* Values,
                 std::vector<std::string>* Positional, std::string* Reason);

// The row of that name; Rows.size() when there is none.
size_t FindOption(const std::vector<OPTION>& Rows, const std::string& Name);

// The help lines of the rows, in their order.
std::string OptionHelp(const std::vector<OPTION>& Rows);

// The rows of each group in turn: a command's flags made of the groups it shares.
std::vector<OPTION> JoinOptions(std::initializer_list<std::vector<OPTION>> Groups);
// The rows without their help lines, for a command whose help points to another's.
std::vector<OPTION> Undescribed(std::vector<OPTION> Rows);
