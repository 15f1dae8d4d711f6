#include "host/bootconfig/SavedConfiguration.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/devpath-tool/ToolText.h"

namespace {

// Insertion order: the document reads in the order boot-entries lists.
using Json = nlohmann::ordered_json;

const char kSchemaKey[] = "schema";
const char kVersionKey[] = "schema_version";
const char kConsolesKey[] = "consoles";

// The document's keys, each holding one variable (or null) or a list of them.
struct DOCUMENT_KEY {
  std::string Key;
  bool List;
};

std::vector<DOCUMENT_KEY> DocumentKeys() {
  std::vector<DOCUMENT_KEY> Keys = {{"boot_current", false}, {"boot_next", false}, {"timeout", false}};
  for (unsigned Index = 0; Index < kOptionFamilyCount; ++Index) {
    const OPTION_FAMILY& Family = kOptionFamilies[Index];
    if (Family.OrderName != NULL) Keys.push_back({Family.OrderKey, false});
    Keys.push_back({Family.EntriesKey, true});
  }
  Keys.push_back({kConsolesKey, true});
  return Keys;
}

// The key a variable stands under; "" for a name that is no variable of the configuration.
std::string KeyOf(const std::string& Name) {
  VARIABLE_ROLE Role = VariableRole(Name);
  switch (Role.Kind) {
    case VariableKindNumber:
      return Name == "BootCurrent" ? "boot_current" : "boot_next";
    case VariableKindTimeout:
      return "timeout";
    case VariableKindOrder:
      return Role.Family->OrderKey;
    case VariableKindOption:
      return Role.Family->EntriesKey;
    case VariableKindConsole:
      return kConsolesKey;
    case VariableKindNone:
    case VariableKindBadName:
      break;
  }
  return "";
}

// Where the variable stands in the document: its key's place, then its place in the list.
std::pair<size_t, size_t> DocumentPlace(const std::string& Name) {
  std::vector<DOCUMENT_KEY> Keys = DocumentKeys();
  std::string Key = KeyOf(Name);
  size_t KeyIndex = 0;
  while (KeyIndex < Keys.size() && Keys[KeyIndex].Key != Key) ++KeyIndex;
  VARIABLE_ROLE Role = VariableRole(Name);
  size_t Within = Role.Kind == VariableKindOption ? Role.Number : 0;
  for (unsigned Index = 0; Index < kConsoleVariableCount; ++Index) {
    if (Name == kConsoleVariables[Index]) Within = Index;
  }
  return {KeyIndex, Within};
}

std::string Utf8(const std::u16string& Text) { return Utf16ToUtf8(Text.c_str()); }

Json ErrorValue(const std::string& Error) { return Error.empty() ? Json(nullptr) : Json(Error); }

// The fields of a load option, as boot-entries --json gives them (its error apart).
void AddEntryFields(const LIBRARY_BACKEND* Library, const std::vector<UINT8>& Data, Json* Object) {
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error;
  LOAD_OPTION_STAGE Stage = DecodeLoadOptionFields(Data.data(), Data.size(), &Option, &Error);
  bool Attributes = Stage >= LoadOptionReadAttributes;
  bool Fields = Stage >= LoadOptionReadFields;
  auto Flag = [&](UINT32 Bit) { return Attributes ? Json((Option.Attributes & Bit) != 0) : Json(nullptr); };
  std::vector<PATH_TEXT> Paths;
  std::string Why;
  if (Fields) PathTexts(Library, Option.FilePathList, false, false, &Paths, &Why);
  Json PathValues = Json::array();
  for (const PATH_TEXT& Path : Paths) PathValues.push_back(Utf8(Path.Text));
  std::string Text;
  bool HasText = Fields && OptionalDataString(Option.OptionalData, &Text);
  (*Object)["attributes"] = Attributes ? Json(Option.Attributes) : Json(nullptr);
  (*Object)["active"] = Flag(LOAD_OPTION_ACTIVE);
  (*Object)["hidden"] = Flag(LOAD_OPTION_HIDDEN);
  (*Object)["force_reconnect"] = Flag(LOAD_OPTION_FORCE_RECONNECT);
  (*Object)["category"] = Attributes ? Json((Option.Attributes & LOAD_OPTION_CATEGORY) >> 8) : Json(nullptr);
  (*Object)["description"] = Stage >= LoadOptionReadDescription ? Json(Utf8(Option.Description)) : Json(nullptr);
  (*Object)["paths"] = PathValues;
  (*Object)["optional_data"] =
      Fields ? Json(HexText(Option.OptionalData.data(), Option.OptionalData.size())) : Json(nullptr);
  (*Object)["optional_data_text"] = HasText ? Json(Text) : Json(nullptr);
}

// A variable's object: what a restore writes, then what the bytes decode to. A field that
// does not decode is null, and "error" says why, as in the listing.
Json VariableObject(const LIBRARY_BACKEND* Library, const SAVED_VARIABLE& Saved) {
  const VARIABLE& Variable = Saved.Variable;
  Json Object;
  Object["variable"] = Saved.Name;
  Object["variable_attributes"] = Variable.HasAttributes ? Json(Variable.Attributes) : Json(nullptr);
  Object["data"] = HexText(Variable.Data.data(), Variable.Data.size());
  Object["restorable"] = IsRestorable(Saved);
  std::string Error = SavedVariableError(Library, Saved);
  VARIABLE_ROLE Role = VariableRole(Saved.Name);
  const std::vector<UINT8>& Data = Variable.Data;
  UINT16 Value = 0;
  std::string Why;
  DecodeUint16(Saved.Name, Data, &Value, &Why);  // a variable of another size has its Error
  switch (Role.Kind) {
    case VariableKindNumber:
      Object["value"] = Error.empty() ? Json(EntryNumberText(Value)) : Json(nullptr);
      break;
    case VariableKindTimeout:
      Object["value"] = Error.empty() ? Json(Value) : Json(nullptr);
      break;
    case VariableKindOrder: {
      std::vector<UINT16> Order;
      std::string Why;
      Json Numbers = Json::array();
      bool Whole = DecodeEntryNumbers(Saved.Name, Data, &Order, &Why);
      for (UINT16 Number : Order) Numbers.push_back(EntryNumberText(Number));
      Object["value"] = Whole ? Numbers : Json(nullptr);
      break;
    }
    case VariableKindOption:
      AddEntryFields(Library, Data, &Object);
      break;
    case VariableKindConsole: {
      std::vector<PATH_TEXT> Paths;
      std::string Why;
      if (!Data.empty()) PathTexts(Library, Data, false, false, &Paths, &Why);
      Json PathValues = Json::array();
      for (const PATH_TEXT& Path : Paths) PathValues.push_back(Utf8(Path.Text));
      Object["paths"] = PathValues;
      break;
    }
    case VariableKindNone:
    case VariableKindBadName:
      break;
  }
  Object["error"] = ErrorValue(Error);
  return Object;
}

bool Fail(std::string* Why, const std::string& Reason) {
  *Why = Reason;
  return false;
}

// One line of a JSON value, for a message; long values are cut.
std::string Shown(const Json& Value) {
  std::string Text = Value.dump(-1, ' ', true, Json::error_handler_t::replace);
  return Text.size() > 120 ? Text.substr(0, 117) + "..." : Text;
}

// A variable's object read back: its name, attribute word and bytes, then each decoded
// field compared with what those bytes decode to.
bool ParseVariable(const LIBRARY_BACKEND* Library, const std::string& Key, const Json& Object, SAVED_VARIABLE* Saved,
                   std::string* Why) {
  if (!Object.is_object()) return Fail(Why, "\"" + Key + "\" holds " + Shown(Object) + ", not a variable object");
  auto Name = Object.find("variable");
  if (Name == Object.end() || !Name->is_string()) {
    return Fail(Why, "\"" + Key + "\" holds a variable object without its \"variable\" name");
  }
  std::string Stem = Name->get<std::string>();
  if (KeyOf(Stem) != Key) return Fail(Why, "\"" + Key + "\" holds " + Shown(*Name) + ", which does not belong there");
  const std::string Prefix = Stem + ": ";
  auto Attributes = Object.find("variable_attributes");
  if (Attributes == Object.end() ||
      !(Attributes->is_null() || (Attributes->is_number_unsigned() && Attributes->get<UINT64>() <= 0xFFFFFFFFu))) {
    return Fail(Why, Prefix + "\"variable_attributes\" is not a 32-bit number or null");
  }
  auto Data = Object.find("data");
  if (Data == Object.end() || !Data->is_string()) return Fail(Why, Prefix + "\"data\" is not a string of hexadecimal");
  std::vector<UINT8> Bytes;
  size_t BadOffset = 0;
  std::string Reason;
  if (!ParseHexText(Data->get<std::string>(), &Bytes, &BadOffset, &Reason)) {
    return Fail(Why, Prefix + "\"data\": " + Reason + " at character offset " + std::to_string(BadOffset));
  }
  if (Bytes.size() > MAX_VARIABLE_FILE_SIZE - sizeof(UINT32)) return Fail(Why, Prefix + "\"data\" is too large");
  bool HasAttributes = !Attributes->is_null();
  *Saved = SAVED_VARIABLE{Stem, VARIABLE{HasAttributes, HasAttributes ? Attributes->get<UINT32>() : 0, Bytes, 0}};
  Json Decoded = VariableObject(Library, *Saved);
  for (const auto& Field : Decoded.items()) {
    // The name, the attribute word and the bytes were read above; the rest must follow from them.
    if (Field.key() == "variable" || Field.key() == "variable_attributes" || Field.key() == "data") continue;
    auto Given = Object.find(Field.key());
    if (Given != Object.end() && *Given == Field.value()) continue;
    return Fail(Why, Prefix + "\"" + Field.key() + "\" is " + (Given == Object.end() ? "missing" : Shown(*Given)) +
                         ", but its bytes say " + Shown(Field.value()));
  }
  return true;
}

}  // namespace

