#include "host/bootconfig/EntryOptions.h"

#include "host/bootconfig/Variables.h"
#include "host/devpath-tool/PathTextReading.h"
#include "host/devpath-tool/ToolCommand.h"
#include "host/devpath-tool/ToolText.h"
#include "host/files/FileRead.h"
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

int ParseCategory(const TOOL_VALUE& Given, UINT32* Bits) {
  for (const CATEGORY_NAME& Category : kCategories) {
    if (Given.Text != Category.Name) continue;
    *Bits = Category.Bits;
    return EXIT_OK;
  }
  return UsageError("--category takes boot or app, not " + Given.Text);
}

int ApplyAttributeFlags(const char* Command, const ENTRY_FLAGS& Flags, UINT32* Attributes) {
  if (Flags.Attributes.Given && !ParseAttributes(Flags.Attributes.Text, Attributes)) {
    return InputError(Command, "--attributes " + Flags.Attributes.Text + " is not a 32-bit number");
  }
  if (Flags.Inactive) *Attributes &= ~(UINT32)LOAD_OPTION_ACTIVE;
  if (Flags.Hidden) *Attributes |= LOAD_OPTION_HIDDEN;
  if (Flags.ForceReconnect) *Attributes |= LOAD_OPTION_FORCE_RECONNECT;
  if (!Flags.Category.Given) return EXIT_OK;
  UINT32 Bits = 0;
  int Status = ParseCategory(Flags.Category, &Bits);
  if (Status == EXIT_OK) *Attributes = (*Attributes & ~(UINT32)LOAD_OPTION_CATEGORY) | Bits;
  return Status;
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

// The path text as an entry holds it: read strictly unless Lenient, and never a list of
// just the end node.
int ReadEntryPath(const LIBRARY_BACKEND* Library, const char* Command, bool Lenient, const std::string& PathText,
                  std::vector<UINT8>* Bytes) {
  PATH_TEXT_READING Reading;
  std::string Reason;
  if (!ReadPathText(Library, "PATH-TEXT", PathText, false, &Reading, &Reason)) return InputError(Command, Reason);
  // A list of just the end node names no device: such an entry boots nothing.
  if (Reading.Bytes.size() == NODE_HEADER_LENGTH) Reading.Warnings.push_back("PATH-TEXT has no node: the entry would boot nothing");
  if (!ReportPathTextWarnings(Command, Reading, !Lenient)) {
    return InputError(Command, "PATH-TEXT is not read as written (--lenient to go on)");
  }
  *Bytes = Reading.Bytes;
  return EXIT_OK;
}

// The attribute changes of the flags: a whole new word, then bits to set and to clear.
// Both flags of one pair is a usage error.
int ReadAttributeEdit(const char* Command, const EDIT_FLAGS& Flags, ENTRY_EDIT* Edit) {
  struct PAIR {
    const char* Set;
    const char* Clear;
    UINT32 Bit;
    bool IsSet;
    bool IsClear;
  };
  const PAIR kPairs[] = {
      {"--active", "--inactive", LOAD_OPTION_ACTIVE, Flags.Active, Flags.Entry.Inactive},
      {"--hidden", "--visible", LOAD_OPTION_HIDDEN, Flags.Entry.Hidden, Flags.Visible},
      {"--force-reconnect", "--no-force-reconnect", LOAD_OPTION_FORCE_RECONNECT, Flags.Entry.ForceReconnect,
       Flags.NoForceReconnect},
  };
  for (const PAIR& Pair : kPairs) {
    if (Pair.IsSet && Pair.IsClear) {
      return UsageError(std::string(Command) + " takes " + Pair.Set + " or " + Pair.Clear + ", not both");
    }
    if (Pair.IsSet) Edit->SetBits |= Pair.Bit;
    if (Pair.IsClear) Edit->ClearBits |= Pair.Bit;
  }
  Edit->NewWord = Flags.Entry.Attributes.Given;
  if (Edit->NewWord && !ParseAttributes(Flags.Entry.Attributes.Text, &Edit->Word)) {
    return InputError(Command, "--attributes " + Flags.Entry.Attributes.Text + " is not a 32-bit number");
  }
  if (!Flags.Entry.Category.Given) return EXIT_OK;
  UINT32 Bits = 0;
  int Status = ParseCategory(Flags.Entry.Category, &Bits);
  Edit->ClearBits |= LOAD_OPTION_CATEGORY;
  Edit->SetBits |= Bits;
  return Status;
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
  Status = ReadEntryPath(Library, Command, Flags.Lenient, PathText, &Built.FilePathList);
  if (Status != EXIT_OK) return Status;
  *Option = Built;
  return EXIT_OK;
}

std::vector<TOOL_OPTION> EditOptionRows(EDIT_FLAGS* Flags) {
  std::vector<TOOL_OPTION> Rows = EntryOptionRows(&Flags->Entry);
  Rows.push_back({"--active", &Flags->Active, nullptr});
  Rows.push_back({"--visible", &Flags->Visible, nullptr});
  Rows.push_back({"--no-force-reconnect", &Flags->NoForceReconnect, nullptr});
  Rows.push_back({"--clear-optional-data", &Flags->ClearOptionalData, nullptr});
  return Rows;
}

bool EditNamesAChange(const EDIT_FLAGS& Flags) {
  const ENTRY_FLAGS& Entry = Flags.Entry;
  return Entry.Description.Given || Entry.Attributes.Given || Entry.Category.Given || Entry.OptionalData.Given ||
         Entry.OptionalDataText.Given || Entry.OptionalDataFile.Given || Entry.Inactive || Entry.Hidden ||
         Entry.ForceReconnect || Flags.Active || Flags.Visible || Flags.NoForceReconnect || Flags.ClearOptionalData;
}

int ReadEntryEdit(const LIBRARY_BACKEND* Library, const char* Command, const EDIT_FLAGS& Flags,
                  const std::string* PathText, ENTRY_EDIT* Edit) {
  const ENTRY_FLAGS& Entry = Flags.Entry;
  ENTRY_EDIT Read = {};
  Read.NewOptionalData = Entry.OptionalData.Given || Entry.OptionalDataText.Given || Entry.OptionalDataFile.Given;
  if (Flags.ClearOptionalData && Read.NewOptionalData) {
    return UsageError(std::string(Command) + " takes --clear-optional-data or new optional data, not both");
  }
  int Status = ReadAttributeEdit(Command, Flags, &Read);
  if (Status != EXIT_OK) return Status;
  size_t BadOffset = 0;
  Read.NewDescription = Entry.Description.Given;
  if (Read.NewDescription && !Utf8ToUtf16(Entry.Description.Text, &Read.Description, &BadOffset)) {
    return InputError(Command, "--description is not UTF-8 at byte offset " + std::to_string(BadOffset));
  }
  if (Read.NewOptionalData) Status = ReadOptionalData(Command, Entry, &Read.OptionalData);
  if (Status != EXIT_OK) return Status;
  Read.NewOptionalData = Read.NewOptionalData || Flags.ClearOptionalData;
  Read.NewPath = PathText != NULL;
  if (Read.NewPath) Status = ReadEntryPath(Library, Command, Entry.Lenient, *PathText, &Read.Path);
  if (Status != EXIT_OK) return Status;
  *Edit = Read;
  return EXIT_OK;
}

LOAD_OPTION ApplyEntryEdit(const ENTRY_EDIT& Edit, const LOAD_OPTION& Option) {
  LOAD_OPTION Edited = Option;
  Edited.Attributes = ((Edit.NewWord ? Edit.Word : Option.Attributes) & ~Edit.ClearBits) | Edit.SetBits;
  if (Edit.NewDescription) Edited.Description = Edit.Description;
  if (Edit.NewOptionalData) Edited.OptionalData = Edit.OptionalData;
  if (!Edit.NewPath) return Edited;
  // The paths after the first stay: firmware and loaders keep data of their own there.
  std::vector<PATH_INSTANCE> Instances;
  LOAD_OPTION_ERROR Error;
  size_t Rest = Option.FilePathList.size();
  if (SplitFilePathList(Option.FilePathList, &Instances, &Error)) {
    for (const PATH_INSTANCE& Instance : Instances) {
      if (Instance.Path != 1) continue;
      Rest = Instance.Offset;
      break;
    }
  }
  Edited.FilePathList = Edit.Path;
  Edited.FilePathList.insert(Edited.FilePathList.end(), Option.FilePathList.begin() + (std::ptrdiff_t)Rest,
                             Option.FilePathList.end());
  return Edited;
}
