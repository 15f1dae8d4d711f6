#include "ImageCode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "EfirunHarness.h"
#include "driver/CmosFlag.h"

namespace {

// ModRM register numbers and the REX bits of RCX, RDX, R8, R9 and RAX.
struct REGISTER_CODE {
  UINT8 Number;  // low three bits
  bool Extended; // R8 and R9
};
const REGISTER_CODE kRegisters[] = {{1, false}, {2, false}, {0, true}, {1, true}, {0, false}};

}  // namespace

CODE& Emit(CODE& Code, std::initializer_list<UINT8> Bytes) {
  Code.Bytes.insert(Code.Bytes.end(), Bytes.begin(), Bytes.end());
  return Code;
}

CODE& Emit32(CODE& Code, UINT32 Value) {
  for (int Index = 0; Index < 4; ++Index) Code.Bytes.push_back((UINT8)(Value >> (8 * Index)));
  return Code;
}

CODE& Emit64(CODE& Code, UINT64 Value) {
  Emit32(Code, (UINT32)Value);
  return Emit32(Code, (UINT32)(Value >> 32));
}

CODE ServicePrologue() {
  CODE Code;
  Emit(Code, {0x53, 0x56, 0x57});              // push rbx, rsi, rdi: RSP is 16-aligned again
  Emit(Code, {0x48, 0x83, 0xEC, 0x40});        // sub rsp, 0x40
  Emit(Code, {0x48, 0x8B, 0x5A, 0x60});        // mov rbx, [rdx+BootServices]
  return Emit(Code, {0x48, 0x89, 0xCE});       // mov rsi, rcx
}

std::vector<UINT8> Finish(CODE Code) {
  UINTN Epilogue = Code.Bytes.size();
  Emit(Code, {0x48, 0x83, 0xC4, 0x40, 0x5F, 0x5E, 0x5B, 0xC3});  // add rsp, 0x40; pop; ret
  for (UINTN Field : Code.ExitFixups) {
    UINT32 Relative = (UINT32)(Epilogue - (Field + 4));
    std::memcpy(Code.Bytes.data() + Field, &Relative, 4);
  }
  return Code.Bytes;
}

CODE& CallService(CODE& Code, UINT32 SlotOffset) {
  Code.Calls.push_back(Code.Bytes.size());
  Emit(Code, {0xFF, 0x93});  // call [rbx+disp32]
  return Emit32(Code, SlotOffset);
}

CODE& CallSlot(CODE& Code, UINTN Slot) {
  return CallService(Code, (UINT32)(sizeof(EFI_TABLE_HEADER) + Slot * sizeof(VOID*)));
}

CODE& ReturnIfError(CODE& Code) {
  Emit(Code, {0x48, 0x85, 0xC0, 0x0F, 0x88});  // test rax, rax; js epilogue
  Code.ExitFixups.push_back(Code.Bytes.size());
  return Emit32(Code, 0);
}

CODE& MoveImmediate(CODE& Code, REGISTER Register, UINT64 Value) {
  REGISTER_CODE Target = kRegisters[Register];
  Emit(Code, {(UINT8)(Target.Extended ? 0x49 : 0x48), (UINT8)(0xB8 + Target.Number)});  // mov r64, imm64
  return Emit64(Code, Value);
}

CODE& MoveImageHandle(CODE& Code, REGISTER Register) {
  EXPECT_FALSE(kRegisters[Register].Extended);
  return Emit(Code, {0x48, 0x89, (UINT8)(0xF0 | kRegisters[Register].Number)});  // mov r64, rsi
}

CODE& AddressOfLocal(CODE& Code, REGISTER Register, UINT8 Local) {
  REGISTER_CODE Target = kRegisters[Register];
  // lea r64, [rsp+disp8]
  return Emit(Code, {(UINT8)(Target.Extended ? 0x4C : 0x48), 0x8D, (UINT8)(0x44 | (Target.Number << 3)), 0x24, Local});
}

CODE& AddressOfRva(CODE& Code, REGISTER Register, UINT32 Rva) {
  REGISTER_CODE Target = kRegisters[Register];
  UINT32 Next = EntryRva() + (UINT32)Code.Bytes.size() + 7;
  // lea r64, [rip+disp32]
  Emit(Code, {(UINT8)(Target.Extended ? 0x4C : 0x48), 0x8D, (UINT8)(0x05 | (Target.Number << 3))});
  return Emit32(Code, Rva - Next);
}

