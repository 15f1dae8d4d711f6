// The row a node family gives each of its node kinds, and the converters a row makes from a
// routine and the constant it binds. Each family file ends with one table of such rows;
// Tables.cpp gathers them into the three dispatch tables at compile time.
#pragma once
#include "devpath/Tables.h"

// A row holds no place in a table.
#define NO_TABLE_ROW 0xFF

// One node kind: the NodeToTextTable row it fills, at NodeRow, and the TextToNodeTable row
// of its keyword, at KeywordRow. A kind with a keyword only (PciRoot) or with a node row
// only (the end of an instance) leaves the other half empty, its place NO_TABLE_ROW. The
// places are those of the exported tables, whose order interleaves the families; the
// gathering proves that each place is filled once.
struct NODE_KIND {
  UINT8 NodeRow;
  NODE_TO_TEXT_ROW Node;
  UINT8 KeywordRow;
  TEXT_TO_NODE_ROW Keyword;
};

// The three shapes of a row, so that a family's table reads one kind a line.
constexpr NODE_KIND NodeAndKeyword(UINT8 NodeRow, UINT8 Type, UINT8 SubType, NODE_TO_TEXT_CONVERTER ToText,
                                   UINT8 KeywordRow, const CHAR16* Keyword, TEXT_TO_NODE_CONVERTER FromText) {
  return {NodeRow, {Type, SubType, ToText}, KeywordRow, {Keyword, FromText}};
}

constexpr NODE_KIND NodeOnly(UINT8 NodeRow, UINT8 Type, UINT8 SubType, NODE_TO_TEXT_CONVERTER ToText) {
  return {NodeRow, {Type, SubType, ToText}, NO_TABLE_ROW, {NULL, NULL}};
}

constexpr NODE_KIND KeywordOnly(UINT8 KeywordRow, const CHAR16* Keyword, TEXT_TO_NODE_CONVERTER FromText) {
  return {NO_TABLE_ROW, {0, 0, NULL}, KeywordRow, {Keyword, FromText}};
}

// The converters of a row that binds a constant: one routine then serves several kinds
// or keywords (the field nodes, the short ACPI keywords, the vendor types), called with
// the row's Arguments after the node or the text. A node-to-text routine that binds a
// constant takes neither flag.
template <auto Write, auto... Arguments>
VOID EFIAPI BoundToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  Write(Buffer, Node, Arguments...);
}

template <auto Parse, auto... Arguments>
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BoundFromText(CHAR16* Text) {
  return Parse(Text, Arguments...);
}
