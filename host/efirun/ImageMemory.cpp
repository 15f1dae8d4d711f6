/*
 * Decides whether a range of bytes passed by the image lies in its sections, its stack or a live
 * pool buffer. ImageMayUse tries the three in turn, each through Holds, and a range must fit in
 * one of them whole; RefusePointer ends the run for a service that got a bad one.
 */
#include "host/efirun/ImageMemory.h"

#include <sys/mman.h>

#include "host/efirun/ImageSections.h"
#include "host/efirun/RunGuard.h"

namespace {

// Subtracts instead of adding Start and Size, so a huge Size cannot wrap around. With Length
// 0x1000 and Start at offset 0xFF0, Size 0x10 fits and 0x11 does not.
bool Holds(const UINT8* First, UINTN Length, const UINT8* Start, UINTN Size) {
  return Start >= First && (UINTN)(Start - First) <= Length && Size <= Length - (UINTN)(Start - First);
}

bool InImage(const LOADED_IMAGE& Image, const UINT8* Start, UINTN Size, MEMORY_USE Use) {
  if (!Holds(Image.Base, Image.Layout.SizeOfImage, Start, Size)) return false;
  UINT64 Rva = (UINT64)(Start - Image.Base);
  if (Use == MEMORY_READ && Rva + Size <= Image.Layout.SizeOfHeaders) return true;
  const PE_SECTION* Section = SectionAt(Image.Layout, Rva);
  // A range running from one section into the next is refused, even when both allow the use.
  if (Section == NULL || Rva + Size > (UINT64)Section->Rva + Section->LoadedSize) return false;
  int Protection = SectionProtection(Section->Characteristics);
  return (Protection & (Use == MEMORY_WRITE ? PROT_WRITE : PROT_READ)) != 0;
}

bool OnStack(const IMAGE_CALLER& Caller, const UINT8* Start, UINTN Size) {
  const UINT8* Top = GuardedStackTop();
  // A NULL StackStart, as for a caller without a stack, matches nothing.
  return Top != NULL && Caller.StackStart != NULL && Top > Caller.StackStart && Holds(Caller.StackStart, (UINTN)(Top - Caller.StackStart), Start, Size);
}

}  // namespace

bool InImageSections(const LOADED_IMAGE& Image, const VOID* Start, UINTN Size, MEMORY_USE Use) {
  return InImage(Image, (const UINT8*)Start, Size, Use);
}

const POOL_BUFFER* PoolBufferAt(const FIRMWARE& Firmware, const VOID* Address) {
  return PoolArenaBufferAt(Firmware.Pool, Address);
}

bool ImageMayUse(const FIRMWARE& Firmware, const IMAGE_CALLER& Caller, const VOID* Start, UINTN Size, MEMORY_USE Use) {
  if (Firmware.Image == NULL) return true;
  const UINT8* Bytes = (const UINT8*)Start;
  if (InImage(*Firmware.Image, Bytes, Size, Use) || OnStack(Caller, Bytes, Size)) return true;
  const POOL_BUFFER* Buffer = PoolBufferAt(Firmware, Start);
  return Buffer != NULL && Holds(Buffer->Start, Buffer->Size, Bytes, Size);
}

VOID RefusePointer(const IMAGE_CALLER& Caller, const char* Service, const char* Detail) {
  RUN_STOP Stop = {};
  Stop.Kind = RUN_STOP_BAD_POINTER;
  Stop.Service = Service;
  Stop.Detail = Detail;
  StopService(Stop, Caller.ReturnAddress);
}
