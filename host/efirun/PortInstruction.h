// Decoding and emulation of the x86 port instructions the image executes: IN and OUT with
// an immediate port (E4-E7) or the port in DX (EC-EF), with an optional 0x66 prefix.
#pragma once
#include "host/platform/HostPlatform.h"

struct PORT_INSTRUCTION {
  UINT8 Length;   // bytes to step RIP over
  UINT8 Width;    // 1, 2 or 4 bytes of AL/AX/EAX
  BOOLEAN IsOut;
  BOOLEAN PortInDx;
  UINT8 ImmediatePort;
};

// Reads at most Available bytes at Code. FALSE for anything but a port instruction.
BOOLEAN DecodePortInstruction(const UINT8* Code, UINTN Available, PORT_INSTRUCTION* Instruction);

// Performs the instruction on the registers. A wide access covers consecutive byte ports,
// low byte first. A 32-bit IN clears the upper half of RAX, as every 32-bit write does;
// narrower ones keep the rest of RAX.
VOID ExecutePortInstruction(const PORT_INSTRUCTION* Instruction, UINT64* Rax, UINT64 Rdx,
                            const HOST_PORT_DEVICE* Device);
