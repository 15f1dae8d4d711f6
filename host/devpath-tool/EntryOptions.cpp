#include "host/devpath-tool/EntryOptions.h"

#include "host/devpath-tool/Commands.h"
#include "host/files/FileRead.h"
#include "host/devpath-tool/PathTextReading.h"
#include "host/devpath-tool/ToolText.h"
#include "host/devpath-tool/Variables.h"
#include "support/NumberParse.h"

namespace {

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

struct CATEGORY_NAME {
  const char* Name;
  UINT32 Bits;
};
const CATEGORY_NAME kCategories[] = {{"boot", LOAD_OPTION_CATEGORY_BOOT}, {"app", LOAD_OPTION_CATEGORY_APP}};

int ApplyAttributeFlags(const char* Command, const ENTRY_FLAGS& Flags, UINT32* Attributes) {
  if (Flags.Attributes.Given && !ParseAttributes(Flags.Attributes.Text, Attributes)) {
    return InputError(Command, "--attributes " + Flags.Attributes.Text + " is not a 32-bit number");
  }
  if (Flags.Inactive) *Attributes &= ~(UINT32)LOAD_OPTION_ACTIVE;
  if (Flags.Hidden) *Attributes |= LOAD_OPTION_HIDDEN;
  if (Flags.ForceReconnect) *Attributes |= LOAD_OPTION_FORCE_RECONNECT;
  if (!Flags.Category.Given) return EXIT_OK;
  for (const CATEGORY_NAME& Category : kCategories) {
    if (Flags.Category.Text != Category.Name) continue;
    *Attributes = (*Attributes & ~(UINT32)LOAD_OPTION_CATEGORY) | Category.Bits;
    return EXIT_OK;
  }
  return UsageError("--category takes boot or app, not " + Flags.Category.Text);
}

int ReadOptionalData(const char* Command, const ENTRY_FLAGS& Flags, std::vector<UINT8>* Data) {
  unsigned Given = Flags.OptionalData.Given + Flags.OptionalDataText.Given + Flags.OptionalDataFile.Given;
  if (Given > 1) return UsageError(std::string(Command) + " takes one of --optional-data, --optional-data-text and --optional-data-file");
  std::string Reason;
  size_t BadOffset = 0;
  if (Flags.OptionalData.Given && !ParseHexText(Flags.OptionalData.Text, Data, &BadOffset, &Reason)) {
    return InputError(Command, "--optional-data: " + Reason + " at character offset " + std::to_string(BadOffset));
  }
  if (Flags.OptionalDataText.Given) {
    std::u16string Text;
    if (!Utf8ToUtf16(Flags.OptionalDataText.Text, &Text, &BadOffset)) {
      return InputError(Command, "--optional-data-text is not UTF-8 at byte offset " + std::to_string(BadOffset));
    }
    *Data = Utf16Bytes(Text);
  }
  if (Flags.OptionalDataFile.Given &&
      !ReadWholeFile(Flags.OptionalDataFile.Text, MAX_VARIABLE_FILE_SIZE, AnyFile, Data, &Reason)) {
    return InputError(Command, "--optional-data-file: " + Reason);
  }
  return EXIT_OK;
}

}  // namespace

std::vector<TOOL_OPTION> EntryOptionRows(ENTRY_FLAGS* Flags) {
  return {
      {"--description", nullptr, &Flags->Description},
      {"--attributes", nullptr, &Flags->Attributes},
      {"--category", nullptr, &Flags->Category},
      {"--optional-data", nullptr, &Flags->OptionalData},
      {"--optional-data-text", nullptr, &Flags->OptionalDataText},
      {"--optional-data-file", nullptr, &Flags->OptionalDataFile},
      {"--inactive", &Flags->Inactive, nullptr},
      {"--hidden", &Flags->Hidden, nullptr},
      {"--force-reconnect", &Flags->ForceReconnect, nullptr},
      {"--lenient", &Flags->Lenient, nullptr},
  };
}

int BuildEntry(const LIBRARY_BACKEND* Library, const char* Command, const ENTRY_FLAGS& Flags,
               const std::string& PathText, LOAD_OPTION* Option) {
  if (!Flags.Description.Given) return UsageError(std::string(Command) + " needs --description TEXT");
  LOAD_OPTION Built = {LOAD_OPTION_ACTIVE, u"", {}, {}};
  int Status = ApplyAttributeFlags(Command, Flags, &Built.Attributes);
  if (Status != EXIT_OK) return Status;
  size_t BadOffset = 0;
  if (!Utf8ToUtf16(Flags.Description.Text, &Built.Description, &BadOffset)) {
    return InputError(Command, "--description is not UTF-8 at byte offset " + std::to_string(BadOffset));
  }
  Status = ReadOptionalData(Command, Flags, &Built.OptionalData);
  if (Status != EXIT_OK) return Status;
  PATH_TEXT_READING Reading;
  std::string Reason;
  if (!ReadPathText(Library, "PATH-TEXT", PathText, false, &Reading, &Reason)) return InputError(Command, Reason);
  // A list of just the end node names no device: such an entry boots nothing.
  if (Reading.Bytes.size() == NODE_HEADER_LENGTH) Reading.Warnings.push_back("PATH-TEXT has no node: the entry would boot nothing");
  if (!ReportPathTextWarnings(Command, Reading, !Flags.Lenient)) {
    return InputError(Command, "PATH-TEXT is not read as written (--lenient to go on)");
  }
  Built.FilePathList = Reading.Bytes;
  *Option = Built;
  return EXIT_OK;
}
