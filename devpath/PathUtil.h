// Whole-path helpers shared by the walkers and the host tools: bounded checking and sizing
// of a binary path, building a path node by node, and the faults both directions report.
#pragma once
#include "devpath/DevicePath.h"

enum DEVICE_PATH_FAULT {
  DevicePathNoFault,
  DevicePathNullInput,
  DevicePathOutOfResources,
  // Binary paths; the position is a byte offset.
  DevicePathHeaderCut,      // fewer than 4 bytes left where a node header should start
  DevicePathNodeTooShort,   // Length below 4
  DevicePathNodePastEnd,    // Length runs past the end of the buffer
  DevicePathNoEndNode,      // the buffer ends before an end-of-entire-path node
  DevicePathBytesAfterEnd,  // only when the caller asks for an exact size
  // Texts; the position is a character offset.
  DevicePathTextTooLong,
  DevicePathUnclosedParenthesis,
  DevicePathUnopenedParenthesis,
  DevicePathUnknownKeyword,
  DevicePathTextAfterNode,   // anything after the ')' that closes a node's parameters
  DevicePathNodeNotBuilt,    // the keyword's converter returned no node
  DevicePathFilePathTooLong, // a bare path whose node Length would pass 65535
  DevicePathSeveralNodes,    // a separator where a single node was asked for
  DEVICE_PATH_FAULT_COUNT
};

// What went wrong and where (byte offset in a binary path, character offset in a text).
struct DEVICE_PATH_ERROR {
  DEVICE_PATH_FAULT Fault;
  UINTN Position;
};

static inline VOID SetDevicePathError(DEVICE_PATH_ERROR* Error, DEVICE_PATH_FAULT Fault, UINTN Position) {
  if (Error == NULL) return;
  Error->Fault = Fault;
  Error->Position = Position;
}

// A short ASCII description of the fault, e.g. "node Length is below 4".
const CHAR8* DevicePathFaultText(DEVICE_PATH_FAULT Fault);

// Size in bytes of the path at Path up to and including its end-of-entire-path node,
// reading nothing at or past Path + MaxSize. 0 when a node is shorter than its header,
// runs past MaxSize, or no end node is reached; Error (may be NULL) then says where.
UINTN EFIAPI CheckDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN MaxSize, DEVICE_PATH_ERROR* Error);

static inline const EFI_DEVICE_PATH_PROTOCOL* NextDeviceNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return (const EFI_DEVICE_PATH_PROTOCOL*)((const UINT8*)Node + NodeLength(Node));
}

// A path under construction in pool memory. Fresh: all fields zero. The holder frees Bytes
// with FreeBuffer unless it takes the finished path.
struct DEVICE_PATH_BUILDER {
  UINT8* Bytes;
  UINTN Length;  // bytes in use
  UINTN Size;    // bytes allocated
};

// Copies the node (Length bytes) to the end of the path; FALSE when memory runs out, with
// the path built so far left intact.
BOOLEAN AppendDeviceNode(DEVICE_PATH_BUILDER* Builder, const EFI_DEVICE_PATH_PROTOCOL* Node);
// Appends the end node and hands over the path; NULL when memory runs out (Bytes stays
// owned by the builder then).
EFI_DEVICE_PATH_PROTOCOL* FinishDevicePath(DEVICE_PATH_BUILDER* Builder);
