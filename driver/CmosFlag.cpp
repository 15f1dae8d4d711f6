#include "driver/CmosFlag.h"

#include "uefi/PortIo.h"

const EFI_GUID CMOS_FLAG_PROTOCOL_GUID = CMOS_FLAG_PROTOCOL_GUID_VALUE;

const CMOS_FLAG_PROTOCOL CmosFlagInterface = {GetFlag, SetFlag};

// Both calls select the byte and access it unguarded; callers sharing the index port
// serialise themselves. The CMOS byte is the only state.
BOOLEAN EFIAPI GetFlag(UINT8 Mask) {
  IoWrite8(CMOS_INDEX_PORT, CMOS_FLAG_BYTE_INDEX);
  UINT8 Value = IoRead8(CMOS_DATA_PORT);
  return (Value & Mask) != 0 ? TRUE : FALSE;
}

// The write-back always happens, also when nothing changes.
UINT8 EFIAPI SetFlag(UINT8 Mask, BOOLEAN Set) {
  IoWrite8(CMOS_INDEX_PORT, CMOS_FLAG_BYTE_INDEX);
  UINT8 Value = IoRead8(CMOS_DATA_PORT);
  UINT8 Written = Set != 0 ? (UINT8)(Value | Mask) : (UINT8)(Value & (UINT8)~Mask);
  IoWrite8(CMOS_DATA_PORT, Written);
  return Written;
}
