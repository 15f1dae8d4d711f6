#include "host/devpath-tool/PathBytes.h"

#include "devpath/PathUtil.h"

namespace {

// A node must be exactly its Length bytes.
bool CheckNode(const UINT8* Bytes, size_t Size, DEVICE_PATH_ERROR* Error) {
  Error->Position = 0;
  if (Size < NODE_HEADER_LENGTH) {
    Error->Fault = DevicePathHeaderCut;
    return false;
  }
  UINTN Length = NodeLength((const EFI_DEVICE_PATH_PROTOCOL*)Bytes);
  if (Length < NODE_HEADER_LENGTH) {
    Error->Fault = DevicePathNodeTooShort;
    return false;
  }
  if (Length > Size) {
    Error->Fault = DevicePathNodePastEnd;
    return false;
  }
  if (Length < Size) {
    Error->Fault = DevicePathBytesAfterEnd;
    Error->Position = Length;
    return false;
  }
  return true;
}

bool CheckPath(const UINT8* Bytes, size_t Size, DEVICE_PATH_ERROR* Error) {
  // No bytes still is a place to look at, and the check reads none of it.
  static const UINT8 kNothing = 0;
  const UINT8* Start = Size == 0 ? &kNothing : Bytes;
  UINTN PathSize = CheckDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)Start, Size, Error);
  if (PathSize == 0) return false;
  if (PathSize < Size) {
    Error->Fault = DevicePathBytesAfterEnd;
    Error->Position = PathSize;
    return false;
  }
  return true;
}

}  // namespace

bool CheckPathBytes(const UINT8* Bytes, size_t Size, bool Node, DEVICE_PATH_ERROR* Error) {
  *Error = DEVICE_PATH_ERROR{DevicePathNoFault, 0};
  return Node ? CheckNode(Bytes, Size, Error) : CheckPath(Bytes, Size, Error);
}

CHAR16* CheckedPathText(const LIBRARY_BACKEND* Library, const UINT8* Bytes, size_t Size, bool Node,
                        bool DisplayOnly, bool AllowShortcuts) {
  const EFI_DEVICE_PATH_PROTOCOL* Input = (const EFI_DEVICE_PATH_PROTOCOL*)Bytes;
  if (Node) return Library->DeviceNodeToText(Input, DisplayOnly, AllowShortcuts);
  DEVICE_PATH_ERROR Error = {DevicePathNoFault, 0};
  return Library->DevicePathToTextWithError(Input, Size, DisplayOnly, AllowShortcuts, &Error);
}
