/*
 * Turns the argument list into a COMMAND_LINE and builds the help text from the same option table.
 * ParseCommandLine loops over ReadOptionStep, which yields an option, a positional or the end;
 * options collect in Values, while positionals go to ReadPositional in the order they stand. The
 * result is built in a local record and copied to the caller's only on success, so a usage error
 * leaves that record as it was and gives just the reason.
 */
#include "host/efirun/CommandLine.h"

#include "host/options/NumberOption.h"

namespace {

// efirun's own conventions, older than devpath's: no "--name=VALUE", no lone "--", and a
// switch given twice is an error.
//                           Unknown   =VALUE "--"   SwitchOnce MissingFirst LeadingOnly NumbersLast
const OPTION_RULES kRules = {"option", false, false, true,      false,       false,      false};

// Each name is spelled once here, because the table rows and the lookups by Given and FindOption
// must agree on it.
const char kHelp[] = "--help";
const char kShortHelp[] = "-h";
const char kVersion[] = "--version";
const char kCmos[] = "--cmos";
const char kTimeout[] = "--timeout";
const char kInterrupts[] = "--interrupts";
const char kTrace[] = "--trace";

// The help's usage lines name --help and --version; -h is the short --help.
const std::vector<OPTION> kOptions = {
    {kCmos, OptionText,
     "  --cmos FILE        keep the 128 CMOS bytes in FILE: a missing file starts zero-filled,\n"
     "                     an existing one must hold exactly 128 bytes; it is checked before\n"
     "                     the run and replaced whole after it; runs on one file take turns\n",
     0, 0, "a file name", true, NULL},
    {kTimeout, OptionNumber,
     "  --timeout SECONDS  stop an image that runs longer than SECONDS in all (1 to 86400,\n"
     "                     default 10)\n",
     1, 86400, "a number of seconds", false, "bad timeout {value}; give {least} to {most} seconds"},
    {kInterrupts, OptionSwitch,
     "  --interrupts       take a timer interrupt after every port access of the image as\n"
     "                     soon as the TPL is below TPL_HIGH_LEVEL; its handler selects\n"
     "                     CMOS index 0x0C and reads it\n"},
    {kTrace, OptionSwitch,
     "  --trace            print every port access, TPL change, interrupt and Stall on\n"
     "                     stdout, in order, with the image offset of the instruction or call\n"},
    {kHelp, OptionSwitch, NULL},
    {kShortHelp, OptionSwitch, NULL},
    {kVersion, OptionSwitch, NULL},
};

// The help is this head, the lines from kOptions and the tail. A new option therefore needs its
// row in kOptions and also its name in the first usage line here.
const char kUsageHead[] =
    "usage: efirun IMAGE [--cmos FILE] [--timeout SECONDS] [--interrupts] [--trace] [ACTION ...]\n"
    "       efirun --help | --version\n"
    "  loads the PE32+ EFI image IMAGE (a regular file of at most 16 MiB), runs its entry\n"
    "  point, then performs each ACTION on CMOS_FLAG_PROTOCOL in order:\n"
    "    get MASK     GetFlag(MASK)\n"
    "    set MASK     SetFlag(MASK, TRUE)\n"
    "    clear MASK   SetFlag(MASK, FALSE)\n"
    "  MASK is 0 to 255, decimal or 0x hexadecimal. The image's ConOut prints on stdout,\n"
    "  each line under the image's name; its Stall waits on a simulated clock.\n";
// The same statuses are defined in ExitStatus.h, so a change there must be made here too.
const char kUsageTail[] =
    "exit status:\n"
    "  0  success\n"
    "  1  the entry point returned an error, or an action found no CMOS_FLAG_PROTOCOL\n"
    "     (looked up before each action)\n"
    "  2  usage error, or the image or the CMOS file was refused before the image ran\n"
    "  3  the image faulted (one line names the fault and its image offset), or called a\n"
    "     boot service that efirun does not provide\n"
    "  4  the time limit passed\n"
    "  5  the CMOS file could not be saved after the run; its old contents are kept\n";

struct ACTION_WORD {
  const char* Word;
  FLAG_ACTION_KIND Kind;
};
const ACTION_WORD kActionWords[] = {
    {"get", FLAG_ACTION_GET},
    {"set", FLAG_ACTION_SET},
    {"clear", FLAG_ACTION_CLEAR},
};

// Words match exactly, case included: "Set" is no action. Kind is left alone when nothing matches.
bool FindAction(const std::string& Word, FLAG_ACTION_KIND* Kind) {
  for (const ACTION_WORD& Entry : kActionWords) {
    if (Word != Entry.Word) continue;
    *Kind = Entry.Kind;
    return true;
  }
  return false;
}

// The result is false every time, so that a caller can store the reason and fail in one return
// statement.
bool UsageError(std::string* Error, const std::string& Text) {
  *Error = Text;
  return false;
}

// Values is indexed by the option's row in kOptions, so it must already have its rows: call this
// only after ReadOptionStep has run.
bool Given(const std::vector<OPTION_VALUE>& Values, const char* Name) {
  return Values[FindOption(kOptions, Name)].Given;
}

// The image, or an action and its mask, at Reader's last argument.
bool ReadPositional(OPTION_READER* Reader, COMMAND_LINE* Line, std::string* Error) {
  const std::vector<std::string>& Arguments = *Reader->Arguments;
  // The reader has already stepped past the positional, hence the - 1.
  const std::string& Argument = Arguments[Reader->Next - 1];
  // An empty ImagePath means that no image has been named yet; once it is set, a positional must
  // be an action word.
  if (Line->ImagePath.empty()) {
    Line->ImagePath = Argument;
    return true;
  }
  FLAG_ACTION Action = {};
  if (!FindAction(Argument, &Action.Kind)) return UsageError(Error, "unknown action " + Argument);
  // The mask is the next argument whatever it looks like: "-1" is a bad mask, not an option.
  if (Reader->Next >= Arguments.size()) return UsageError(Error, Argument + " needs a mask");
  // Moving Next past the mask keeps the option reader from seeing it as a positional. For "IMAGE
  // set 0x40 get 1", Next is 2 at "set"; the mask is taken from there and the next step starts at
  // 3, "get".
  const std::string& Mask = Arguments[Reader->Next++];
  UINT64 Value = 0;
  // The limit of 0xFF makes the cast to UINT8 below lossless: 255 passes and 256 is refused.
  if (!ParseNumberWithin(Mask, true, 0, 0xFF, &Value)) return UsageError(Error, "bad mask " + Mask + " for " + Argument);
  Action.Mask = (UINT8)Value;
  Line->Actions.push_back(Action);
  return true;
}

}  // namespace

