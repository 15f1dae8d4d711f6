// The text of a decoded load option, shared by the commands that show one: attribute
// names, one line per path instance, and the optional data shown apart from the paths.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/devpath-tool/LoadOption.h"

// "0x00000109 (active, hidden, category app)"; bits without a name as "other 0x...".
std::string LoadOptionAttributesText(UINT32 Attributes);

// The data as text when it is UTF-16 through and through: an even length, surrogates only
// in pairs, no control characters or noncharacters, and at most a final NUL. FALSE
// otherwise, and for data with no character before that NUL.
bool OptionalDataText(const std::vector<UINT8>& Data, std::u16string* Text);

// "path[P]: TEXT" for each instance, P counting the device paths of the list, so instances
// of one path share their P. FALSE with the reason when the list does not split or a
// text cannot be made.
bool FilePathLines(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& List, bool DisplayOnly,
                   bool AllowShortcuts, const std::string& Indent, std::string* Lines, std::string* Why);

// "optional data: N bytes: HEX" and, when it is text, "optional data text: "TEXT"". With
// no data: "optional data: none" when ShowNone, else nothing.
std::string OptionalDataLines(const std::vector<UINT8>& Data, const std::string& Indent, bool ShowNone);
