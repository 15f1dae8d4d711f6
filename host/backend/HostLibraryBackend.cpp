#include "host/backend/LibraryBackend.h"
#include "host/platform/HostPlatform.h"
#include "support/Memory.h"
#include "support/Print.h"

namespace {

VOID FreeHostResult(VOID* Result) {
  if (Result != NULL) FreeBuffer(Result);
}

// The host heap keeps no record of its blocks; the sanitizer builds find misuse there.
const char* HostPoolFault() { return NULL; }

const LIBRARY_BACKEND HostBackend = {
    "host",
    DeviceNodeToText,
    DevicePathToText,
    DevicePathToTextWithError,
    TextToDeviceNode,
    TextToDeviceNodeWithError,
    TextToDevicePath,
    TextToDevicePathWithError,
    NodeToTextRows(),
    TextToNodeRows(),
    NodeTypeNameRows(),
    FormatUnicode,
    FormatWithFlags,
    FreeHostResult,
    HostFailAllocation,
    HostAllocationFailed,
    HostLiveAllocations,
    HostPoolFault,
};

}  // namespace

const LIBRARY_BACKEND* HostLibraryBackend() { return &HostBackend; }
