#include "ImageCode.h"

#include <gtest/gtest.h>

#include <cstdio>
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

CODE& AllocateInto(CODE& Code, UINT32 Size, UINT8 Local) {
  Emit(Code, {0xB9, 0x04, 0x00, 0x00, 0x00});  // mov ecx, EfiBootServicesData
  Emit(Code, {0xBA});                          // mov edx, Size
  Emit32(Code, Size);
  AddressOfLocal(Code, REG_ARG_R8, Local);
  return CallService(Code, SERVICE(AllocatePool));
}

CODE& Allocate(CODE& Code, UINT32 Size) {
  AllocateInto(Code, Size, LOCAL_B);
  return ReturnIfError(Code);
}

CODE& FreeBuffer(CODE& Code) {
  LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
  return CallService(Code, SERVICE(FreePool));
}

CODE& Fill(CODE& Code, INT32 Offset, UINT32 Count) {
  Emit(Code, {0x48, 0x8B, 0x7C, 0x24, LOCAL_B});  // mov rdi, [rsp+LOCAL_B]
  Emit(Code, {0x48, 0x81, 0xC7});                 // add rdi, Offset
  Emit32(Code, (UINT32)Offset);
  Emit(Code, {0xB9});                             // mov ecx, Count
  Emit32(Code, Count);
  return Emit(Code, {0xB0, 0x41, 0xFC, 0xF3, 0xAA});  // mov al, 0x41; cld; rep stosb
}

CODE RoutinePrologue(UINT32 Rva, UINT32 ServicesRva) {
  CODE Code;
  Emit(Code, {0x53, 0x56, 0x57});        // push rbx, rsi, rdi
  Emit(Code, {0x48, 0x83, 0xEC, 0x40});  // sub rsp, 0x40
  Emit(Code, {0x48, 0x8B, 0x1D});        // mov rbx, [rip+the recorded boot services]
  return Emit32(Code, ServicesRva - (Rva + (UINT32)Code.Bytes.size() + 4));
}

PROGRAM AllocatingRecursion(CODE Code, UINT32 Rva) {
  UINTN First = Code.Bytes.size();
  Emit(Code, {0xE8});  // call Recurse
  Emit32(Code, 0);
  std::vector<UINT8> Bytes = Finish(Code);
  UINTN Recurse = Bytes.size();
  CODE Body;
  Emit(Body, {0x48, 0x83, 0xEC, 0x28});  // sub rsp, 0x28
  AllocateInto(Body, 16, 0x20);
  UINTN Again = Body.Bytes.size();
  Emit(Body, {0xE8});  // call Recurse
  Emit32(Body, (UINT32)(0 - (Again + 5)));
  Emit(Body, {0x48, 0x83, 0xC4, 0x28, 0xC3});  // add rsp, 0x28; ret
  UINT32 ToRecurse = (UINT32)(Recurse - (First + 5));
  std::memcpy(Bytes.data() + First + 1, &ToRecurse, 4);
  Bytes.insert(Bytes.end(), Body.Bytes.begin(), Body.Bytes.end());
  return PROGRAM{Bytes, {Rva + Recurse + Body.Calls.at(0), Rva + Recurse + Again}};
}

PROGRAM ServiceShortOfStack(UINT32 Left, UINT64 Status) {
  // The stack pointer after the prologue, above the bottom of the image's 256 KiB stack:
  // the entry's return address, its home area and the prologue's frame are used.
  const UINT32 kLeftAtPrologue = 256 * 1024 - 128;
  CODE Code = ServicePrologue();
  MoveImmediate(Code, REG_RESULT_RAX, kLeftAtPrologue - Left);
  Emit(Code, {0x48, 0x29, 0xC4});  // sub rsp, rax
  AllocateInto(Code, 16, 0x20);
  LoadLocal(Code, REG_ARG_RCX, 0x20);
  CallService(Code, SERVICE(FreePool));
  MoveImmediate(Code, REG_ARG_RCX, kLeftAtPrologue - Left);
  Emit(Code, {0x48, 0x01, 0xCC});  // add rsp, rcx
  MoveImmediate(Code, REG_RESULT_RAX, Status);
  return PROGRAM{Finish(Code), {}};
}

