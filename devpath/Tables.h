// The converter contracts and the three dispatch tables, with the lookup of a row.
#pragma once
#include "devpath/TextBuffer.h"

// A converter, and everything it calls on its way (the text buffer, the shared helpers, the
// parameter and number readers, the pool and copy helpers), is EFIAPI or inline: on the
// host an EFIAPI routine that calls an ordinary one saves and restores xmm6-15, which the
// firmware's convention keeps and the host's does not. Only the print engine's doors
// (AppendFormatted, FormatUnicode) pay that save, once for a piece that needs the engine;
// the test abi.converter_paths_keep_xmm6_to_xmm15 names any other in the host build.
typedef VOID(EFIAPI* NODE_TO_TEXT_CONVERTER)(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                                             BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// Text is the writable parameter text between the parentheses, never NULL (the walker
// hands every converter a text, so none tests for NULL); the caller owns the node.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* TEXT_TO_NODE_CONVERTER)(CHAR16* Text);

struct NODE_TO_TEXT_ROW {
  UINT8 Type;
  UINT8 SubType;
  NODE_TO_TEXT_CONVERTER Converter;
};

struct TEXT_TO_NODE_ROW {
  const CHAR16* Keyword;
  TEXT_TO_NODE_CONVERTER Converter;
};

struct NODE_TYPE_NAME_ROW {
  UINT8 Type;
  const CHAR16* Name;
};

// The most rows a table may have: the lookup indexes keep a row number in a byte.
#define MAX_TABLE_ROWS 254

// The three tables, gathered at compile time from the tables of the node families where
// they are defined (Tables.cpp), which counts their rows. Each table is its rows and one
// terminating row after them; read it from its first row, below.
struct NODE_TO_TEXT_TABLE;
struct TEXT_TO_NODE_TABLE;
struct NODE_TYPE_NAME_TABLE;
IMAGE_EXPORTED const NODE_TO_TEXT_TABLE NodeToTextTable;
IMAGE_EXPORTED const TEXT_TO_NODE_TABLE TextToNodeTable;
IMAGE_EXPORTED const NODE_TYPE_NAME_TABLE NodeTypeNameTable;

// A table's rows begin where the table does.
static inline const NODE_TO_TEXT_ROW* NodeToTextRows() { return (const NODE_TO_TEXT_ROW*)&NodeToTextTable; }
static inline const TEXT_TO_NODE_ROW* TextToNodeRows() { return (const TEXT_TO_NODE_ROW*)&TextToNodeTable; }
static inline const NODE_TYPE_NAME_ROW* NodeTypeNameRows() { return (const NODE_TYPE_NAME_ROW*)&NodeTypeNameTable; }

// The first row of a table for a node's type and subtype, or for the keyword Keyword[0,
// Length) (exact, case-sensitive); NULL when the table has none. Indexes built from the
// tables at compile time: the cost does not grow with a row's place in its table.
const NODE_TO_TEXT_ROW* EFIAPI FindNodeToTextRow(UINT8 Type, UINT8 SubType);
const TEXT_TO_NODE_ROW* FindTextToNodeRow(const CHAR16* Keyword, UINTN Length);
