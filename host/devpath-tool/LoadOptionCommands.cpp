// devpath load-option and make-load-option: one load option from its bytes, and its bytes
// from a description, a path text and optional data.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/devpath-tool/BootVariables.h"
#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/LoadOption.h"
#include "host/devpath-tool/LoadOptionText.h"
#include "host/devpath-tool/PathTextReading.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"
#include "host/devpath-tool/Variables.h"
#include "support/NumberParse.h"

namespace {

const char kShowCommand[] = "load-option";
const char kMakeCommand[] = "make-load-option";

// Decimal, or hexadecimal after 0x; the whole text, and nothing wider than 32 bits.
bool ParseAttributes(const std::string& Text, UINT32* Attributes) {
  std::u16string Wide;
  size_t BadOffset = 0;
  if (Text.empty() || Text[0] < '0' || Text[0] > '9' || !Utf8ToUtf16(Text, &Wide, &BadOffset)) return false;
  bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const CHAR16* End = NULL;
  UINTN Value = 0;
  EFI_STATUS Status = Hex ? ParseHex(Wide.c_str(), &End, &Value) : ParseDecimal(Wide.c_str(), &End, &Value);
  if (EFI_ERROR(Status) || *End != 0 || Value > 0xFFFFFFFFu) return false;
  *Attributes = (UINT32)Value;
  return true;
}

bool WriteBytes(const std::string& Path, const std::vector<UINT8>& Bytes, std::string* Why) {
  bool Standard = Path == "-";
  std::FILE* File = Standard ? stdout : std::fopen(Path.c_str(), "wb");
  if (File == NULL) {
    *Why = "cannot open " + Path + " for writing: " + std::strerror(errno);
    return false;
  }
  bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
  int Reason = errno;
  bool Closed = Standard ? std::fflush(File) == 0 : std::fclose(File) == 0;
  if (!Written || !Closed) {
    *Why = "cannot write " + Path + ": " + std::strerror(Written ? errno : Reason);
    return false;
  }
  return true;
}

}  // namespace

int RunLoadOption(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  SHOW_OPTIONS Options;
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitShowOptions(kShowCommand, Arguments, &Options, &Positional, &Reason)) return UsageError(Reason);
  if (Positional.size() != 1) return UsageError("load-option takes one FILE argument");

  VARIABLE_LAYOUT Layout = Options.Layout;
  // Standard input has no name to tell its layout by.
  if (Positional[0] == "-" && Layout == VariableLayoutByName) Layout = VariableLayoutRaw;
  VARIABLE Variable;
  if (!LoadVariable(Positional[0], IsEfivarfsFile(Positional[0], Layout), AnyFile, &Variable, &Reason)) {
    return InputError(kShowCommand, Reason);
  }
  // The file's name tells the kind of entry (a driver's has no boot category), when it is one.
  std::string Name = Positional[0].substr(Positional[0].rfind('/') + 1);
  HasGlobalVariableSuffix(Name, &Name);
  const OPTION_FAMILY* Family = VariableRole(Name).Family;
  if (Family == NULL) Family = &kOptionFamilies[0];
  if (Options.Json) {
    SHOWN Shown = ShowEntry(Library, Name, *Family, Variable.Data, Variable.DataOffset, Options.Flags);
    std::printf("%s\n", Shown.Json.c_str());
    return Shown.Error.empty() ? EXIT_OK : InputError(kShowCommand, Shown.Error);
  }
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  if (!DecodeLoadOption(Variable.Data.data(), Variable.Data.size(), &Option, &Error)) {
    return InputError(kShowCommand, LoadOptionErrorText(Error, Variable.DataOffset));
  }
  std::string Paths;
  if (!FilePathLines(Library, Option.FilePathList, Options.Flags.DisplayOnly, Options.Flags.AllowShortcuts, "", &Paths, &Reason)) {
    return InputError(kShowCommand, Reason);
  }
  std::string Out;
  if (Variable.HasAttributes) Out += "variable attributes: " + VariableAttributesText(Variable.Attributes) + "\n";
  Out += "attributes: " + LoadOptionAttributesText(Option.Attributes, Family->BootCategory) + "\n";
  Out += "description: " + VisibleText(Option.Description) + "\n";
  Out += Paths;
  Out += OptionalDataLines(Option.OptionalData, "", true, Options.Flags.HexDump);
  std::fputs(Out.c_str(), stdout);
  return EXIT_OK;
}

int RunMakeLoadOption(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  TOOL_VALUE Description = {"", false};
  TOOL_VALUE AttributesText = {"", false};
  TOOL_VALUE OptionalData = {"", false};
  TOOL_VALUE Output = {"", false};
  bool Efivarfs = false;
  bool Lenient = false;
  const TOOL_OPTION kOptions[] = {
      {"--description", nullptr, &Description},     {"--attributes", nullptr, &AttributesText},
      {"--optional-data", nullptr, &OptionalData}, {"-o", nullptr, &Output},
      {"--efivarfs", &Efivarfs, nullptr},           {"--lenient", &Lenient, nullptr},
  };
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(Arguments, kOptions, &Positional, &Reason)) {
    return UsageError(Reason);
  }
  if (Positional.size() != 1) return UsageError("make-load-option takes one PATH-TEXT argument");
  if (!Description.Given) return UsageError("make-load-option needs --description TEXT");

  LOAD_OPTION Option = {LOAD_OPTION_ACTIVE, u"", {}, {}};
  if (AttributesText.Given && !ParseAttributes(AttributesText.Text, &Option.Attributes)) {
    return InputError(kMakeCommand, "--attributes " + AttributesText.Text + " is not a 32-bit number");
  }
  size_t BadOffset = 0;
  if (!Utf8ToUtf16(Description.Text, &Option.Description, &BadOffset)) {
    return InputError(kMakeCommand, "--description is not UTF-8 at byte offset " + std::to_string(BadOffset));
  }
  if (OptionalData.Given && !ParseHexText(OptionalData.Text, &Option.OptionalData, &BadOffset, &Reason)) {
    return InputError(kMakeCommand, "--optional-data: " + Reason + " at character offset " + std::to_string(BadOffset));
  }
  PATH_TEXT_READING Reading;
  if (!ReadPathText(Library, "PATH-TEXT", Positional[0], false, &Reading, &Reason)) return InputError(kMakeCommand, Reason);
  if (!ReportPathTextWarnings(kMakeCommand, Reading, !Lenient)) {
    return InputError(kMakeCommand, "PATH-TEXT is not read as written; nothing made (--lenient to go on)");
  }
  Option.FilePathList = Reading.Bytes;

  std::vector<UINT8> Bytes;
  LOAD_OPTION_ERROR Error;
  if (!EncodeLoadOption(Option, &Bytes, &Error)) return InputError(kMakeCommand, LoadOptionErrorText(Error, 0));
  if (Efivarfs) Bytes = EfivarfsFile(BOOT_VARIABLE_ATTRIBUTES, Bytes);
  if (!Output.Given) {
    std::printf("%s\n", HexText(Bytes.data(), Bytes.size()).c_str());
    return EXIT_OK;
  }
  if (!WriteBytes(Output.Text, Bytes, &Reason)) return InputError(kMakeCommand, Reason);
  return EXIT_OK;
}
