// The battery-backed CMOS of the simulated PC: 128 bytes behind index port 0x70 and data
// port 0x71 (CmosFile keeps it between runs).
#pragma once
#include "host/platform/HostPlatform.h"

#define CMOS_SIZE 128
// The PC's own numbers, stated here apart from the driver so a wrong port in the driver
// shows in every run.
#define PC_CMOS_INDEX_PORT 0x70
#define PC_CMOS_DATA_PORT 0x71
// The byte efirun shows before and after each flag action.
#define PC_CMOS_FLAG_BYTE 0x48

struct CMOS_STORE {
  UINT8 Bytes[CMOS_SIZE];
  UINT8 Index;
};

// A port device over Store: a write to 0x70 selects a byte by its low 7 bits, 0x71 reads
// and writes the selected byte. Other ports read as 0xFF and ignore writes.
HOST_PORT_DEVICE CmosPortDevice(CMOS_STORE* Store);
