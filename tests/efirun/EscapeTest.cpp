// What an image does to the memory and the code around it reaches nothing of efirun's: a
// service called short of stack runs on a stack of its own, the tables and the image's stack
// lie between inaccessible pages, and control that jumps into efirun's code is stopped there.
// Each run ends with one line and status 0 or 3, never a signal.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "EfirunHarness.h"
#include "ImageCode.h"

namespace {

std::string Hex(UINT64 Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%llX", (unsigned long long)Value);
  return Text;
}

std::string FaultLine(const std::string& Fault, UINT64 Offset) {
  return "efirun: the image faulted: " + Fault + " at image offset " + Hex(Offset) + "\n";
}

// AllocatePool(EfiBootServicesData, 16, &[rsp+0x20]).
CODE& AllocateSixteen(CODE& Code) {
  Emit(Code, {0xB9, 0x04, 0x00, 0x00, 0x00});  // mov ecx, EfiBootServicesData
  Emit(Code, {0xBA, 0x10, 0x00, 0x00, 0x00});  // mov edx, 16
  AddressOfLocal(Code, REG_ARG_R8, 0x20);
  return CallService(Code, SERVICE(AllocatePool));
}

class EscapeTest : public EfirunTest {};

// A recursion that allocates at every level runs out of the image's stack in the image's
// own call, never inside the service.
TEST_F(EscapeTest, ARecursionThatAllocatesOverflowsInTheImage) {
  CODE Code = ServicePrologue();
  UINTN First = Code.Bytes.size();
  Emit(Code, {0xE8});  // call Recurse
  Emit32(Code, 0);
  std::vector<UINT8> Bytes = Finish(Code);
  UINTN Recurse = Bytes.size();
  CODE Body;
  Emit(Body, {0x48, 0x83, 0xEC, 0x28});  // sub rsp, 0x28
  AllocateSixteen(Body);
  UINTN Again = Body.Bytes.size();
  Emit(Body, {0xE8});  // call Recurse
  Emit32(Body, (UINT32)(0 - (Again + 5)));
  Emit(Body, {0x48, 0x83, 0xC4, 0x28, 0xC3});  // add rsp, 0x28; ret
  UINT32 ToRecurse = (UINT32)(Recurse - (First + 5));
  std::memcpy(Bytes.data() + First + 1, &ToRecurse, 4);
  Bytes.insert(Bytes.end(), Body.Bytes.begin(), Body.Bytes.end());
  RUN_OUTPUT Run = RunCode(Bytes);
  EXPECT_EQ(Run.Status, 3) << Run.Err;
  const std::string Overflow = "a write to the guard page below the image's stack (a stack overflow) (SIGSEGV)";
  // Either call of a level may be the one whose return address meets the guard page.
  std::string AtService = FaultLine(Overflow, EntryRva() + Recurse + Body.Calls.at(0));
  std::string AtRecursion = FaultLine(Overflow, EntryRva() + Recurse + Again);
  EXPECT_TRUE(Run.Err == AtService || Run.Err == AtRecursion) << Run.Err;
}

// AllocatePool and FreePool called with 1 to 3 KiB of the image's stack left work.
TEST_F(EscapeTest, AServiceCalledShortOfStackRuns) {
  // The stack pointer after the prologue, above the bottom of the image's 256 KiB stack:
  // the entry's return address, its home area and the prologue's frame are used.
  const UINT32 kLeftAtPrologue = 256 * 1024 - 128;
  for (UINT32 Left : {1024u, 2048u, 3072u}) {
    SCOPED_TRACE(Left);
    CODE Code = ServicePrologue();
    MoveImmediate(Code, REG_RESULT_RAX, kLeftAtPrologue - Left);
    Emit(Code, {0x48, 0x29, 0xC4});  // sub rsp, rax
    AllocateSixteen(Code);
    LoadLocal(Code, REG_ARG_RCX, 0x20);
    CallService(Code, SERVICE(FreePool));
    MoveImmediate(Code, REG_ARG_RCX, kLeftAtPrologue - Left);
    Emit(Code, {0x48, 0x01, 0xCC});  // add rsp, rcx
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned"), std::vector<std::string>{EntryLine("Success", 0)});
  }
}

// The image fills what follows the boot-services table on the tables' page, and the handle
// record it was given: efirun's records are elsewhere and the report is intact. One byte
// past the page is a fault.
TEST_F(EscapeTest, WritesAroundTheTablesReachNoRecordOfEfirun) {
  struct Case {
    int line;
    bool PastThePage;
  };
  const Case kCases[] = {{__LINE__, false}, {__LINE__, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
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
    if (c.PastThePage) Emit(Code, {0x88, 0x07});             // mov [rdi], al
    Emit(Code, {0x48, 0x89, 0xF7});                          // mov rdi, rsi: the image handle
    Emit(Code, {0xB9, 0x00, 0x01, 0x00, 0x00, 0xF3, 0xAA});  // mov ecx, 256; rep stosb
    Emit(Code, {0x31, 0xC0});                                // xor eax, eax
    RUN_OUTPUT Run = RunCode(Finish(Code));
    if (c.PastThePage) {
      EXPECT_EQ(Run.Status, 3);
      EXPECT_EQ(Run.Err, FaultLine("a write to protected memory outside the image (SIGSEGV)", EntryRva() + Past));
      continue;
    }
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(LinesStartingWith(Run.Out, "no protocols installed").size(), 1u) << Run.Out;
  }
}

// A write just past either guard page of the image's stack meets inaccessible memory, not
// efirun's stack or anything else of its own.
TEST_F(EscapeTest, WritesPastTheStacksGuardPagesFault) {
  struct Case {
    int line;
    INT64 FromRsp;  // the stack pointer after the prologue is 128 bytes below the top
  };
  const Case kCases[] = {
      {__LINE__, 128 + 4096 + 16},
      {__LINE__, 128 + 4096 + 512 * 1024},
      {__LINE__, -(256 * 1024 - 128) - 4096 - 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    CODE Code = ServicePrologue();
    MoveImmediate(Code, REG_RESULT_RAX, (UINT64)c.FromRsp);
    Emit(Code, {0x48, 0x01, 0xE0});  // add rax, rsp
    UINTN Store = Code.Bytes.size();
    Emit(Code, {0xC6, 0x00, 0x01});  // mov byte [rax], 1
    Emit(Code, {0x31, 0xC0});        // xor eax, eax
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, FaultLine("a write to protected memory outside the image (SIGSEGV)", EntryRva() + Store));
  }
}

// The address of Symbol in efirun's own file, from its symbol table.
UINT64 SymbolOfEfirun(const std::string& Symbol) {
  std::string Command = "nm " + EfirunPath();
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

// The address of the C library function Name's entry in efirun's procedure linkage table.
UINT64 PltEntryOfEfirun(const std::string& Name) {
  std::string Command = "objdump -d " + EfirunPath();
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

// A call of efirun's code at Target (an address of its file) with RDI, RSI and RDX as
// given, RSI pointing to Word on the image's stack; then the image spins.
std::vector<UINT8> CallIntoEfirun(UINT64 Target, UINT32 Rdi, UINT64 Word, UINT32 Rdx) {
  UINT64 Thunks = SymbolOfEfirun("EfirunServiceThunks");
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

// What the parent process reports when the child that runs the image ends badly in
// efirun's own code: the image calls abort() there, and the child dies of SIGABRT; or it
// blocks the time limit's signal (sigprocmask), then spins, and the parent's own timer ends
// the child two seconds past the limit.
TEST_F(EscapeTest, TheParentReportsAChildThatEndsInEfirunsCode) {
  RUN_OUTPUT Aborted = RunCode(CallIntoEfirun(PltEntryOfEfirun("abort"), 0, 0, 0));
  EXPECT_EQ(Aborted.Status, 3);
  EXPECT_EQ(Aborted.Signal, 0);
  EXPECT_EQ(Aborted.Err,
            "efirun: the image faulted: the run ended by signal 6 (SIGABRT) in efirun's own code, at an image offset "
            "that is not known\n");
  const UINT64 kAlarm = 1ull << (SIGALRM - 1);
  RUN_OUTPUT Blocked = RunCode(CallIntoEfirun(PltEntryOfEfirun("sigprocmask"), SIG_BLOCK, kAlarm, 0),
                               {"--timeout", "1"});
  EXPECT_EQ(Blocked.Status, 4);
  EXPECT_EQ(Blocked.Signal, 0);
  EXPECT_EQ(Blocked.Err, "efirun: the image ran past the time limit of 1 s; stopped at an image offset that is not known\n");
  EXPECT_EQ(Lines(Blocked.Out).size(), 2u) << Blocked.Out;
}

#if defined(__SANITIZE_ADDRESS__)
#define ESCAPE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ESCAPE_TEST_ASAN 1
#endif
#endif

// The image finds efirun's main from the thunk its AllocatePool slot holds and calls it
// as main(2, {"efirun", Argument}): "--help" makes it print its usage, which never appears;
// "/" makes it open a file, a system call the run does not allow (a sanitizer's build
// allows it, and main goes on to print why "/" is no image). Either way the run stops.
TEST_F(EscapeTest, AJumpIntoEfirunsCodeIsStoppedThere) {
  UINT64 Main = SymbolOfEfirun("main");
  UINT64 Thunks = SymbolOfEfirun("EfirunServiceThunks");
  ASSERT_NE(Main, 0u);
  ASSERT_NE(Thunks, 0u);
  const std::string kWrote =
      "efirun: the image faulted: control left the image for efirun's own code, which wrote output; the "
      "instruction is not known\n";
  const std::string kCalled =
      "efirun: the image faulted: control left the image by a jump or a return to an address outside it; the "
      "instruction is not known\n";
  struct Case {
    int line;
    UINT64 Argument;  // up to seven characters, little-endian
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, 0x0000706C65682D2Dull, kWrote},  // "--help"
#if defined(ESCAPE_TEST_ASAN)
      {__LINE__, 0x2F, kWrote},  // "/"
#else
      {__LINE__, 0x2F, kCalled},
#endif
  };
  const UINT64 kAllocatePoolSlot = 5;
  const UINT64 kThunkSize = 64;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    CODE Code;
    Emit(Code, {0x53, 0x48, 0x83, 0xEC, 0x60});  // push rbx; sub rsp, 0x60
    Emit(Code, {0x48, 0x8B, 0x5A, 0x60});        // mov rbx, [rdx+BootServices]
    MoveImmediate(Code, REG_RESULT_RAX, 0x00006E7572696665ull);  // "efirun"
    Emit(Code, {0x48, 0x89, 0x44, 0x24, 0x40});  // mov [rsp+0x40], rax
    MoveImmediate(Code, REG_RESULT_RAX, c.Argument);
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
    RUN_OUTPUT Run = RunCode(Code.Bytes);
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, c.Err);
    EXPECT_EQ(Run.Out.find("usage"), std::string::npos) << Run.Out;
    EXPECT_EQ(Lines(Run.Out).size(), 2u) << Run.Out;
  }
}

}  // namespace
