// The text of a decoded load option, shared by the commands that show one: attribute
// names, one line per path instance, and the optional data shown apart from the paths.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/LoadOption.h"

// "0x00000109 (active, hidden, category app)"; bits without a name as "other 0x...". The
// category words belong to boot entries; for the other kinds (drivers, system preparation,
// recovery) a category field is named only when it is not zero.
std::string LoadOptionAttributesText(UINT32 Attributes, bool BootCategory = true);
// The marks of an entry's line, all but "active": "hidden, force-reconnect, app" as they
// apply, then any other category and unnamed bits; "" when none applies.
std::string LoadOptionMarks(UINT32 Attributes, bool BootCategory);

// The data as text when it is UTF-16 through and through: an even length, surrogates only
// in pairs, no control characters or noncharacters, and at most a final NUL. FALSE
// otherwise, and for data with no character before that NUL.
bool OptionalDataText(const std::vector<UINT8>& Data, std::u16string* Text);

// One instance's text; Path counts the device paths of the list.
struct PATH_TEXT {
  size_t Path;
  std::u16string Text;
};
// The texts of the list's instances. FALSE with the reason when the list does not split or
// a text cannot be made; Texts then holds those of the whole paths before the fault.
bool PathTexts(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly, bool AllowShortcuts,
               std::vector<PATH_TEXT>* Texts, std::string* Why);

// The data as UTF-8 text, when it is one of, in this order: printable ASCII (a loader's
// "BO" marker stays two letters), UTF-8 text with no control characters, UTF-16 text as
// OptionalDataText takes it; the first two with at most a final NUL, which is not kept.
// FALSE otherwise.
bool OptionalDataString(const std::vector<UINT8>& Data, std::string* Text);

// xxd's layout: offset, eight groups of two bytes in hexadecimal, the printable bytes.
std::string HexDumpLines(const std::vector<UINT8>& Data, const std::string& Indent);

// "path[P]: TEXT" for each instance, P counting the device paths of the list, so instances
// of one path share their P. FALSE with the reason when the list does not split or a
// text cannot be made.
bool FilePathLines(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly,
                   bool AllowShortcuts, const std::string& Indent, std::string* Lines, std::string* Why);

// "optional data: N bytes: HEX" (or "N bytes:" and the hex dump, with HexDump) and, when it
// is text, "optional data text: "TEXT"". With no data: "optional data: none" when ShowNone,
// else nothing.
std::string OptionalDataLines(const std::vector<UINT8>& Data, const std::string& Indent, bool ShowNone,
                              bool HexDump = false);
