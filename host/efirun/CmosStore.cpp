#include "host/efirun/CmosStore.h"

namespace {

// The index port is write-only on a PC, so reading it gives the open-bus value.
UINT8 CmosRead(VOID* Context, UINT16 Port) {
  CMOS_STORE* Store = (CMOS_STORE*)Context;
  if (Port == PC_CMOS_DATA_PORT) return Store->Bytes[Store->Index];
  return 0xFF;
}

// Bit 7 of the index is the NMI mask on real hardware, not part of the address.
VOID CmosWrite(VOID* Context, UINT16 Port, UINT8 Value) {
  CMOS_STORE* Store = (CMOS_STORE*)Context;
  if (Port == PC_CMOS_INDEX_PORT) Store->Index = Value & (CMOS_SIZE - 1);
  if (Port == PC_CMOS_DATA_PORT) Store->Bytes[Store->Index] = Value;
}

}  // namespace

HOST_PORT_DEVICE CmosPortDevice(CMOS_STORE* Store) { return HOST_PORT_DEVICE{CmosRead, CmosWrite, Store}; }
