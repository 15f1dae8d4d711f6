#include "host/efirun/CommandLine.h"

#include <cstring>

#include "support/NumberParse.h"

const char* const kUsage =
    "usage: efirun IMAGE [--cmos FILE] [--timeout SECONDS] [--interrupts] [--trace] [ACTION ...]\n"
    "       efirun --help | --version\n"
    "  loads the PE32+ EFI image IMAGE (a regular file of at most 16 MiB), runs its entry\n"
    "  point, then performs each ACTION on CMOS_FLAG_PROTOCOL in order:\n"
    "    get MASK     GetFlag(MASK)\n"
    "    set MASK     SetFlag(MASK, TRUE)\n"
    "    clear MASK   SetFlag(MASK, FALSE)\n"
    "  MASK is 0 to 255, decimal or 0x hexadecimal. The image's ConOut prints on stdout,\n"
    "  each line under the image's name; its Stall waits on a simulated clock.\n"
    "  --cmos FILE        keep the 128 CMOS bytes in FILE: a missing file starts zero-filled,\n"
    "                     an existing one must hold exactly 128 bytes; it is checked before\n"
    "                     the run and replaced whole after it; runs on one file take turns\n"
    "  --timeout SECONDS  stop an image that runs longer than SECONDS in all (1 to 86400,\n"
    "                     default 10)\n"
    "  --interrupts       take a timer interrupt after every port access of the image as\n"
    "                     soon as the TPL is below TPL_HIGH_LEVEL; its handler selects\n"
    "                     CMOS index 0x0C and reads it\n"
    "  --trace            print every port access, TPL change, interrupt and Stall on\n"
    "                     stdout, in order, with the image offset of the instruction or call\n"
    "exit status:\n"
    "  0  success\n"
    "  1  the entry point returned an error, or an action found no CMOS_FLAG_PROTOCOL\n"
    "     (looked up before each action)\n"
    "  2  usage error, or the image or the CMOS file was refused before the image ran\n"
    "  3  the image faulted (one line names the fault and its image offset), or called a\n"
    "     boot service that efirun does not provide\n"
    "  4  the time limit passed\n"
    "  5  the CMOS file could not be saved after the run; its old contents are kept\n";

namespace {

// Longer texts are no number here in any case; the bound keeps the widened copy small.
constexpr UINTN kMaxNumberText = 16;
constexpr UINT64 kMaxTimeout = 86400;

// The whole text must be the number: no blanks, no sign, no trailing characters.
bool ParseWhole(const char* Text, bool AllowHex, UINT64 Max, UINT64* Number) {
  UINTN Length = std::strlen(Text);
  if (Length == 0 || Length > kMaxNumberText || !IsDecimalCharacter((CHAR16)(UINT8)Text[0])) return false;
  bool Hex = AllowHex && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  if (Hex && !IsHexCharacter((CHAR16)(UINT8)Text[2])) return false;
  CHAR16 Wide[kMaxNumberText + 1];
  for (UINTN Index = 0; Index <= Length; ++Index) Wide[Index] = (CHAR16)(UINT8)Text[Index];
  const CHAR16* End = NULL;
  UINTN Value = 0;
  EFI_STATUS Status = Hex ? ParseHex(Wide, &End, &Value) : ParseDecimal(Wide, &End, &Value);
  if (EFI_ERROR(Status) || End == NULL || *End != 0 || Value > Max) return false;
  *Number = Value;
  return true;
}

struct ACTION_WORD {
  const char* Word;
  FLAG_ACTION_KIND Kind;
};
const ACTION_WORD kActionWords[] = {
    {"get", FLAG_ACTION_GET},
    {"set", FLAG_ACTION_SET},
    {"clear", FLAG_ACTION_CLEAR},
};

bool FindAction(const char* Word, FLAG_ACTION_KIND* Kind) {
  for (const ACTION_WORD& Entry : kActionWords) {
    if (std::strcmp(Entry.Word, Word) != 0) continue;
    *Kind = Entry.Kind;
    return true;
  }
  return false;
}

bool UsageError(std::string* Error, const std::string& Text) {
  *Error = Text;
  return false;
}

}  // namespace

bool ParseCommandLine(int Count, char** Arguments, COMMAND_LINE* Line, std::string* Error) {
  COMMAND_LINE Result = {};
  Result.TimeoutSeconds = EFIRUN_DEFAULT_TIMEOUT;
  bool HaveCmos = false;
  bool HaveTimeout = false;
  for (int Index = 1; Index < Count; ++Index) {
    std::string Argument = Arguments[Index];
    if (Argument == "-h" || Argument == "--help") {
      Result.Help = true;
      *Line = Result;
      return true;
    }
    if (Argument == "--version") {
      Result.Version = true;
      *Line = Result;
      return true;
    }
    if (Argument == "--cmos") {
      if (HaveCmos) return UsageError(Error, "--cmos given twice");
      if (Index + 1 >= Count || Arguments[Index + 1][0] == 0) return UsageError(Error, "--cmos needs a file name");
      Result.CmosPath = Arguments[++Index];
      HaveCmos = true;
      continue;
    }
    if (Argument == "--timeout") {
      if (HaveTimeout) return UsageError(Error, "--timeout given twice");
      if (Index + 1 >= Count) return UsageError(Error, "--timeout needs a number of seconds");
      UINT64 Seconds = 0;
      if (!ParseWhole(Arguments[++Index], false, kMaxTimeout, &Seconds) || Seconds == 0) {
        return UsageError(Error, std::string("bad timeout ") + Arguments[Index] + "; give 1 to 86400 seconds");
      }
      Result.TimeoutSeconds = (UINT32)Seconds;
      HaveTimeout = true;
      continue;
    }
    bool* Switch = Argument == "--interrupts" ? &Result.Options.Interrupts
                   : Argument == "--trace"      ? &Result.Options.Trace
                                                : NULL;
    if (Switch != NULL) {
      if (*Switch) return UsageError(Error, Argument + " given twice");
      *Switch = true;
      continue;
    }
    if (Argument.size() > 1 && Argument[0] == '-') return UsageError(Error, "unknown option " + Argument);
    if (Result.ImagePath.empty()) {
      Result.ImagePath = Argument;
      continue;
    }
    FLAG_ACTION Action = {};
    if (!FindAction(Argument.c_str(), &Action.Kind)) return UsageError(Error, "unknown action " + Argument);
    if (Index + 1 >= Count) return UsageError(Error, Argument + " needs a mask");
    UINT64 Mask = 0;
    if (!ParseWhole(Arguments[++Index], true, 0xFF, &Mask)) {
      return UsageError(Error, std::string("bad mask ") + Arguments[Index] + " for " + Argument);
    }
    Action.Mask = (UINT8)Mask;
    Result.Actions.push_back(Action);
  }
  if (Result.ImagePath.empty()) return UsageError(Error, "no image given");
  *Line = Result;
  return true;
}
