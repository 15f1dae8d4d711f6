/*
 * Turns a tool's arguments into one value per table row plus the positional arguments, with
 * OPTION_RULES choosing between the tools' conventions. ReadOptions calls ReadOptionStep until
 * StepEnd; a step takes one argument, looks its name up among the rows and lets ReadValue fetch
 * what a valued option needs. The reader's Next and OptionsEnded carry the position between steps,
 * and the values vector carries which rows were already given. A refusal writes one reason and
 * stops the reading.
 */
#include "host/options/OptionTable.h"

#include "host/options/NumberOption.h"

namespace {

// Template with "{value}", "{least}", "{most}" and "{command}" filled in.
std::string FillIn(const std::string& Template, const std::string& Value, const OPTION& Row, const char* Command) {
  const struct {
    const char* Mark;
    std::string Text;
  } kFields[] = {{"{value}", Value},
                 {"{least}", std::to_string(Row.Least)},
                 {"{most}", std::to_string(Row.Most)},
                 {"{command}", Command != NULL ? Command : ""}};
  std::string Text = Template;
  for (const auto& Field : kFields) {
    std::string Mark = Field.Mark;
    // The search resumes behind the inserted text, so a value that itself contains "{value}" is
    // not expanded again without end.
    for (size_t At = Text.find(Mark); At != std::string::npos; At = Text.find(Mark, At + Field.Text.size())) {
      Text.replace(At, Mark.size(), Field.Text);
    }
  }
  return Text;
}

bool Refuse(std::string* Reason, const std::string& Text) {
  *Reason = Text;
  return false;
}

bool ReadNumber(const OPTION& Option, const char* Command, OPTION_VALUE* Value, std::string* Reason) {
  UINT64 Number = 0;
  if (!ParseNumberWithin(Value->Text, false, Option.Least, Option.Most, &Number)) {
    return Refuse(Reason, FillIn(Option.BadNumber, Value->Text, Option, Command));
  }
  // The cast loses nothing: Most is a UINT32 and the number was just checked against it.
  Value->Number = (UINT32)Number;
  return true;
}

// The value of Rows[Row], read from the argument itself ("--name=VALUE") or the next one.
bool ReadValue(const OPTION_RULES& Rules, const OPTION& Option, const std::string& Name, size_t Equals,
               OPTION_READER* Reader, OPTION_VALUE* Value, std::string* Reason) {
  const std::vector<std::string>& Arguments = *Reader->Arguments;
  // ReadOptionStep has already moved Next past the option's name, so the option is at Next - 1 and
  // a separate value at Next.
  const std::string& Argument = Arguments[Reader->Next - 1];
  bool Present = Equals != std::string::npos || Reader->Next < Arguments.size();
  std::string Text = Equals != std::string::npos ? Argument.substr(Equals + 1)
                     : Present                   ? Arguments[Reader->Next]
                                                 : std::string();
  // "--name=" gives a value that is present but empty; it counts as missing only where the row
  // needs text.
  bool Missing = !Present || (Option.NeedsText && Text.empty());
  std::string MissingText = Name + " needs " + (Option.Needs != NULL ? Option.Needs : "a value");
  // The same missing value is tested on both sides of the duplicate check; MissingFirst only
  // decides which error wins when both apply.
  if (Rules.MissingFirst && Missing) return Refuse(Reason, MissingText);
  if (Value->Given) return Refuse(Reason, Name + " given twice");
  if (Missing) return Refuse(Reason, MissingText);
  if (Equals == std::string::npos) ++Reader->Next;
  // With NumbersLast the Number stays 0 here until ReadOptions checks the text in its last pass.
  OPTION_VALUE Read = {true, Text, 0};
  if (Option.Kind == OptionNumber && !Rules.NumbersLast && !ReadNumber(Option, Reader->Command, &Read, Reason)) {
    return false;
  }
  *Value = Read;
  return true;
}

}  // namespace

size_t FindOption(const std::vector<OPTION>& Rows, const std::string& Name) {
  for (size_t Row = 0; Row < Rows.size(); ++Row) {
    if (Name == Rows[Row].Name) return Row;
  }
  return Rows.size();
}