PROGRAM WritesAroundTheTables(bool PastThePage) {
  CODE Code = ServicePrologue();
  // lea rdi, [rdx + the two tables]
  Emit(Code, {0x48, 0x8D, 0xBA});
  Emit32(Code, (UINT32)(sizeof(EFI_SYSTEM_TABLE) + sizeof(EFI_BOOT_SERVICES)));
  Emit(Code, {0x48, 0x89, 0xD1});                          // mov rcx, rdx
  Emit(Code, {0x48, 0x81, 0xC9, 0xFF, 0x0F, 0x00, 0x00});  // or rcx, 0xFFF
  Emit(Code, {0x48, 0xFF, 0xC1});                          // inc rcx: the page's end
  Emit(Code, {0x48, 0x29, 0xF9});                          // sub rcx, rdi
  Emit(Code, {0xB0, 0xFF, 0xFC, 0xF3, 0xAA});              // mov al, 0xFF; cld; rep stosb
  UINTN Past = Code.Bytes.size();
  if (PastThePage) Emit(Code, {0x88, 0x07});               // mov [rdi], al
  Emit(Code, {0x48, 0x89, 0xF7});                          // mov rdi, rsi: the image handle
  Emit(Code, {0xB9, 0x00, 0x01, 0x00, 0x00, 0xF3, 0xAA});  // mov ecx, 256; rep stosb
  Emit(Code, {0x31, 0xC0});                                // xor eax, eax
  return PROGRAM{Finish(Code), {EntryRva() + Past}};
}

PROGRAM WriteFromStackPointer(INT64 FromRsp) {
  CODE Code = ServicePrologue();
  MoveImmediate(Code, REG_RESULT_RAX, (UINT64)FromRsp);
  Emit(Code, {0x48, 0x01, 0xE0});  // add rax, rsp
  UINTN Store = Code.Bytes.size();
  Emit(Code, {0xC6, 0x00, 0x01});  // mov byte [rax], 1
  Emit(Code, {0x31, 0xC0});        // xor eax, eax
  return PROGRAM{Finish(Code), {EntryRva() + Store}};
}

PROGRAM SmallAllocationsInALoop(UINT32 Size) {
  CODE Code = ServicePrologue();
  UINTN Loop = Code.Bytes.size();
  AllocateInto(Code, Size, LOCAL_B);
  Emit(Code, {0x48, 0x85, 0xC0, 0x79});  // test rax, rax; jns Loop
  Code.Bytes.push_back((UINT8)(Loop - (Code.Bytes.size() + 1)));
  return PROGRAM{Finish(Code), {}};
}

const POOL_MISUSE kPoolMisuses[] = {
    {__LINE__, "16 bytes written before a buffer", 16,
     [](CODE Code) {
       Allocate(Code, 16);
       Fill(Code, -16, 16);
       FreeBuffer(Code);
       return Code;
     },
     "was written before its start", 1},
    {__LINE__, "one byte written before a buffer", 24,
     [](CODE Code) {
       Allocate(Code, 24);
       Fill(Code, -1, 1);
       FreeBuffer(Code);
       return Code;
     },
     "was written before its start", 1},
    {__LINE__, "4 KiB written past a buffer's end", 16,
     [](CODE Code) {
       Allocate(Code, 16);
       Fill(Code, 16, 4096);
       FreeBuffer(Code);
       return Code;
     },
     "was written past its end", 1},
    {__LINE__, "one byte past the end, within the rounding", 5,
     [](CODE Code) {
       Allocate(Code, 5);
       Fill(Code, 5, 1);
       FreeBuffer(Code);
       return Code;
     },
     "was written past its end", 1},
    {__LINE__, "an overrun of a buffer never freed", 16,
     [](CODE Code) {
       Allocate(Code, 16);
       Fill(Code, 16, 1);
       Emit(Code, {0x31, 0xC0});  // xor eax, eax
       return Code;
     },
     "was written past its end", -1},
    {__LINE__, "a write into a freed buffer", 32,
     [](CODE Code) {
       Allocate(Code, 32);
       FreeBuffer(Code);
       Fill(Code, 8, 1);
       Emit(Code, {0x31, 0xC0});  // xor eax, eax
       return Code;
     },
     "was written after FreePool", -1},
    {__LINE__, "a buffer freed twice", 16,
     [](CODE Code) {
       Allocate(Code, 16);
       FreeBuffer(Code);
       ReturnIfError(Code);
       FreeBuffer(Code);
       return Code;
     },
     "was freed a second time", 2},
};
const UINTN kPoolMisuseCount = sizeof kPoolMisuses / sizeof kPoolMisuses[0];

UINT64 SymbolOf(const std::string& Program, const std::string& Symbol) {
  std::string Command = "nm " + Program;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == NULL) return 0;
  char Line[4096];
  UINT64 Found = 0;
  while (std::fgets(Line, sizeof Line, Pipe) != NULL) {
    unsigned long long Address = 0;
    char Kind = 0;
    char Name[2048];
    if (std::sscanf(Line, "%llx %c %2047s", &Address, &Kind, Name) == 3 && Symbol == Name) Found = Address;
  }
  pclose(Pipe);
  return Found;
}