CODE& LoadLocal(CODE& Code, REGISTER Register, UINT8 Local) {
  REGISTER_CODE Target = kRegisters[Register];
  // mov r64, [rsp+disp8]
  return Emit(Code, {(UINT8)(Target.Extended ? 0x4C : 0x48), 0x8B, (UINT8)(0x44 | (Target.Number << 3)), 0x24, Local});
}

CODE& StoreLocal(CODE& Code, UINT8 Local, UINT32 SignExtended) {
  Emit(Code, {0x48, 0xC7, 0x44, 0x24, Local});  // mov qword [rsp+disp8], imm32
  return Emit32(Code, SignExtended);
}

CODE& StoreGuid(CODE& Code, const EFI_GUID& Guid) {
  UINT64 Halves[2];
  std::memcpy(Halves, &Guid, sizeof Halves);
  for (int Half = 0; Half < 2; ++Half) {
    MoveImmediate(Code, REG_RESULT_RAX, Halves[Half]);
    Emit(Code, {0x48, 0x89, 0x44, 0x24, (UINT8)(LOCAL_GUID + 8 * Half)});  // mov [rsp+disp8], rax
  }
  return Code;
}

UINT64 CallOffset(const CODE& Code, UINTN Index) { return EntryRva() + Code.Calls.at(Index); }

CODE FlagProtocolEntry(UINT32 WritableRva) {
  CODE Code = ServicePrologue();
  MoveImmediate(Code, REG_ARG_RCX, EfiBootServicesData);
  MoveImmediate(Code, REG_ARG_RDX, RECORD_SIZE);
  AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
  CallService(Code, SERVICE(AllocatePool));
  ReturnIfError(Code);
  LoadLocal(Code, REG_ARG_R9, LOCAL_B);
  AddressOfRva(Code, REG_RESULT_RAX, EntryRva() + FLAG_GET_DELTA);
  Emit(Code, {0x49, 0x89, 0x01});  // mov [r9], rax
  AddressOfRva(Code, REG_RESULT_RAX, EntryRva() + FLAG_SET_DELTA);
  Emit(Code, {0x49, 0x89, 0x41, 0x08});                  // mov [r9+8], rax
  Emit(Code, {0x49, 0x89, 0x59, RECORD_BOOT_SERVICES});  // mov [r9+16], rbx
  Emit(Code, {0x49, 0x89, 0x71, RECORD_IMAGE_HANDLE});   // mov [r9+24], rsi
  UINT64 Halves[2];
  std::memcpy(Halves, &CMOS_FLAG_PROTOCOL_GUID, sizeof Halves);
  for (int Half = 0; Half < 2; ++Half) {
    MoveImmediate(Code, REG_RESULT_RAX, Halves[Half]);
    Emit(Code, {0x49, 0x89, 0x41, (UINT8)(RECORD_GUID + 8 * Half)});  // mov [r9+disp8], rax
  }
  AddressOfRva(Code, REG_RESULT_RAX, WritableRva);
  Emit(Code, {0x4C, 0x89, 0x08});  // mov [rax], r9
  MoveImageHandle(Code, REG_ARG_RCX);
  Emit(Code, {0x48, 0x89, 0x4C, 0x24, LOCAL_A});  // mov [rsp+LOCAL_A], rcx
  AddressOfLocal(Code, REG_ARG_RCX, LOCAL_A);
  Emit(Code, {0x49, 0x8D, 0x51, RECORD_GUID});  // lea rdx, [r9+RECORD_GUID]
  MoveImmediate(Code, REG_ARG_R8, EFI_NATIVE_INTERFACE);
  CallService(Code, SERVICE(InstallProtocolInterface));
  CODE Finished;
  Finished.Bytes = Finish(Code);
  Finished.Calls = Code.Calls;
  return PadTo(Finished, FLAG_GET_DELTA);
}

CODE& PadTo(CODE& Code, UINT32 Delta) {
  EXPECT_LE(Code.Bytes.size(), Delta) << "the code runs past the next function";
  Code.Bytes.resize(Delta, 0xCC);
  return Code;
}

CODE& LoadRecordIntoR8(CODE& Code, UINT32 WritableRva) {
  AddressOfRva(Code, REG_RESULT_RAX, WritableRva);
  return Emit(Code, {0x4C, 0x8B, 0x00});  // mov r8, [rax]
}
