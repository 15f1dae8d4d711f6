#include "host/efirun/CallSite.h"

#include "host/efirun/ImageSections.h"

namespace {

#define CALL_DIRECT 0xE8
#define CALL_DIRECT_LENGTH 5
#define CALL_INDIRECT 0xFF
#define CALL_INDIRECT_REG 2  // the ModRM reg field that makes FF a call
#define CALL_LONGEST 8       // REX, FF, ModRM, SIB and a 32-bit displacement

bool IsRex(UINT8 Byte) { return (Byte & 0xF0) == 0x40; }

// The length of the FF /2 call that starts at Code, 0 when the bytes are none; reads no
// further than Available.
UINTN IndirectCallLength(const UINT8* Code, UINTN Available) {
  UINTN Length = Available > 0 && IsRex(Code[0]) ? 1 : 0;
  if (Length + 2 > Available || Code[Length] != CALL_INDIRECT) return 0;
  UINT8 ModRm = Code[Length + 1];
  if (((ModRm >> 3) & 7) != CALL_INDIRECT_REG) return 0;
  Length += 2;
  UINT8 Mod = ModRm >> 6;
  UINT8 Rm = ModRm & 7;
  if (Mod == 3) return Length;
  if (Rm == 4) {
    if (Length >= Available) return 0;
    bool NoBase = Mod == 0 && (Code[Length] & 7) == 5;
    Length += 1 + (NoBase ? 4 : 0);
  } else if (Mod == 0 && Rm == 5) {
    Length += 4;  // RIP-relative
  }
  if (Mod == 1) Length += 1;
  if (Mod == 2) Length += 4;
  return Length;
}

}  // namespace

bool CallBefore(const LOADED_IMAGE& Image, UINT64 ReturnRva, UINT64* CallRva) {
  const PE_LAYOUT& Layout = Image.Layout;
  if (ReturnRva >= CALL_DIRECT_LENGTH && CodeBytesAt(Layout, ReturnRva - CALL_DIRECT_LENGTH) >= CALL_DIRECT_LENGTH &&
      Image.Base[ReturnRva - CALL_DIRECT_LENGTH] == CALL_DIRECT) {
    *CallRva = ReturnRva - CALL_DIRECT_LENGTH;
    return true;
  }
  for (UINTN Length = 2; Length <= CALL_LONGEST && Length <= ReturnRva; ++Length) {
    UINT64 Start = ReturnRva - Length;
    if (CodeBytesAt(Layout, Start) < Length) continue;
    if (IndirectCallLength(Image.Base + Start, Length) != Length) continue;
    *CallRva = Start;
    return true;
  }
  return false;
}

bool CallSiteOf(const LOADED_IMAGE& Image, const VOID* ReturnAddress, UINT64* CallRva) {
  const UINT8* Return = (const UINT8*)ReturnAddress;
  if (Return < Image.Base || (UINTN)(Return - Image.Base) >= Image.Layout.SizeOfImage) return false;
  return CallBefore(Image, (UINT64)(Return - Image.Base), CallRva);
}