std::string EfirunUsage() { return kUsageHead + OptionHelp(kOptions) + kUsageTail; }

const std::vector<OPTION>& EfirunOptions() { return kOptions; }

bool ParseCommandLine(int Count, char** Arguments, COMMAND_LINE* Line, std::string* Error) {
  COMMAND_LINE Result = {};
  Result.TimeoutSeconds = EFIRUN_DEFAULT_TIMEOUT;
  // The program's own name is left out, so Count must be at least 1.
  std::vector<std::string> Words(Arguments + 1, Arguments + Count);
  OPTION_READER Reader = {&Words, 0, false, NULL};
  std::vector<OPTION_VALUE> Values;
  for (;;) {
    OPTION_STEP Step = StepEnd;
    size_t Row = 0;
    if (!ReadOptionStep(kRules, kOptions, &Reader, &Values, &Step, &Row, Error)) return false;
    if (Step == StepEnd) break;
    if (Step == StepPositional) {
      if (!ReadPositional(&Reader, &Result, Error)) return false;
      continue;
    }
    // --help and --version answer at once, whatever follows.
    Result.Help = Given(Values, kHelp) || Given(Values, kShortHelp);
    Result.Version = Given(Values, kVersion);
    // Returning here skips the test for an image, so "--help" works alone. Arguments before it
    // have been checked already: "efirun IMAGE bogus --help" still fails on the unknown action.
    if (Result.Help || Result.Version) {
      *Line = Result;
      return true;
    }
  }
  if (Result.ImagePath.empty()) return UsageError(Error, "no image given");
  const OPTION_VALUE& Cmos = Values[FindOption(kOptions, kCmos)];
  const OPTION_VALUE& Timeout = Values[FindOption(kOptions, kTimeout)];
  // Without the option the path stays empty, which stands for a CMOS that is not kept.
  if (Cmos.Given) Result.CmosPath = Cmos.Text;
  if (Timeout.Given) Result.TimeoutSeconds = Timeout.Number;
  Result.Options.Interrupts = Given(Values, kInterrupts);
  Result.Options.Trace = Given(Values, kTrace);
  *Line = Result;
  return true;
}
