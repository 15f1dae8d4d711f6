// Which memory is the image's own, for the services that take pointers from it: its
// sections as their pages allow, its stack above the frame of the call, and the pool
// buffers it holds. Anything else the image hands a service is a fault of the image.
#pragma once
#include "host/efirun/Firmware.h"
#include "host/efirun/ImageCall.h"

enum MEMORY_USE { MEMORY_READ, MEMORY_WRITE };

// What a service knows of its caller, taken at the service's entry: where the call returns
// to, and where the caller's own stack begins, above the return address and the 32-byte
// home area that the calling convention gives the service. The thunk every service is
// reached through left both behind as it moved to the services' own stack.
struct IMAGE_CALLER {
  const VOID* ReturnAddress;
  const UINT8* StackStart;
};
inline IMAGE_CALLER ServiceCaller() {
  const UINT64* Stack = EfirunServiceCaller;
  return IMAGE_CALLER{(const VOID*)(UINTN)Stack[0], (const UINT8*)(Stack + 1) + 32};
}
#define IMAGE_CALLER_HERE() ServiceCaller()

// A pointer the image may not hand over is a fault of the image, as it would be on
// firmware that used it: the service Service stops the run at the call, Detail naming the
// argument.
[[noreturn]] VOID RefusePointer(const IMAGE_CALLER& Caller, const char* Service, const char* Detail);

// TRUE when the Size bytes at Start lie wholly in one place that the image may Use. Always
// TRUE for a firmware that knows no image (one run by a caller without the guard).
bool ImageMayUse(const FIRMWARE& Firmware, const IMAGE_CALLER& Caller, const VOID* Start, UINTN Size, MEMORY_USE Use);

// TRUE when the Size bytes at Start lie wholly in the headers (to read) or in one section of
// Image whose pages allow Use.
bool InImageSections(const LOADED_IMAGE& Image, const VOID* Start, UINTN Size, MEMORY_USE Use);

// The live pool buffer that holds Address, or NULL.
const POOL_BUFFER* PoolBufferAt(const FIRMWARE& Firmware, const VOID* Address);
