#include "host/efirun/CommandLine.h"

#include <cstring>

#include "support/NumberParse.h"

const char* const kUsage =
    "usage: efirun IMAGE [--cmos FILE] [ACTION ...]\n"
    "  loads the PE32+ EFI image IMAGE, runs its entry point, then performs each ACTION\n"
    "  on CMOS_FLAG_PROTOCOL in order:\n"
    "    get MASK     GetFlag(MASK)\n"
    "    set MASK     SetFlag(MASK, TRUE)\n"
    "    clear MASK   SetFlag(MASK, FALSE)\n"
    "  MASK is 0 to 255, decimal or 0x hexadecimal.\n"
    "  --cmos FILE   keep the 128 CMOS bytes in FILE (a missing file starts zero-filled)\n"
    "exit status: 0 success, 1 the entry point failed, 2 usage or image error,\n"
    "             3 the image crashed or called a service efirun does not provide\n";

namespace {

// Longer texts are no mask in any case; the bound keeps the widened copy small.
constexpr UINTN kMaxMaskText = 16;

bool IsDecimalDigit(char Character) { return Character >= '0' && Character <= '9'; }

// The whole text must be the number: no blanks, no sign, no trailing characters.
bool ParseMask(const char* Text, UINT8* Mask) {
  UINTN Length = std::strlen(Text);
  if (Length == 0 || Length > kMaxMaskText || !IsDecimalDigit(Text[0])) return false;
  bool Hex = Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  if (Hex && HexDigitValue((CHAR16)(UINT8)Text[2]) > 15) return false;
  CHAR16 Wide[kMaxMaskText + 1];
  for (UINTN Index = 0; Index <= Length; ++Index) Wide[Index] = (CHAR16)(UINT8)Text[Index];
  const CHAR16* End = NULL;
  UINTN Value = 0;
  EFI_STATUS Status = Hex ? ParseHex(Wide, &End, &Value) : ParseDecimal(Wide, &End, &Value);
  if (EFI_ERROR(Status) || End == NULL || *End != 0 || Value > 0xFF) return false;
  *Mask = (UINT8)Value;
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
  bool HaveCmos = false;
  for (int Index = 1; Index < Count; ++Index) {
    std::string Argument = Arguments[Index];
    if (Argument == "-h" || Argument == "--help") {
      Result.Help = true;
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
    if (Argument.size() > 1 && Argument[0] == '-') return UsageError(Error, "unknown option " + Argument);
    if (Result.ImagePath.empty()) {
      Result.ImagePath = Argument;
      continue;
    }
    FLAG_ACTION Action = {};
    if (!FindAction(Argument.c_str(), &Action.Kind)) return UsageError(Error, "unknown action " + Argument);
    if (Index + 1 >= Count) return UsageError(Error, Argument + " needs a mask");
    if (!ParseMask(Arguments[++Index], &Action.Mask)) {
      return UsageError(Error, std::string("bad mask ") + Arguments[Index] + " for " + Argument);
    }
    Result.Actions.push_back(Action);
  }
  if (Result.ImagePath.empty()) return UsageError(Error, "no image given");
  *Line = Result;
  return true;
}
