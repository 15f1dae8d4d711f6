/*
 * Turns the parts of a load option into printable text. Attributes are taken apart with masks, and
 * bits without a name are kept as hexadecimal. For paths, PathTexts splits the list and asks the
 * library for each instance's text, and FilePathLines formats the result. OptionalDataLines shows
 * the bytes and adds the reading OptionalDataString finds, which tries OptionalDataText last.
 */
#include "host/bootconfig/LoadOptionText.h"

#include <cstdio>

#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const BIT_NAME kAttributeBits[] = {
    {LOAD_OPTION_ACTIVE, "active"},
    {LOAD_OPTION_FORCE_RECONNECT, "force-reconnect"},
    {LOAD_OPTION_HIDDEN, "hidden"},
};

// A category is one value in a multi-bit field, so it is compared whole and kept out of the bit
// table.
struct CATEGORY_NAME {
  UINT32 Category;
  const char* Name;
};

const CATEGORY_NAME kCategories[] = {
    {LOAD_OPTION_CATEGORY_BOOT, "category boot"},
    {LOAD_OPTION_CATEGORY_APP, "category app"},
};

// Covers the C0 controls, DEL and the C1 controls.
bool IsControl(UINT32 Unit) { return Unit < 0x20 || (Unit >= 0x7F && Unit < 0xA0); }

bool IsHighSurrogate(UINT32 Unit) { return Unit >= 0xD800 && Unit < 0xDC00; }
bool IsLowSurrogate(UINT32 Unit) { return Unit >= 0xDC00 && Unit < 0xE000; }

}  // namespace

std::string LoadOptionAttributesText(UINT32 Attributes, bool BootCategory) {
  std::string Names;
  // The category is masked out first so that its bits do not end up in Rest. For 0x00000109 this
  // leaves 0x9, active and hidden, and the category 0x100 is named below.
  UINT32 Rest = AddBitNames(&Names, Attributes & ~(UINT32)LOAD_OPTION_CATEGORY, kAttributeBits,
                           sizeof(kAttributeBits) / sizeof(kAttributeBits[0]));
  UINT32 Category = Attributes & LOAD_OPTION_CATEGORY;
  // Stands when no row matches, so 0x200 is shown by its number.
  std::string CategoryName = "category " + Hex32(Category);
  for (const CATEGORY_NAME& Row : kCategories) {
    if (Category == Row.Category) CategoryName = Row.Name;
  }
  if (BootCategory || Category != 0) AddName(&Names, CategoryName);
  if (Rest != 0) AddName(&Names, "other " + Hex32(Rest));
  return Names.empty() ? Hex32(Attributes) : Hex32(Attributes) + " (" + Names + ")";
}

std::string LoadOptionMarks(UINT32 Attributes, bool BootCategory) {
  std::string Marks;
  if ((Attributes & LOAD_OPTION_HIDDEN) != 0) AddName(&Marks, "hidden");
  if ((Attributes & LOAD_OPTION_FORCE_RECONNECT) != 0) AddName(&Marks, "force-reconnect");
  UINT32 Category = Attributes & LOAD_OPTION_CATEGORY;
  // For an entry without boot categories even 0x100 is shown as a number. Category 0 leaves no
  // mark for either kind.
  if (BootCategory && Category == LOAD_OPTION_CATEGORY_APP) {
    AddName(&Marks, "app");
  } else if (Category != 0) {
    AddName(&Marks, "category " + Hex32(Category));
  }
  // The active bit is masked out too, or each active entry would be marked "other 0x00000001".
  UINT32 Rest = Attributes & ~(UINT32)(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN | LOAD_OPTION_FORCE_RECONNECT |
                                       LOAD_OPTION_CATEGORY);
  if (Rest != 0) AddName(&Marks, "other " + Hex32(Rest));
  return Marks;
}

bool OptionalDataText(const std::vector<UINT8>& Data, std::u16string* Text) {
  if (Data.size() % 2 != 0) return false;
  std::u16string Out;
  size_t Units = Data.size() / 2;
  for (size_t Index = 0; Index < Units; ++Index) {
    UINT32 Unit = Data[2 * Index] | Data[2 * Index + 1] << 8;
    if (Unit == 0) {
      // A NUL may only be the last unit: 41 00 00 00 reads as "A", but 41 00 00 00 42 00 is
      // refused.
      if (Index + 1 != Units) return false;
      break;
    }
    // A low surrogate met here has no partner, since the step below consumes both halves of a
    // pair.
    if (IsControl(Unit) || Unit == 0xFFFE || Unit == 0xFFFF || IsLowSurrogate(Unit)) return false;
    if (IsHighSurrogate(Unit)) {
      if (Index + 1 == Units) return false;
      UINT32 Next = Data[2 * Index + 2] | Data[2 * Index + 3] << 8;
      if (!IsLowSurrogate(Next)) return false;
      Out += (CHAR16)Unit;
      // The high half is already added; the shared append below adds the low one, and the extra
      // step of Index keeps it from being read again.
      Unit = Next;
      ++Index;
    }
    Out += (CHAR16)Unit;
  }
  if (Out.empty()) return false;
  *Text = Out;
  return true;
}

