#include "driver/CmosFlag.h"

#include "support/Memory.h"
#include "uefi/PortIo.h"

const EFI_GUID CMOS_FLAG_PROTOCOL_GUID = CMOS_FLAG_PROTOCOL_GUID_VALUE;

const CMOS_FLAG_PROTOCOL CmosFlagInterface = {GetFlag, SetFlag};

// Selecting the byte and accessing it are one step for the CMOS: an interrupt handler
// that selected another byte in between would send the access there, and a SetFlag it
// interrupted would lose an update. Both calls therefore run their port accesses at
// TPL_HIGH_LEVEL, through the boot services the entry point recorded, and give the caller
// its level back. The CMOS byte is the only state.
BOOLEAN EFIAPI GetFlag(UINT8 Mask) {
  EFI_TPL CallerTpl = DriverBootServices->RaiseTPL(TPL_HIGH_LEVEL);
  IoWrite8(CMOS_INDEX_PORT, CMOS_FLAG_BYTE_INDEX);
  UINT8 Value = IoRead8(CMOS_DATA_PORT);
  DriverBootServices->RestoreTPL(CallerTpl);
  return (Value & Mask) != 0 ? TRUE : FALSE;
}

// The write-back always happens, also when nothing changes.
UINT8 EFIAPI SetFlag(UINT8 Mask, BOOLEAN Set) {
  EFI_TPL CallerTpl = DriverBootServices->RaiseTPL(TPL_HIGH_LEVEL);
  IoWrite8(CMOS_INDEX_PORT, CMOS_FLAG_BYTE_INDEX);
  UINT8 Value = IoRead8(CMOS_DATA_PORT);
  UINT8 Written = Set != 0 ? (UINT8)(Value | Mask) : (UINT8)(Value & (UINT8)~Mask);
  IoWrite8(CMOS_DATA_PORT, Written);
  DriverBootServices->RestoreTPL(CallerTpl);
  return Written;
}
