// Whole-path helpers shared by the walkers and the host tools.
#include "devpath/PathUtil.h"

#include "support/Memory.h"

namespace {

// DevicePathFaultText indexes this by the fault's value, so the texts must stand in the enum's
// order; a fault added in the middle of the enum needs its text at the same place here.
constexpr const CHAR8* kFaultTexts[DEVICE_PATH_FAULT_COUNT] = {
    "no fault",
    "no input",
    "out of memory",
    "node header cut short by the end of the path",
    "node Length is below 4",
    "node Length runs past the end of the path",
    "path has no end-of-entire-path node",
    "bytes after the end-of-entire-path node",
    "text longer than 1000000 characters",
    "'(' is never closed",
    "')' without a matching '('",
    "unknown node keyword",
    "text after the ')' that closes the node",
    "node cannot be built from its parameters",
    "file path too long for one node",
    "separator in a single node text",
};
// A text too few leaves the last entry NULL, which cannot be read at compile time, so the build
// stops. Two texts in the wrong order would still pass.
static_assert(kFaultTexts[DEVICE_PATH_FAULT_COUNT - 1][0] != 0, "one text for every fault");

}  // namespace

const CHAR8* DevicePathFaultText(DEVICE_PATH_FAULT Fault) {
  if ((UINTN)Fault >= DEVICE_PATH_FAULT_COUNT) return "unknown fault";
  return kFaultTexts[Fault];
}

UINTN EFIAPI CheckDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN MaxSize, DEVICE_PATH_ERROR* Error) {
  if (Path == NULL) {
    SetDevicePathError(Error, DevicePathNullInput, 0);
    return 0;
  }
  const UINT8* Bytes = (const UINT8*)Path;
  UINTN Offset = 0;
  for (;;) {
    // Cannot wrap: each Length is checked against Left before it is added, so Offset never passes
    // MaxSize.
    UINTN Left = MaxSize - Offset;
    if (Left == 0) {
      SetDevicePathError(Error, DevicePathNoEndNode, Offset);
      return 0;
    }
    // The header is read only once all four of its bytes are known to lie inside the buffer.
    if (Left < NODE_HEADER_LENGTH) {
      SetDevicePathError(Error, DevicePathHeaderCut, Offset);
      return 0;
    }
    const EFI_DEVICE_PATH_PROTOCOL* Node = (const EFI_DEVICE_PATH_PROTOCOL*)(Bytes + Offset);
    UINTN Length = NodeLength(Node);
    // A Length of 0 would keep Offset where it is and loop for ever.
    if (Length < NODE_HEADER_LENGTH) {
      SetDevicePathError(Error, DevicePathNodeTooShort, Offset);
      return 0;
    }
    if (Length > Left) {
      SetDevicePathError(Error, DevicePathNodePastEnd, Offset);
      return 0;
    }
    Offset += Length;
    if (IsEndOfPath(Node)) {
      SetDevicePathError(Error, DevicePathNoFault, Offset);
      return Offset;
    }
  }
}

BOOLEAN AppendDeviceNode(DEVICE_PATH_BUILDER* Builder, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINTN Length = NodeLength(Node);
  VOID* Grown = GrowBuffer(Builder->Bytes, Builder->Length, &Builder->Size, Builder->Length + Length);
  if (Grown == NULL) return FALSE;
  // The bytes may have moved, so a pointer into the path does not outlive an append.
  Builder->Bytes = (UINT8*)Grown;
  CopyMayOverlap(Builder->Bytes + Builder->Length, Node, Length);
  Builder->Length += Length;
  return TRUE;
}

EFI_DEVICE_PATH_PROTOCOL* FinishDevicePath(DEVICE_PATH_BUILDER* Builder) {
  if (!AppendDeviceNode(Builder, &EndDevicePath)) return NULL;
  EFI_DEVICE_PATH_PROTOCOL* Path = (EFI_DEVICE_PATH_PROTOCOL*)Builder->Bytes;
  // The caller owns the path now. Clearing the fields keeps the holder's FreeBuffer off it and
  // makes the builder fresh again.
  Builder->Bytes = NULL;
  Builder->Length = 0;
  Builder->Size = 0;
  return Path;
}