UINT64 PltEntryOf(const std::string& Program, const std::string& Name) {
  std::string Command = "objdump -d " + Program;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == NULL) return 0;
  std::string Label = "<" + Name + "@plt>:";
  char Line[4096];
  UINT64 Found = 0;
  while (std::fgets(Line, sizeof Line, Pipe) != NULL) {
    unsigned long long Address = 0;
    char Text[2048];
    if (std::sscanf(Line, "%llx %2047s", &Address, Text) == 2 && Label == Text) Found = Address;
  }
  pclose(Pipe);
  return Found;
}

std::vector<UINT8> CallIntoHost(const std::string& Program, UINT64 Target, UINT32 Rdi, UINT64 Word, UINT32 Rdx) {
  UINT64 Thunks = SymbolOf(Program, "EfirunServiceThunks");
  EXPECT_NE(Thunks, 0u);
  EXPECT_NE(Target, 0u);
  CODE Code;
  Emit(Code, {0x53, 0x48, 0x83, 0xEC, 0x60});  // push rbx; sub rsp, 0x60
  Emit(Code, {0x48, 0x8B, 0x5A, 0x60});        // mov rbx, [rdx+BootServices]
  MoveImmediate(Code, REG_RESULT_RAX, Word);
  Emit(Code, {0x48, 0x89, 0x44, 0x24, 0x40});  // mov [rsp+0x40], rax
  Emit(Code, {0xBF});                          // mov edi, Rdi
  Emit32(Code, Rdi);
  Emit(Code, {0x48, 0x8D, 0x74, 0x24, 0x40});  // lea rsi, [rsp+0x40]
  Emit(Code, {0xBA});                          // mov edx, Rdx
  Emit32(Code, Rdx);
  Emit(Code, {0x48, 0x8B, 0x83});              // mov rax, [rbx+AllocatePool]
  Emit32(Code, SERVICE(AllocatePool));
  Emit(Code, {0x49, 0xBB});                    // mov r11, Target - the thunk of slot 5
  Emit64(Code, Target - (Thunks + 5 * 64));
  Emit(Code, {0x4C, 0x01, 0xD8, 0xFF, 0xD0});  // add rax, r11; call rax
  Emit(Code, {0xEB, 0xFE});                    // jmp $
  return Code.Bytes;
}

std::vector<UINT8> CallMainOfHost(const std::string& Program, UINT64 Argument) {
  UINT64 Main = SymbolOf(Program, "main");
  UINT64 Thunks = SymbolOf(Program, "EfirunServiceThunks");
  EXPECT_NE(Main, 0u);
  EXPECT_NE(Thunks, 0u);
  const UINT64 kAllocatePoolSlot = 5;
  const UINT64 kThunkSize = 64;
  CODE Code;
  Emit(Code, {0x53, 0x48, 0x83, 0xEC, 0x60});  // push rbx; sub rsp, 0x60
  Emit(Code, {0x48, 0x8B, 0x5A, 0x60});        // mov rbx, [rdx+BootServices]
  MoveImmediate(Code, REG_RESULT_RAX, 0x00006E7572696665ull);  // "efirun"
  Emit(Code, {0x48, 0x89, 0x44, 0x24, 0x40});  // mov [rsp+0x40], rax
  MoveImmediate(Code, REG_RESULT_RAX, Argument);
  Emit(Code, {0x48, 0x89, 0x44, 0x24, 0x48});  // mov [rsp+0x48], rax
  Emit(Code, {0x48, 0x8D, 0x44, 0x24, 0x40, 0x48, 0x89, 0x44, 0x24, 0x20});  // argv[0]
  Emit(Code, {0x48, 0x8D, 0x44, 0x24, 0x48, 0x48, 0x89, 0x44, 0x24, 0x28});  // argv[1]
  StoreLocal(Code, 0x30, 0);                                                  // argv[2]
  Emit(Code, {0xBF, 0x02, 0x00, 0x00, 0x00});  // mov edi, 2
  Emit(Code, {0x48, 0x8D, 0x74, 0x24, 0x20});  // lea rsi, [rsp+0x20]
  Emit(Code, {0x48, 0x8B, 0x83});              // mov rax, [rbx+AllocatePool]
  Emit32(Code, SERVICE(AllocatePool));
  Emit(Code, {0x49, 0xBB});                    // mov r11, main - the thunk
  Emit64(Code, Main - (Thunks + kAllocatePoolSlot * kThunkSize));
  Emit(Code, {0x4C, 0x01, 0xD8, 0xFF, 0xD0});        // add rax, r11; call rax
  Emit(Code, {0x48, 0x83, 0xC4, 0x60, 0x5B, 0xC3});  // add rsp, 0x60; pop rbx; ret
  return Code.Bytes;
}
