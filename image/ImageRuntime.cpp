// The few routines the compiler may emit calls to in a freestanding image. Built only into
// the image; the host build has its C library.
#include "support/Memory.h"

extern "C" {

void* memcpy(void* Destination, const void* Source, UINTN Length) {
  return CopyMayOverlap(Destination, Source, Length);
}

void* memmove(void* Destination, const void* Source, UINTN Length) {
  return CopyMayOverlap(Destination, Source, Length);
}

void* memset(void* Buffer, int Value, UINTN Length) {
  if (Value == 0) return ZeroBytes(Buffer, Length);
  UINT8* Bytes = (UINT8*)Buffer;
  for (UINTN Index = 0; Index < Length; ++Index) Bytes[Index] = (UINT8)Value;
  return Buffer;
}

int memcmp(const void* Left, const void* Right, UINTN Length) {
  const UINT8* A = (const UINT8*)Left;
  const UINT8* B = (const UINT8*)Right;
  for (UINTN Index = 0; Index < Length; ++Index) {
    if (A[Index] != B[Index]) return A[Index] < B[Index] ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