bool ReadBootConfiguration(const VARIABLE_STORE& Store, std::vector<SAVED_VARIABLE>* Variables,
                           std::vector<std::string>* Skipped, std::string* Why) {
  std::set<std::string> Stems;
  std::set<std::string> Misnamed;
  auto Each = [&](const std::string& Name) {
    std::string Stem = Name;
    HasGlobalVariableSuffix(Name, &Stem);
    VARIABLE_KIND Kind = VariableRole(Stem).Kind;
    if (Kind == VariableKindBadName) {
      Misnamed.insert(Stem);
    } else if (Kind != VariableKindNone) {
      Stems.insert(Stem);
    }
  };
  if (!ForEachDirectoryName(Store.Directory, Each, Why)) return false;
  std::vector<SAVED_VARIABLE> Read;
  for (const std::string& Stem : Stems) {
    SAVED_VARIABLE Saved = {Stem, {}};
    std::string Reason;
    if (!ReadStoreVariable(Store, Stem, &Saved.Variable, &Reason)) {
      return Fail(Why, Stem + ": " + (Reason.empty() ? "removed while it was read" : Reason));
    }
    Read.push_back(Saved);
  }
  std::stable_sort(Read.begin(), Read.end(), [](const SAVED_VARIABLE& Left, const SAVED_VARIABLE& Right) {
    return DocumentPlace(Left.Name) < DocumentPlace(Right.Name);
  });
  *Variables = Read;
  Skipped->assign(Misnamed.begin(), Misnamed.end());
  return true;
}

