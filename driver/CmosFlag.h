// CMOS_FLAG_PROTOCOL: test, set and clear bits of CMOS byte 0x48.
#pragma once
#include "uefi/UefiBase.h"

#define CMOS_INDEX_PORT 0x70
#define CMOS_DATA_PORT 0x71
#define CMOS_FLAG_BYTE_INDEX 0x48

// A7201441-57B1-4F69-8356-A5444F3F9F6B
#define CMOS_FLAG_PROTOCOL_GUID_VALUE \
  { 0xA7201441, 0x57B1, 0x4F69, { 0x83, 0x56, 0xA5, 0x44, 0x4F, 0x3F, 0x9F, 0x6B } }

extern const EFI_GUID CMOS_FLAG_PROTOCOL_GUID;

typedef BOOLEAN(EFIAPI* CMOS_GET_FLAG)(UINT8 Mask);
// Returns the byte written back; consumers must not rely on it.
typedef UINT8(EFIAPI* CMOS_SET_FLAG)(UINT8 Mask, BOOLEAN Set);

// No revision and no This argument: exactly the two functions, in this order.
struct CMOS_FLAG_PROTOCOL {
  CMOS_GET_FLAG GetFlag;
  CMOS_SET_FLAG SetFlag;
};
static_assert(sizeof(CMOS_FLAG_PROTOCOL) == 16, "two function pointers");
static_assert(__builtin_offsetof(CMOS_FLAG_PROTOCOL, SetFlag) == 8, "SetFlag second");

BOOLEAN EFIAPI GetFlag(UINT8 Mask);
UINT8 EFIAPI SetFlag(UINT8 Mask, BOOLEAN Set);

extern const CMOS_FLAG_PROTOCOL CmosFlagInterface;
