// Plain twins of the two text walkers: the text cut into node texts one character at a
// time, the keyword looked up row by row, the parameter text copied character by character,
// the path gathered in a vector. They share no code with devpath/Walkers (nor its table
// index); only the converters are the ones of the table they are given, the same rows the
// walkers call.
#pragma once
#include <vector>

#include "devpath/PathUtil.h"
#include "devpath/Tables.h"

namespace plain {

// What a walker gives back: the bytes of the node or path (through its end node), or none,
// and the fault it reports.
struct WALK_RESULT {
  bool Built;
  std::vector<UINT8> Bytes;
  DEVICE_PATH_ERROR Error;
};

// Table is the TextToNodeTable whose converters build the nodes; Free returns a node they
// built to its pool.
struct TEXT_WALKER {
  const TEXT_TO_NODE_ROW* Table;
  VOID (*Free)(VOID* Node);
};

WALK_RESULT TextToDeviceNode(const TEXT_WALKER& Walker, const CHAR16* Text);
WALK_RESULT TextToDevicePath(const TEXT_WALKER& Walker, const CHAR16* Text);

}  // namespace plain
