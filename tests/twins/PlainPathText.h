// Plain twins of the two node-to-text walkers: the path checked node by node, each node
// written by its row's converter into a fresh text buffer of its own (the first row of the
// table that matches, found row by row), an empty text replaced by the generic form written
// here, and the pieces joined with "/" in a string. They share no code with devpath/Walkers
// (its room reservation, its one growing text, its generic form) nor with the path check.
#pragma once
#include <string>

#include "devpath/PathUtil.h"
#include "devpath/Tables.h"

namespace plain {

struct TEXT_RESULT {
  bool Built;
  std::u16string Text;
  DEVICE_PATH_ERROR Error;  // DevicePathToText only
};

// The tables of one build of the library and the release of the texts its converters write.
struct NODE_WALKER {
  const NODE_TO_TEXT_ROW* Table;
  const NODE_TYPE_NAME_ROW* Names;
  VOID (*Free)(VOID* Text);
};

TEXT_RESULT DeviceNodeToText(const NODE_WALKER& Walker, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                             BOOLEAN AllowShortcuts);
TEXT_RESULT DevicePathToText(const NODE_WALKER& Walker, const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size,
                             BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);

}  // namespace plain
