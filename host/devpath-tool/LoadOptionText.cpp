#include "host/devpath-tool/LoadOptionText.h"

#include <cstdio>

#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const BIT_NAME kAttributeBits[] = {
    {LOAD_OPTION_ACTIVE, "active"},
    {LOAD_OPTION_FORCE_RECONNECT, "force-reconnect"},
    {LOAD_OPTION_HIDDEN, "hidden"},
};

struct CATEGORY_NAME {
  UINT32 Category;
  const char* Name;
};

const CATEGORY_NAME kCategories[] = {
    {LOAD_OPTION_CATEGORY_BOOT, "category boot"},
    {LOAD_OPTION_CATEGORY_APP, "category app"},
};

bool IsControl(UINT32 Unit) { return Unit < 0x20 || (Unit >= 0x7F && Unit < 0xA0); }

bool IsHighSurrogate(UINT32 Unit) { return Unit >= 0xD800 && Unit < 0xDC00; }
bool IsLowSurrogate(UINT32 Unit) { return Unit >= 0xDC00 && Unit < 0xE000; }

}  // namespace

std::string LoadOptionAttributesText(UINT32 Attributes) {
  std::string Names;
  UINT32 Rest = AddBitNames(&Names, Attributes & ~(UINT32)LOAD_OPTION_CATEGORY, kAttributeBits,
                           sizeof(kAttributeBits) / sizeof(kAttributeBits[0]));
  std::string Category = "category " + Hex32(Attributes & LOAD_OPTION_CATEGORY);
  for (const CATEGORY_NAME& Row : kCategories) {
    if ((Attributes & LOAD_OPTION_CATEGORY) == Row.Category) Category = Row.Name;
  }
  AddName(&Names, Category);
  if (Rest != 0) AddName(&Names, "other " + Hex32(Rest));
  return Hex32(Attributes) + " (" + Names + ")";
}

bool OptionalDataText(const std::vector<UINT8>& Data, std::u16string* Text) {
  if (Data.size() % 2 != 0) return false;
  std::u16string Out;
  size_t Units = Data.size() / 2;
  for (size_t Index = 0; Index < Units; ++Index) {
    UINT32 Unit = Data[2 * Index] | Data[2 * Index + 1] << 8;
    if (Unit == 0) {
      if (Index + 1 != Units) return false;
      break;
    }
    if (IsControl(Unit) || Unit == 0xFFFE || Unit == 0xFFFF || IsLowSurrogate(Unit)) return false;
    if (IsHighSurrogate(Unit)) {
      if (Index + 1 == Units) return false;
      UINT32 Next = Data[2 * Index + 2] | Data[2 * Index + 3] << 8;
      if (!IsLowSurrogate(Next)) return false;
      Out += (CHAR16)Unit;
      Unit = Next;
      ++Index;
    }
    Out += (CHAR16)Unit;
  }
  if (Out.empty()) return false;
  *Text = Out;
  return true;
}

bool FilePathLines(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly,
                   bool AllowShortcuts, const std::string& Indent, std::string* Lines, std::string* Why) {
  std::vector<PATH_INSTANCE> Instances;
  LOAD_OPTION_ERROR Error;
  if (!SplitFilePathList(List, &Instances, &Error)) {
    *Why = LoadOptionErrorText(Error, 0);
    return false;
  }
  std::string Out;
  for (const PATH_INSTANCE& Instance : Instances) {
    DEVICE_PATH_ERROR PathError = {DevicePathNoFault, 0};
    CHAR16* Text = Library->DevicePathToTextWithError((const EFI_DEVICE_PATH_PROTOCOL*)Instance.Bytes.data(),
                                             Instance.Bytes.size(), DisplayOnly, AllowShortcuts, &PathError);
    if (Text == NULL) {
      DEVICE_PATH_FAULT Fault = PathError.Fault == DevicePathNoFault ? DevicePathOutOfResources : PathError.Fault;
      *Why = "path[" + std::to_string(Instance.Path) + "]: " + DevicePathFaultText(Fault);
      return false;
    }
    Out += Indent + "path[" + std::to_string(Instance.Path) + "]: " + VisibleText(Text) + "\n";
    Library->FreeResult(Text);
  }
  *Lines = Out;
  return true;
}

std::string OptionalDataLines(const std::vector<UINT8>& Data, const std::string& Indent, bool ShowNone) {
  if (Data.empty()) return ShowNone ? Indent + "optional data: none\n" : "";
  std::string Count = std::to_string(Data.size()) + (Data.size() == 1 ? " byte: " : " bytes: ");
  std::string Lines = Indent + "optional data: " + Count + HexText(Data.data(), Data.size()) + "\n";
  std::u16string Text;
  if (OptionalDataText(Data, &Text)) Lines += Indent + "optional data text: \"" + VisibleText(Text) + "\"\n";
  return Lines;
}