bool PathTexts(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly, bool AllowShortcuts,
               std::vector<PATH_TEXT>* Texts, std::string* Why) {
  Texts->clear();
  std::vector<PATH_INSTANCE> Instances;
  // The whole paths before a fault still have their texts.
  bool Whole = SplitWholePaths(List, &Instances, Why);
  for (const PATH_INSTANCE& Instance : Instances) {
    // Starts afresh for each instance, because the fault decides the message below.
    DEVICE_PATH_ERROR PathError = {DevicePathNoFault, 0};
    CHAR16* Text = Library->DevicePathToTextWithError((const EFI_DEVICE_PATH_PROTOCOL*)Instance.Bytes.data(),
                                                      Instance.Bytes.size(), DisplayOnly, AllowShortcuts, &PathError);
    if (Text == NULL) {
      // No text and no fault is also reported as lack of memory.
      bool NoMemory = PathError.Fault == DevicePathNoFault || PathError.Fault == DevicePathOutOfResources;
      *Why = "path[" + std::to_string(Instance.Path) + "]: " +
             (NoMemory ? std::string("out of memory") : std::string(DevicePathFaultText(PathError.Fault)));
      return false;
    }
    Texts->push_back(PATH_TEXT{Instance.Path, Text});
    // PATH_TEXT holds its own copy of the characters, so the library's buffer can go now, but not
    // before the push.
    Library->FreeResult(Text);
  }
  return Whole;
}

bool FilePathLines(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly,
                   bool AllowShortcuts, const std::string& Indent, std::string* Lines, std::string* Why) {
  std::vector<PATH_TEXT> Texts;
  // Texts may hold some paths even on failure; they are dropped and Lines stays untouched.
  if (!PathTexts(Library, List, DisplayOnly, AllowShortcuts, &Texts, Why)) return false;
  std::string Out;
  for (const PATH_TEXT& Text : Texts) {
    Out += Indent + "path[" + std::to_string(Text.Path) + "]: " + VisibleText(Text.Text) + "\n";
  }
  *Lines = Out;
  return true;
}

bool OptionalDataString(const std::vector<UINT8>& Data, std::string* Text) {
  // Drops a single zero byte, so 42 4F 00 gives "BO"; a second one would stay and rule out the
  // first two readings.
  size_t Length = !Data.empty() && Data.back() == 0 ? Data.size() - 1 : Data.size();
  if (Length == 0) return false;
  bool Ascii = true;
  for (size_t Index = 0; Index < Length; ++Index) Ascii = Ascii && Data[Index] >= 0x20 && Data[Index] < 0x7F;
  if (Ascii) {
    Text->assign(Data.begin(), Data.begin() + Length);
    return true;
  }
  // UTF-16 text of any script but the rarest holds zero bytes; UTF-8 text holds none.
  std::string Bytes(Data.begin(), Data.begin() + Length);
  bool Utf8 = true;
  for (size_t Index = 0; Utf8 && Index < Bytes.size();) {
    UINT32 Point = 0;
    size_t Step = DecodeUtf8(Bytes, Index, &Point);
    // A Step of 0 clears Utf8, which also ends the loop; Index would not move otherwise.
    Utf8 = Step != 0 && Point >= 0x20 && !(Point >= 0x7F && Point < 0xA0);
    Index += Step;
  }
  if (Utf8) {
    *Text = Bytes;
    return true;
  }
  std::u16string Wide;
  // Takes the full Data, not the shortened Bytes: 41 00 42 00 has a Length of 3, but UTF-16 needs
  // all four bytes to read "AB".
  if (!OptionalDataText(Data, &Wide)) return false;
  *Text = Utf16ToUtf8(Wide.c_str());
  return true;
}

std::string HexDumpLines(const std::vector<UINT8>& Data, const std::string& Indent) {
  std::string Lines;
  for (size_t Start = 0; Start < Data.size(); Start += 16) {
    // Room for the widest offset, 16 digits on a 64-bit host, with its colon and NUL.
    char Field[32];
    std::snprintf(Field, sizeof(Field), "%08zx:", Start);
    std::string Hex = Field;
    std::string Shown;
    // Runs through all 16 columns even past the end of the data, padding with blanks so that the
    // last row's text lines up. The bytes 41 42 0a show as "4142 0a", the padding, then "AB.".
    for (size_t Index = Start; Index < Start + 16; ++Index) {
      if (Index % 2 == 0) Hex += ' ';
      if (Index >= Data.size()) {
        Hex += "  ";
        continue;
      }
      std::snprintf(Field, sizeof(Field), "%02x", Data[Index]);
      Hex += Field;
      Shown += Data[Index] >= 0x20 && Data[Index] < 0x7F ? (char)Data[Index] : '.';
    }
    Lines += Indent + Hex + "  " + Shown + "\n";
  }
  return Lines;
}

std::string OptionalDataLines(const std::vector<UINT8>& Data, const std::string& Indent, bool ShowNone,
                              bool HexDump) {
  if (Data.empty()) return ShowNone ? Indent + "optional data: none\n" : "";
  std::string Count = std::to_string(Data.size()) + (Data.size() == 1 ? " byte:" : " bytes:");
  std::string Lines = Indent + "optional data: " + Count;
  // The dump starts on a line of its own, two spaces deeper; plain hexadecimal stays on the
  // heading's line.
  Lines += HexDump ? "\n" + HexDumpLines(Data, Indent + "  ") : " " + HexText(Data.data(), Data.size()) + "\n";
  std::string Text;
  // The text comes in addition to the bytes, so data that reads as text by chance still shows its
  // exact value.
  if (OptionalDataString(Data, &Text)) Lines += Indent + "optional data text: \"" + VisibleUtf8(Text) + "\"\n";
  return Lines;
}