bool ReadOptionStep(const OPTION_RULES& Rules, const std::vector<OPTION>& Rows, OPTION_READER* Reader,
                    std::vector<OPTION_VALUE>* Values, OPTION_STEP* Step, size_t* Row, std::string* Reason) {
  const std::vector<std::string>& Arguments = *Reader->Arguments;
  // Only the first step adds entries; later ones keep what is there, so the caller must pass the
  // same vector throughout for duplicates to be noticed.
  Values->resize(Rows.size(), OPTION_VALUE{false, "", 0});
  if (Reader->Next >= Arguments.size()) {
    *Step = StepEnd;
    return true;
  }
  const std::string& Argument = Arguments[Reader->Next];
  if (Reader->OptionsEnded) {
    ++Reader->Next;
    *Step = StepPositional;
    return true;
  }
  if (Rules.DashDashEnds && Argument == "--") {
    Reader->OptionsEnded = true;
    ++Reader->Next;
    // Recurses once at most: OptionsEnded is now set, so the next call ends or takes a positional
    // argument, even a second "--".
    return ReadOptionStep(Rules, Rows, Reader, Values, Step, Row, Reason);
  }
  // Only names starting with "--" are split: "--timeout=5" has its '=' at 9, giving the name
  // "--timeout", while "-o=x" stays whole. Without a split, npos makes substr take the entire
  // argument.
  size_t Equals = Rules.ValueAfterEquals && Argument.compare(0, 2, "--") == 0 ? Argument.find('=') : std::string::npos;
  std::string Name = Argument.substr(0, Equals);
  *Row = FindOption(Rows, Name);
  if (*Row == Rows.size()) {
    // Next stays on this argument for the caller to go on from. This comes before the
    // unknown-option check, so an unrecognised "-x" ends the reading too.
    if (Rules.LeadingOnly) {
      *Step = StepEnd;
      return true;
    }
    // '-' alone names standard input; anything else after a '-' is meant as an option.
    if (Argument.size() > 1 && Argument[0] == '-') return Refuse(Reason, std::string("unknown ") + Rules.Unknown + " " + Name);
    ++Reader->Next;
    *Step = StepPositional;
    return true;
  }
  ++Reader->Next;
  *Step = StepOption;
  const OPTION& Option = Rows[*Row];
  OPTION_VALUE* Value = &(*Values)[*Row];
  if (Option.Kind != OptionSwitch) return ReadValue(Rules, Option, Name, Equals, Reader, Value, Reason);
  if (Equals != std::string::npos) return Refuse(Reason, Name + " takes no value");
  if (Rules.SwitchOnce && Value->Given) return Refuse(Reason, Name + " given twice");
  Value->Given = true;
  return true;
}

bool ReadOptions(const OPTION_RULES& Rules, const std::vector<OPTION>& Rows, const char* Command,
                 const std::vector<std::string>& Arguments, std::vector<OPTION_VALUE>* Values,
                 std::vector<std::string>* Positional, std::string* Reason) {
  OPTION_READER Reader = {&Arguments, 0, false, Command};
  for (OPTION_STEP Step = StepOption; Step != StepEnd;) {
    size_t Row = 0;
    if (!ReadOptionStep(Rules, Rows, &Reader, Values, &Step, &Row, Reason)) return false;
    // The step has moved past the argument it reported, hence Next - 1.
    if (Step == StepPositional) Positional->push_back(Arguments[Reader.Next - 1]);
  }
  if (!Rules.NumbersLast) return true;
  // Runs in table order, so of several bad numbers the one in the earliest row is reported. Values
  // has an entry per row even without arguments, because the first step sizes it before finding
  // the end.
  for (size_t Row = 0; Row < Rows.size(); ++Row) {
    OPTION_VALUE* Value = &(*Values)[Row];
    if (Rows[Row].Kind == OptionNumber && Value->Given && !ReadNumber(Rows[Row], Command, Value, Reason)) return false;
  }
  return true;
}

std::string OptionHelp(const std::vector<OPTION>& Rows) {
  std::string Text;
  for (const OPTION& Row : Rows) {
    if (Row.Help != NULL) Text += Row.Help;
  }
  return Text;
}

std::vector<OPTION> JoinOptions(std::initializer_list<std::vector<OPTION>> Groups) {
  std::vector<OPTION> Rows;
  for (const std::vector<OPTION>& Group : Groups) Rows.insert(Rows.end(), Group.begin(), Group.end());
  return Rows;
}

// Rows is a copy, so clearing Help leaves the caller's table as it was.
std::vector<OPTION> Undescribed(std::vector<OPTION> Rows) {
  for (OPTION& Row : Rows) Row.Help = NULL;
  return Rows;
}
