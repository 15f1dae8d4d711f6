/*
 * Recognises an IN or OUT from its bytes and carries it out on the saved registers and a port
 * device. The guard's signal handler calls the two functions in turn, then steps RIP by the
 * decoded Length.
 */
#include "host/efirun/PortInstruction.h"

#define OPERAND_SIZE_PREFIX 0x66

BOOLEAN DecodePortInstruction(const UINT8* Code, UINTN Available, PORT_INSTRUCTION* Instruction) {
  UINTN Position = 0;
  BOOLEAN Narrow = FALSE;
  if (Available > 0 && Code[0] == OPERAND_SIZE_PREFIX) {
    Narrow = TRUE;
    Position = 1;
  }
  if (Position >= Available) return FALSE;
  UINT8 Opcode = Code[Position++];
  PORT_INSTRUCTION Result = {};
  switch (Opcode) {
    case 0xE4: case 0xE5: case 0xE6: case 0xE7:
      if (Position >= Available) return FALSE;
      Result.ImmediatePort = Code[Position++];
      break;
    case 0xEC: case 0xED: case 0xEE: case 0xEF:
      Result.PortInDx = TRUE;
      break;
    default:
      return FALSE;
  }
  // Bit 0 of the opcode selects the wide form and bit 1 the direction: 66 ED is a two-byte IN from
  // DX with Length 2.
  BOOLEAN ByteSized = (Opcode & 1) == 0;
  Result.Width = ByteSized ? 1 : (Narrow ? 2 : 4);
  Result.IsOut = (Opcode & 2) != 0;
  Result.Length = (UINT8)Position;
  *Instruction = Result;
  return TRUE;
}

VOID ExecutePortInstruction(const PORT_INSTRUCTION* Instruction, UINT64* Rax, UINT64 Rdx,
                            const HOST_PORT_DEVICE* Device) {
  UINT16 Port = Instruction->PortInDx ? (UINT16)Rdx : Instruction->ImmediatePort;
  if (Instruction->IsOut) {
    for (UINT8 Index = 0; Index < Instruction->Width; ++Index) {
      Device->Write(Device->Context, (UINT16)(Port + Index), (UINT8)(*Rax >> (8 * Index)));
    }
    return;
  }
  UINT64 Value = 0;
  for (UINT8 Index = 0; Index < Instruction->Width; ++Index) {
    Value |= (UINT64)Device->Read(Device->Context, (UINT16)(Port + Index)) << (8 * Index);
  }
  if (Instruction->Width == 4) {
    *Rax = Value;
    return;
  }
  // An 8-bit IN that reads 0xFF into a RAX of 0x1234 leaves 0x12FF.
  UINT64 Kept = Instruction->Width == 1 ? ~0xFFull : ~0xFFFFull;
  *Rax = (*Rax & Kept) | Value;
}