std::string SavedVariableError(const LIBRARY_BACKEND* Library, const SAVED_VARIABLE& Saved) {
  // The document holds the data alone: offsets count from its start, not the file's.
  VARIABLE Data = Saved.Variable;
  Data.DataOffset = 0;
  std::vector<UINT16> Order;
  return ShowVariable(Library, Saved.Name, VariableRole(Saved.Name), Data, SHOW_FLAGS{false, false, false, false}, &Order)
      .Error;
}

bool IsRestorable(const SAVED_VARIABLE& Saved) {
  const VARIABLE& Variable = Saved.Variable;
  return Saved.Name != "BootCurrent" && (!Variable.HasAttributes || (Variable.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0);
}

std::string SavedConfigurationText(const LIBRARY_BACKEND* Library, const std::vector<SAVED_VARIABLE>& Variables) {
  Json Document;
  Document[kSchemaKey] = SAVED_CONFIGURATION_SCHEMA;
  Document[kVersionKey] = SAVED_CONFIGURATION_VERSION;
  for (const DOCUMENT_KEY& Key : DocumentKeys()) Document[Key.Key] = Key.List ? Json::array() : Json(nullptr);
  for (const SAVED_VARIABLE& Saved : Variables) {
    Json& Slot = Document[KeyOf(Saved.Name)];
    if (Slot.is_array()) {
      Slot.push_back(VariableObject(Library, Saved));
    } else {
      Slot = VariableObject(Library, Saved);
    }
  }
  // Every string is UTF-8 already (a lone surrogate became U+FFFD); replace is a last guard.
  return Document.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}

bool ParseSavedConfiguration(const LIBRARY_BACKEND* Library, const std::string& Text,
                             std::vector<SAVED_VARIABLE>* Variables, std::string* Why) {
  Json Document;
  try {
    Document = Json::parse(Text);
  } catch (const Json::parse_error& Error) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ...": the part
    // after the library's tag.
    std::string Message = Error.what();
    size_t Tag = Message.find("] ");
    return Fail(Why, "not JSON: " + (Tag == std::string::npos ? Message : Message.substr(Tag + 2)));
  }
  const std::string kNotOurs = std::string("not a saved boot configuration (no \"") + kSchemaKey + "\": \"" +
                               SAVED_CONFIGURATION_SCHEMA + "\")";
  if (!Document.is_object()) return Fail(Why, kNotOurs);
  auto Schema = Document.find(kSchemaKey);
  if (Schema == Document.end() || *Schema != SAVED_CONFIGURATION_SCHEMA) return Fail(Why, kNotOurs);
  auto Version = Document.find(kVersionKey);
  if (Version == Document.end() || *Version != SAVED_CONFIGURATION_VERSION) {
    return Fail(Why, "schema version " + (Version == Document.end() ? std::string("missing") : Shown(*Version)) +
                         ": this devpath reads version " + std::to_string(SAVED_CONFIGURATION_VERSION) + " only");
  }
  std::vector<SAVED_VARIABLE> Read;
  std::set<std::string> Names;
  auto Take = [&](const std::string& Key, const Json& Object) {
    SAVED_VARIABLE Saved;
    if (!ParseVariable(Library, Key, Object, &Saved, Why)) return false;
    if (!Names.insert(Saved.Name).second) return Fail(Why, Saved.Name + " is saved twice");
    Read.push_back(Saved);
    return true;
  };
  for (const DOCUMENT_KEY& Key : DocumentKeys()) {
    auto Value = Document.find(Key.Key);
    if (Value == Document.end()) return Fail(Why, "the document has no \"" + Key.Key + "\"");
    if (Key.List && !Value->is_array()) return Fail(Why, "\"" + Key.Key + "\" is not a list");
    if (Key.List) {
      for (const Json& Object : *Value) {
        if (!Take(Key.Key, Object)) return false;
      }
    } else if (!Value->is_null() && !Take(Key.Key, *Value)) {
      return false;
    }
  }
  *Variables = Read;
  return true;
}
