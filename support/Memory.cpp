#include "support/Memory.h"

#include "support/Arithmetic.h"

EFI_BOOT_SERVICES* DriverBootServices = NULL;

VOID* EFIAPI CopyMayOverlap(VOID* Destination, const VOID* Source, UINTN Length) {
  UINT8* To = (UINT8*)Destination;
  const UINT8* From = (const UINT8*)Source;
  if (Length == 0 || To == From) return Destination;

  // Addresses are compared as integers: the ranges may belong to unrelated objects.
  UINTN ToAddress = (UINTN)To;
  UINTN FromAddress = (UINTN)From;
  if (FromAddress + Length <= ToAddress || ToAddress + Length <= FromAddress) {
    CopyDisjoint(To, From, Length);
    return Destination;
  }
  if (FromAddress >= ToAddress) {
    // A forward copy is safe here: each word is read before any later word is written,
    // and a destination below the source never overtakes the source cursor.
    UINTN Words = Length / 8;
    for (UINTN Index = 0; Index < Words; ++Index) StoreWord(To + Index * 8, LoadWord(From + Index * 8));
    for (UINTN Index = Words * 8; Index < Length; ++Index) To[Index] = From[Index];
    return Destination;
  }

  // The destination starts inside the source: copy from the end so no byte is
  // overwritten before it is read.
  for (UINTN Index = Length; Index > 0; --Index) To[Index - 1] = From[Index - 1];
  return Destination;
}

// As in CopyDisjoint, the last word may overlap the one before it.
VOID* EFIAPI ZeroBytes(VOID* Buffer, UINTN Length) {
  UINT8* Bytes = (UINT8*)Buffer;
  if (Length >= 8) {
    for (UINTN Index = 0; Index + 8 < Length; Index += 8) StoreWord(Bytes + Index, 0);
    StoreWord(Bytes + Length - 8, 0);
    return Buffer;
  }
  if (Length >= 4) {
    StoreHalfWord(Bytes, 0);
    StoreHalfWord(Bytes + Length - 4, 0);
    return Buffer;
  }
  // One to three bytes: the first, the last and the middle one.
  if (Length > 0) {
    Bytes[0] = 0;
    Bytes[Length - 1] = 0;
    Bytes[Length / 2] = 0;
  }
  return Buffer;
}

// Whatever the pool leaves in the pointer on failure is not trusted.
VOID* EFIAPI AllocateBuffer(UINTN Size) {
  VOID* Buffer = NULL;
  EFI_STATUS Status = DriverBootServices->AllocatePool(EfiBootServicesData, Size, &Buffer);
  if (EFI_ERROR(Status)) return NULL;
  return Buffer;
}

// A fresh buffer lies apart from any source.
VOID* AllocateCopy(UINTN Size, const VOID* Source) {
  VOID* Buffer = AllocateBuffer(Size);
  if (Buffer == NULL) return NULL;
  CopyDisjoint(Buffer, Source, Size);
  return Buffer;
}

// On failure the old buffer stays as it was and still belongs to the caller.
VOID* ReallocateBuffer(UINTN OldSize, UINTN NewSize, VOID* OldBuffer) {
  VOID* Buffer = AllocateBuffer(NewSize);
  if (Buffer == NULL) return NULL;
  ZeroBytes(Buffer, NewSize);
  if (OldBuffer != NULL) {
    CopyMayOverlap(Buffer, OldBuffer, Smaller(OldSize, NewSize));
    FreeBuffer(OldBuffer);
  }
  return Buffer;
}

VOID EFIAPI FreeBuffer(VOID* Buffer) { DriverBootServices->FreePool(Buffer); }

VOID* GrowBuffer(VOID* Buffer, UINTN Used, UINTN* Size, UINTN Needed) {
  if (*Size >= Needed) return Buffer;
  UINTN NewSize = GrownSize(*Size, Needed);
  VOID* Grown = ReallocateBuffer(Used, NewSize, Buffer);
  if (Grown == NULL) return NULL;
  *Size = NewSize;
  return Grown;
}
