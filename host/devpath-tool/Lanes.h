// Sixteen bytes handled side by side: the compilers' vector types, which GCC and clang turn
// into one SSE2 instruction a step on the x86-64 host. The host is little-endian.
#pragma once
#include <cstring>

#include "uefi/UefiBase.h"

typedef UINT8 BYTE_LANES __attribute__((vector_size(16)));
typedef UINT16 UNIT_LANES __attribute__((vector_size(16)));
typedef UINT8 HALF_BYTE_LANES __attribute__((vector_size(8)));

// Whether any lane of a mask (a comparison's result) is set.
inline bool AnyLaneSet(BYTE_LANES Mask) {
  UINT64 Halves[2];
  std::memcpy(Halves, &Mask, sizeof Halves);
  return (Halves[0] | Halves[1]) != 0;
}
