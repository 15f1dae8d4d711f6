// Single-byte x86 port input and output. The image executes the instructions; the host
// build routes them to a port layer that tests replace with a simulated device.
#pragma once
#include "uefi/UefiBase.h"

#if defined(FIRMWARE_HOST_BUILD)
UINT8 IoRead8(UINT16 Port);
VOID IoWrite8(UINT16 Port, UINT8 Value);
#else
static inline UINT8 IoRead8(UINT16 Port) {
  UINT8 Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port));
  return Value;
}
static inline VOID IoWrite8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
}
#endif
