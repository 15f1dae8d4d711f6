// The generic keywords, which build a node of any type and subtype from its data in hex,
// and the names under which a node without a row of its own is written.
#include "devpath/NodeKind.h"
#include "devpath/Params.h"
#include "support/AddressParse.h"
#include "support/NumberParse.h"

namespace {

// Data that would carry Length past 65535 builds no node rather than a wrapped one.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseGenericNode(CHAR16* Text, UINT8 Type) {
  CHAR16* Cursor = Text;
  CHAR16* SubTypeText = NextParam(&Cursor);
  CHAR16* DataText = NextParam(&Cursor);
  UINTN DataLength = BoundedLength(DataText, MAX_TEXT_BOUND) / 2;
  if (DataLength > MAX_NODE_DATA_LENGTH) return NULL;

  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewNode(Type, (UINT8)ParseUint(SubTypeText), (UINT16)(NODE_HEADER_LENGTH + DataLength));
  if (Node == NULL) return NULL;
  // Data that is not all hexadecimal leaves the zeroed bytes in place.
  ParseHexBytes(DataText, 2 * DataLength, (UINT8*)Node + NODE_HEADER_LENGTH, DataLength);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI PathFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  UINT8 Type = (UINT8)NextUintParam(&Cursor);
  return ParseGenericNode(Cursor, Type);
}

// ---------------------------------------------------------------------- the family's kinds

// Each keyword's place in TextToNodeTable, the keyword and converter. A generic node is
// written by the walker, so none of them has a node row.
constexpr NODE_KIND kGenericKinds[] = {
    KeywordOnly(0,  u"Path",         PathFromText),
    KeywordOnly(1,  u"HardwarePath", BoundFromText<ParseGenericNode, HARDWARE_DEVICE_PATH>),
    KeywordOnly(8,  u"AcpiPath",     BoundFromText<ParseGenericNode, ACPI_DEVICE_PATH>),
    KeywordOnly(19, u"Msg",          BoundFromText<ParseGenericNode, MESSAGING_DEVICE_PATH>),
    KeywordOnly(70, u"MediaPath",    BoundFromText<ParseGenericNode, MEDIA_DEVICE_PATH>),
    KeywordOnly(83, u"BbsPath",      BoundFromText<ParseGenericNode, BBS_DEVICE_PATH>),
};

// The name of each type in the generic form: the type's generic keyword above, in the
// order of NodeTypeNameTable.
constexpr NODE_TYPE_NAME_ROW kGenericTypeNames[] = {
    {HARDWARE_DEVICE_PATH,  u"HardwarePath"},
    {ACPI_DEVICE_PATH,      u"AcpiPath"},
    {MESSAGING_DEVICE_PATH, u"Msg"},
    {MEDIA_DEVICE_PATH,     u"MediaPath"},
    {BBS_DEVICE_PATH,       u"BbsPath"},
};

}  // namespace
