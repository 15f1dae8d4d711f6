// Faults of the image stop the run with status 3 and one line naming the fault and the
// offset of the instruction in the image; the page protections of the sections are real;
// the time limit stops an image that never returns with status 4.
#include <signal.h>
#include <sys/mman.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "EfirunHarness.h"
#include "ImageCode.h"
#include "driver/CmosFlag.h"
#include "host/efirun/RunGuard.h"

namespace {

// lea rax, [rip+disp32] aimed at Target, the first instruction of the program.
std::vector<UINT8> AddressInRax(const PE_FILE& File, UINT32 Target) {
  UINT32 Displacement = Target - (EntryRva() + 7);
  std::vector<UINT8> Code = {0x48, 0x8D, 0x05};
  for (int Byte = 0; Byte < 4; ++Byte) Code.push_back((UINT8)(Displacement >> (8 * Byte)));
  return Code;
}

UINT32 SectionRva(const PE_FILE& File, UINTN Index) { return SectionHeader(File, Index).VirtualAddress; }

// A byte store to the first byte of section Index, then a load of it.
std::vector<UINT8> StoreIntoSection(const PE_FILE& File, UINTN Index) {
  std::vector<UINT8> Code = AddressInRax(File, SectionRva(File, Index));
  Code.insert(Code.end(), {0xC6, 0x00, 0x5A, 0x0F, 0xB6, 0x00, 0xC3});  // mov byte [rax], 0x5A; movzx eax, byte [rax]; ret
  return Code;
}

std::vector<UINT8> LoadFromSection(const PE_FILE& File, UINTN Index) {
  std::vector<UINT8> Code = AddressInRax(File, SectionRva(File, Index));
  Code.insert(Code.end(), {0x0F, 0xB6, 0x00, 0xC3});  // movzx eax, byte [rax]; ret
  return Code;
}

UINTN CodeSection(const PE_FILE& File) { return FindSection(File, PE_SECTION_EXECUTE); }
UINTN ReadOnlySection(const PE_FILE& File) {
  return FindSection(File, PE_SECTION_READ, PE_SECTION_EXECUTE | PE_SECTION_WRITE);
}
UINTN WritableSection(const PE_FILE& File) { return FindSection(File, PE_SECTION_READ | PE_SECTION_WRITE); }

std::string NameOf(const PE_FILE& File, UINTN Index) {
  PE_SECTION_HEADER Header = SectionHeader(File, Index);
  return std::string((const char*)Header.Name, strnlen((const char*)Header.Name, 8));
}

std::string Hex(UINT64 Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%llX", (unsigned long long)Value);
  return Text;
}

// The report of a fault of the instruction Delta bytes after the entry point.
std::string FaultAt(const PE_FILE& File, const std::string& Fault, UINT32 Delta) {
  return "efirun: the image faulted: " + Fault + " at image offset " + Hex(EntryRva() + Delta) + "\n";
}

// pushfq; or dword [rsp], 0x40000 (AC); popfq
std::vector<UINT8> SetAlignmentCheck() { return {0x9C, 0x81, 0x0C, 0x24, 0x00, 0x00, 0x04, 0x00, 0x9D}; }

std::string NotKept(const PE_FILE&, const char* Register) {
  return std::string("efirun: the image faulted: a function returned with ") + Register +
         " changed, which the calling convention keeps; the function is at image offset " + Hex(EntryRva()) + "\n";
}

struct Case {
  int line;
  const char* What;
  std::vector<UINT8> (*Program)(const PE_FILE& File);
  std::string (*Report)(const PE_FILE& File);
  VOID (*Mutate)(PE_FILE* File);  // of the image besides its entry code, or NULL
};

const Case kCases[] = {
    // Instructions that fault.
    {__LINE__, "ud2 at the entry point", [](const PE_FILE&) { return std::vector<UINT8>{0x0F, 0x0B}; },
     [](const PE_FILE& F) { return FaultAt(F, "an invalid instruction (SIGILL)", 0); }},
    {__LINE__, "ud2 after three nops", [](const PE_FILE&) { return std::vector<UINT8>{0x90, 0x90, 0x90, 0x0F, 0x0B}; },
     [](const PE_FILE& F) { return FaultAt(F, "an invalid instruction (SIGILL)", 3); }},
    {__LINE__, "ud2 with the alignment check on",
     [](const PE_FILE&) {
       std::vector<UINT8> Code = SetAlignmentCheck();
       Code.insert(Code.end(), {0x0F, 0x0B});
       return Code;
     },
     [](const PE_FILE& F) { return FaultAt(F, "an invalid instruction (SIGILL)", 9); }},
    {__LINE__, "division by zero", [](const PE_FILE&) { return std::vector<UINT8>{0x31, 0xC9, 0xF7, 0xF1, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "an arithmetic fault (SIGFPE)", 2); }},
    {__LINE__, "int3 at the entry point", [](const PE_FILE&) { return std::vector<UINT8>{0xCC, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a breakpoint (SIGTRAP)", 0); }},
    {__LINE__, "int3 after two nops", [](const PE_FILE&) { return std::vector<UINT8>{0x90, 0x90, 0xCC, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a breakpoint (SIGTRAP)", 2); }},
    {__LINE__, "hlt", [](const PE_FILE&) { return std::vector<UINT8>{0x90, 0xF4, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a privileged instruction or a general-protection fault (SIGSEGV)", 1); }},
    {__LINE__, "a port instruction with a prefix efirun does not decode",
     [](const PE_FILE&) { return std::vector<UINT8>{0xF3, 0xE4, 0x71, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a privileged instruction or a general-protection fault (SIGSEGV)", 0); }},
    {__LINE__, "a string port instruction", [](const PE_FILE&) { return std::vector<UINT8>{0x6C, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a privileged instruction or a general-protection fault (SIGSEGV)", 0); }},
    // System calls never reach the kernel.
    {__LINE__, "syscall getpid",
     [](const PE_FILE&) { return std::vector<UINT8>{0xB8, 0x27, 0x00, 0x00, 0x00, 0x0F, 0x05, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a system call (number 39)", 5); }},
    {__LINE__, "syscall exit_group",
     [](const PE_FILE&) { return std::vector<UINT8>{0xB8, 0xE7, 0x00, 0x00, 0x00, 0x31, 0xFF, 0x0F, 0x05, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a system call (number 231)", 7); }},
    {__LINE__, "int 0x80", [](const PE_FILE&) { return std::vector<UINT8>{0xB8, 0x14, 0x00, 0x00, 0x00, 0xCD, 0x80, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a system call (number 20)", 5); }},
    // Memory the image may not touch.
    {__LINE__, "load from address 0",
     [](const PE_FILE&) { return std::vector<UINT8>{0x90, 0x48, 0x8B, 0x04, 0x25, 0x00, 0x00, 0x00, 0x00, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a read of address 0x0 in the null page (SIGSEGV)", 1); }},
    {__LINE__, "store to address 0x18",
     [](const PE_FILE&) { return std::vector<UINT8>{0x31, 0xC0, 0x88, 0x40, 0x18, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "a write to address 0x18 in the null page (SIGSEGV)", 2); }},
    {__LINE__, "load from far beyond the image",
     [](const PE_FILE&) {
       return std::vector<UINT8>{0x48, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00, 0x8A, 0x00, 0xC3};
     },
     [](const PE_FILE& F) { return FaultAt(F, "a read of unmapped memory outside the image (SIGSEGV)", 10); }},
    {__LINE__, "store into the code section", [](const PE_FILE& F) { return StoreIntoSection(F, CodeSection(F)); },
     [](const PE_FILE& F) {
       return FaultAt(F, "a write to RVA " + Hex(SectionRva(F, CodeSection(F))) + " in section " + NameOf(F, CodeSection(F)) +
                             " (read-execute) (SIGSEGV)",
                      7);
     }},
    {__LINE__, "store into the read-only data section",
     [](const PE_FILE& F) { return StoreIntoSection(F, ReadOnlySection(F)); },
     [](const PE_FILE& F) {
       return FaultAt(F, "a write to RVA " + Hex(SectionRva(F, ReadOnlySection(F))) + " in section " +
                             NameOf(F, ReadOnlySection(F)) + " (read-only) (SIGSEGV)",
                      7);
     }},
    {__LINE__, "store into the headers",
     [](const PE_FILE& F) {
       std::vector<UINT8> Code = AddressInRax(F, 0x10);
       Code.insert(Code.end(), {0xC6, 0x00, 0x5A, 0xC3});
       return Code;
     },
     [](const PE_FILE& F) { return FaultAt(F, "a write to RVA 0x10 in the headers (read-only) (SIGSEGV)", 7); }},
    {__LINE__, "load from a section that allows no access",
     [](const PE_FILE& F) { return LoadFromSection(F, WritableSection(F)); },
     [](const PE_FILE& F) {
       return FaultAt(F, "a read of RVA " + Hex(SectionRva(F, WritableSection(F))) + " in section " +
                             NameOf(F, WritableSection(F)) + " (no access) (SIGSEGV)",
                      7);
     },
     [](PE_FILE* F) {
       UINTN Offset = SectionHeaderOffset(*F, WritableSection(*F)) + __builtin_offsetof(PE_SECTION_HEADER, Characteristics);
       PutAt<UINT32>(&F->Bytes, Offset, 0);
     }},
    {__LINE__, "a stack that overflows: the entry point calls itself",
     [](const PE_FILE&) { return std::vector<UINT8>{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}; },
     [](const PE_FILE& F) {
       return FaultAt(F, "a write to the guard page below the image's stack (a stack overflow) (SIGSEGV)", 0);
     }},
    {__LINE__, "a store above the caller's frame, past the top of the image's stack",
     [](const PE_FILE&) { return std::vector<UINT8>{0xC6, 0x44, 0x24, 0x30, 0x01, 0xC3}; },  // mov byte [rsp+0x30], 1
     [](const PE_FILE& F) { return FaultAt(F, "a write to the guard page above the image's stack (SIGSEGV)", 0); }},
    // Registers the calling convention keeps, and the stack pointer.
    {__LINE__, "RBX cleared", [](const PE_FILE&) { return std::vector<UINT8>{0x31, 0xDB, 0x31, 0xC0, 0xC3}; },
     [](const PE_FILE& F) { return NotKept(F, "RBX"); }},
    {__LINE__, "RSI set", [](const PE_FILE&) { return std::vector<UINT8>{0x48, 0xC7, 0xC6, 0x01, 0x00, 0x00, 0x00, 0xC3}; },
     [](const PE_FILE& F) { return NotKept(F, "RSI"); }},
    {__LINE__, "R15 changed", [](const PE_FILE&) { return std::vector<UINT8>{0x49, 0xFF, 0xC7, 0xC3}; },
     [](const PE_FILE& F) { return NotKept(F, "R15"); }},
    // The low half of XMM6 inverted; the high half of XMM15 inverted, the low one kept.
    {__LINE__, "XMM6 changed",
     [](const PE_FILE&) {
       // movq rax, xmm6; not rax; movq xmm6, rax; ret
       return std::vector<UINT8>{0x66, 0x48, 0x0F, 0x7E, 0xF0, 0x48, 0xF7, 0xD0, 0x66, 0x48, 0x0F, 0x6E, 0xF0, 0xC3};
     },
     [](const PE_FILE& F) { return NotKept(F, "XMM6"); }},
    {__LINE__, "the high half of XMM15 changed",
     [](const PE_FILE&) {
       // pextrq rax, xmm15, 1; not rax; pinsrq xmm15, rax, 1; ret
       return std::vector<UINT8>{0x66, 0x4C, 0x0F, 0x3A, 0x16, 0xF8, 0x01, 0x48, 0xF7, 0xD0,
                                 0x66, 0x4C, 0x0F, 0x3A, 0x22, 0xF8, 0x01, 0xC3};
     },
     [](const PE_FILE& F) { return NotKept(F, "XMM15"); }},
    {__LINE__, "a return that leaves the stack pointer 8 bytes down",
     [](const PE_FILE&) { return std::vector<UINT8>{0x59, 0x51, 0x51, 0xC3}; },  // pop rcx; push rcx; push rcx; ret
     [](const PE_FILE& F) { return NotKept(F, "RSP"); }},
    // Control that leaves the image, or code that is none.
    {__LINE__, "a jump into read-only data",
     [](const PE_FILE& F) {
       std::vector<UINT8> Code = AddressInRax(F, SectionRva(F, ReadOnlySection(F)));
       Code.insert(Code.end(), {0xFF, 0xE0});  // jmp rax
       return Code;
     },
     [](const PE_FILE& F) {
       UINT32 Rva = SectionRva(F, ReadOnlySection(F));
       return "efirun: the image faulted: an instruction fetch from RVA " + Hex(Rva) + " in section " +
              NameOf(F, ReadOnlySection(F)) + " (read-only) (SIGSEGV) at image offset " + Hex(Rva) + "\n";
     }},
    {__LINE__, "a call to address 0", [](const PE_FILE&) { return std::vector<UINT8>{0x31, 0xC0, 0xFF, 0xD0, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "control left the image by a call to address 0x0", 2); }},
    {__LINE__, "a call through memory to address 0x40",
     [](const PE_FILE&) {
       // mov qword [rsp-8], 0x40; call [rsp-8]
       return std::vector<UINT8>{0x48, 0xC7, 0x44, 0x24, 0xF8, 0x40, 0x00, 0x00, 0x00, 0xFF, 0x54, 0x24, 0xF8, 0xC3};
     },
     [](const PE_FILE& F) { return FaultAt(F, "control left the image by a call to address 0x40", 9); }},
    {__LINE__, "a call to the stack", [](const PE_FILE&) { return std::vector<UINT8>{0x48, 0x89, 0xE0, 0xFF, 0xD0, 0xC3}; },
     [](const PE_FILE& F) { return FaultAt(F, "control left the image by a call to an address outside it", 3); }},
    {__LINE__, "a jump to address 0", [](const PE_FILE&) { return std::vector<UINT8>{0x31, 0xC0, 0xFF, 0xE0}; },
     [](const PE_FILE&) {
       return std::string(
           "efirun: the image faulted: control left the image by a jump or a return to address 0x0; the instruction is "
           "not known\n");
     }},
    {__LINE__, "a return to address 0x1000",
     [](const PE_FILE&) { return std::vector<UINT8>{0x68, 0x00, 0x10, 0x00, 0x00, 0xC3}; },
     [](const PE_FILE&) {
       return std::string(
           "efirun: the image faulted: control left the image by a jump or a return to address 0x1000; the instruction "
           "is not known\n");
     }},
};

class RunGuardTest : public EfirunTest {};

TEST_F(RunGuardTest, EachFaultNamesItselfAndItsImageOffset) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    const PE_FILE Original = LoadRealImage();
    PE_FILE File = Original;
    if (c.Mutate != NULL) c.Mutate(&File);
    PatchEntryCode(&File, c.Program(Original));
    std::string Image = Path("patched.efi");
    WriteBytes(Image, File.Bytes);
    std::string Cmos = Path("cmos.bin");
    RUN_OUTPUT Run = RunEfirun({Image, "--cmos", Cmos, "get", "1"});
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Signal, 0);
    EXPECT_EQ(Run.Err, c.Report(Original));
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
    EXPECT_EQ(LinesStartingWith(Run.Out, "patched.efi: PE32+ x86-64, EFI boot service driver").size(), 1u);
    // The battery-backed CMOS is written back after a fault too.
    EXPECT_EQ(ReadBytes(Cmos), std::vector<UINT8>(128, 0));
  }
}

// Flags the image may set but efirun's own code needs clear: the direction flag (string
// instructions run backwards) and the alignment check (unaligned accesses fault). They are
// cleared for the services the image calls and when the image returns.
TEST_F(RunGuardTest, FlagsTheImageSetsDoNotReachEfirun) {
  struct FlagCase {
    int line;
    const char* What;
    std::vector<UINT8> (*Program)();
  };
  const FlagCase kFlagCases[] = {
      {__LINE__, "the direction flag", [] { return std::vector<UINT8>{0x31, 0xC0, 0xFD, 0xC3}; }},  // xor; std; ret
      {__LINE__, "the alignment check",
       [] {
         std::vector<UINT8> Code = SetAlignmentCheck();
         Code.insert(Code.end(), {0x31, 0xC0, 0xC3});
         return Code;
       }},
      {__LINE__, "the alignment check, across an emulated port instruction",
       [] {
         std::vector<UINT8> Code = SetAlignmentCheck();
         Code.insert(Code.end(), {0xE4, 0x71, 0x31, 0xC0, 0xC3});  // in al, 0x71; xor eax, eax; ret
         return Code;
       }},
      {__LINE__, "both, across calls of the pool services",
       [] {
         CODE Code = ServicePrologue();
         std::vector<UINT8> Set = SetAlignmentCheck();
         Code.Bytes.insert(Code.Bytes.end(), Set.begin(), Set.end());
         Emit(Code, {0xFD});  // std
         Allocate(Code, 40);
         LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
         CallService(Code, SERVICE(FreePool));
         return Finish(Code);
       }},
  };
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    RUN_OUTPUT Run = RunCode(c.Program(), {"get", "1"});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Signal, 0);
    EXPECT_EQ(Run.Err, "efirun: CMOS_FLAG_PROTOCOL is not installed; no action performed\n");
    EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "), std::vector<std::string>{EntryLine("Success", 0)});
  }
}

// What the convention lets a callee change: RAX, RCX, RDX, R8 to R11 and XMM0 to XMM5.
TEST_F(RunGuardTest, VolatileRegistersAreTheImagesToChange) {
  std::vector<UINT8> Code;
  for (UINT8 Register = 0; Register < 6; ++Register) {
    UINT8 ModRm = (UINT8)(0xC0 | (Register << 3));  // reg: XMMn, rm: RAX
    // movq rax, xmmN; not rax; movq xmmN, rax
    Code.insert(Code.end(), {0x66, 0x48, 0x0F, 0x7E, ModRm, 0x48, 0xF7, 0xD0, 0x66, 0x48, 0x0F, 0x6E, ModRm});
  }
  // not rcx; not rdx; not r8; not r9; not r10; not r11; xor eax, eax; ret
  Code.insert(Code.end(), {0x48, 0xF7, 0xD1, 0x48, 0xF7, 0xD2, 0x49, 0xF7, 0xD0, 0x49, 0xF7, 0xD1, 0x49, 0xF7, 0xD2,
                           0x49, 0xF7, 0xD3, 0x31, 0xC0, 0xC3});
  RUN_OUTPUT Run = RunCode(Code);
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "), std::vector<std::string>{EntryLine("Success", 0)});
}

TEST_F(RunGuardTest, TheWritableDataSectionTakesStores) {
  PE_FILE File = LoadRealImage();
  RUN_OUTPUT Run = RunCode(StoreIntoSection(File, WritableSection(File)));
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "),
            std::vector<std::string>{EntryLine("0000005A", 0x5A)});
}

TEST_F(RunGuardTest, CrashLeavesTheCmosAsTheImageWroteIt) {
  std::string Cmos = Path("cmos.bin");
  // mov al, 0x48; out 0x70, al; mov al, 0xE1; out 0x71, al; ud2
  RUN_OUTPUT Run = RunCode({0xB0, 0x48, 0xE6, 0x70, 0xB0, 0xE1, 0xE6, 0x71, 0x0F, 0x0B}, {"--cmos", Cmos});
  EXPECT_EQ(Run.Status, 3) << Run.Err;
  std::vector<UINT8> Expected(128, 0);
  Expected[0x48] = 0xE1;
  EXPECT_EQ(ReadBytes(Cmos), Expected);
}

TEST_F(RunGuardTest, TheTimeLimitStopsAnImageThatNeverReturns) {
  struct TimeCase {
    int line;
    const char* What;
    std::vector<UINT8> (*Program)();
    UINT32 LoopStart;  // the stop lies in [LoopStart, end of the program) from the entry
  };
  const TimeCase kTimeCases[] = {
      {__LINE__, "a jump to itself", [] { return std::vector<UINT8>{0xEB, 0xFE}; }, 0},
      {__LINE__, "a loop that calls the pool services",
       [] {
         CODE Code = ServicePrologue();
         UINTN Loop = Code.Bytes.size();
         MoveImmediate(Code, REG_ARG_RCX, EfiBootServicesData);
         MoveImmediate(Code, REG_ARG_RDX, 64);
         AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
         CallService(Code, SERVICE(AllocatePool));
         LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
         CallService(Code, SERVICE(FreePool));
         Emit(Code, {0xE9});  // jmp rel32 back to the loop
         Emit32(Code, (UINT32)(Loop - (Code.Bytes.size() + 4)));
         return Finish(Code);
       },
       0},
  };
  for (const TimeCase& c : kTimeCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    std::vector<UINT8> Program = c.Program();
    RUN_OUTPUT Run = RunCode(Program, {"--timeout", "1", "get", "1"});
    EXPECT_EQ(Run.Status, 4);
    EXPECT_EQ(Run.Signal, 0);
    std::string Prefix = "efirun: the image ran past the time limit of 1 s; stopped at image offset 0x";
    ASSERT_EQ(Run.Err.rfind(Prefix, 0), 0u) << Run.Err;
    UINT64 Offset = std::strtoull(Run.Err.c_str() + Prefix.size(), nullptr, 16);
    EXPECT_GE(Offset, EntryRva() + c.LoopStart);
    EXPECT_LT(Offset, EntryRva() + Program.size());
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
  }
}

struct FLAG_FUNCTION {
  bool IsRva;    // Value is an RVA of the image, else an address as it is
  UINT64 Value;
};

// An entry point that fills a CMOS_FLAG_PROTOCOL record, in a 16-byte pool buffer or else
// in the 8 bytes of the writable section (GetFlag alone), and installs it on the image
// handle; the installation is its last service call.
CODE PublishFlagProtocol(bool InPool, FLAG_FUNCTION GetFlag, FLAG_FUNCTION SetFlag) {
  CODE Code = ServicePrologue();
  StoreGuid(Code, CMOS_FLAG_PROTOCOL_GUID);
  if (InPool) {
    Allocate(Code, 16);
  } else {
    PE_FILE File = LoadRealImage();
    AddressOfRva(Code, REG_ARG_RCX, SectionRva(File, WritableSection(File)));
    Emit(Code, {0x48, 0x89, 0x4C, 0x24, LOCAL_B});  // mov [rsp+LOCAL_B], rcx
  }
  const FLAG_FUNCTION Functions[2] = {GetFlag, SetFlag};
  for (int Field = 0; Field < (InPool ? 2 : 1); ++Field) {
    if (Functions[Field].IsRva) {
      AddressOfRva(Code, REG_RESULT_RAX, (UINT32)Functions[Field].Value);
    } else {
      MoveImmediate(Code, REG_RESULT_RAX, Functions[Field].Value);
    }
    LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
    Emit(Code, {0x48, 0x89, 0x41, (UINT8)(8 * Field)});  // mov [rcx+disp8], rax
  }
  MoveImageHandle(Code, REG_ARG_RCX);
  Emit(Code, {0x48, 0x89, 0x4C, 0x24, LOCAL_A});  // mov [rsp+LOCAL_A], rcx
  AddressOfLocal(Code, REG_ARG_RCX, LOCAL_A);
  AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
  MoveImmediate(Code, REG_ARG_R8, EFI_NATIVE_INTERFACE);
  LoadLocal(Code, REG_ARG_R9, LOCAL_B);
  return CallService(Code, SERVICE(InstallProtocolInterface));
}

// The record the image published is checked before each action calls through it.
TEST_F(RunGuardTest, APublishedProtocolThatIsNotTheImagesIsAFault) {
  const FLAG_FUNCTION Entry = {true, EntryRva()};
  struct ProtocolCase {
    int line;
    const char* What;
    FLAG_FUNCTION GetFlag;
    FLAG_FUNCTION SetFlag;
    bool InPool;
    const char* Action;
    const char* Detail;
  };
  const ProtocolCase kProtocolCases[] = {
      {__LINE__, "GetFlag outside the image", {false, 0x1234}, Entry, true, "get",
       "a CMOS_FLAG_PROTOCOL whose GetFlag is not in the image's code"},
      {__LINE__, "SetFlag outside the image", Entry, {false, 0x5678}, true, "set",
       "a CMOS_FLAG_PROTOCOL whose SetFlag is not in the image's code"},
      {__LINE__, "a record cut by the end of its section", Entry, Entry, false, "get",
       "a CMOS_FLAG_PROTOCOL record outside the image's memory"},
  };
  PE_FILE File = LoadRealImage();
  ASSERT_LT(SectionHeader(File, WritableSection(File)).VirtualSize, 16u) << "the record must not fit the section";
  for (const ProtocolCase& c : kProtocolCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    CODE Code = PublishFlagProtocol(c.InPool, c.GetFlag, c.SetFlag);
    UINT64 Install = CallOffset(Code, Code.Calls.size() - 1);
    RUN_OUTPUT Run = RunCode(Finish(Code), {c.Action, "1"});
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, std::string("efirun: the image faulted: InstallProtocolInterface was given ") + c.Detail +
                           " at image offset " + Hex(Install) + "\n");
    EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "), std::vector<std::string>{EntryLine("Success", 0)});
  }
}

// The limit covers the actions too: a GetFlag that never returns is stopped in its loop.
TEST_F(RunGuardTest, TheTimeLimitStopsAnActionThatNeverReturns) {
  constexpr UINT32 kLoop = 0x200;  // from the entry point, past the installing program
  CODE Code = PublishFlagProtocol(true, {true, EntryRva() + kLoop}, {true, EntryRva() + kLoop + 2});
  std::vector<UINT8> Program = Finish(Code);
  ASSERT_LT(Program.size(), kLoop);
  Program.resize(kLoop, 0xCC);
  Program.insert(Program.end(), {0xEB, 0xFE, 0x31, 0xC0, 0xC3});  // GetFlag: jmp to itself; SetFlag: return 0
  RUN_OUTPUT Run = RunCode(Program, {"--timeout", "1", "set", "1", "get", "1"});
  EXPECT_EQ(Run.Status, 4);
  EXPECT_EQ(Run.Err, "efirun: the image ran past the time limit of 1 s; stopped at image offset " +
                         Hex(EntryRva() + kLoop) + "\n");
  EXPECT_EQ(LinesStartingWith(Run.Out, "SetFlag(0x01, TRUE)").size(), 1u) << Run.Out;
  EXPECT_TRUE(LinesStartingWith(Run.Out, "GetFlag").empty()) << Run.Out;
}

VOID MarkerHandler(int) {}

// In this process: the last step of the installation fails (the stack's guard pages lie in
// memory that is not mapped), and every step before it is undone, the handlers as they
// were and no signal stack left behind.
TEST(RunGuardInstallTest, APartlyInstalledGuardIsUndone) {
  struct sigaction Marker = {};
  Marker.sa_handler = MarkerHandler;
  struct sigaction Before[2];
  ASSERT_EQ(sigaction(SIGILL, &Marker, &Before[0]), 0);
  ASSERT_EQ(sigaction(SIGSYS, &Marker, &Before[1]), 0);
  stack_t AltBefore;
  ASSERT_EQ(sigaltstack(NULL, &AltBefore), 0);
  VOID* Gone = mmap(NULL, sizeof(IMAGE_STACK), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Gone, MAP_FAILED);
  ASSERT_EQ(munmap(Gone, sizeof(IMAGE_STACK)), 0);
  LOADED_IMAGE Image = {};
  HOST_PORT_DEVICE Ports = {};
  std::string Error;
  EXPECT_FALSE(InstallRunGuard(&Image, &Ports, (IMAGE_STACK*)Gone, 1, &Error));
  EXPECT_EQ(Error.rfind("cannot protect the guard pages of the image's stack: ", 0), 0u) << Error;
  const int kSignals[] = {SIGILL, SIGSYS};
  for (int Signal : kSignals) {
    struct sigaction Now;
    ASSERT_EQ(sigaction(Signal, NULL, &Now), 0);
    EXPECT_EQ(Now.sa_handler, MarkerHandler) << Signal;
  }
  stack_t AltNow;
  ASSERT_EQ(sigaltstack(NULL, &AltNow), 0);
  EXPECT_EQ(AltNow.ss_flags, AltBefore.ss_flags);
  EXPECT_EQ(AltNow.ss_sp, AltBefore.ss_sp);
  sigaction(SIGILL, &Before[0], NULL);
  sigaction(SIGSYS, &Before[1], NULL);
}

// In this process: without a time limit the guard takes every fault signal but leaves
// SIGALRM to its owner (a fuzzer's own timer), and gives the others back as they were.
TEST(RunGuardInstallTest, WithoutATimeLimitTheAlarmStaysItsOwners) {
  struct sigaction Marker = {};
  Marker.sa_handler = MarkerHandler;
  struct sigaction Before[2];
  ASSERT_EQ(sigaction(SIGALRM, &Marker, &Before[0]), 0);
  ASSERT_EQ(sigaction(SIGILL, &Marker, &Before[1]), 0);
  LOADED_IMAGE Image = {};
  HOST_PORT_DEVICE Ports = {};
  IMAGE_STACK Stack;
  std::string Error;
  ASSERT_TRUE(InstallRunGuard(&Image, &Ports, &Stack, 0, &Error)) << Error;
  struct sigaction Alarm, Illegal;
  ASSERT_EQ(sigaction(SIGALRM, NULL, &Alarm), 0);
  ASSERT_EQ(sigaction(SIGILL, NULL, &Illegal), 0);
  EXPECT_TRUE(RemoveRunGuard(&Error)) << Error;
  EXPECT_EQ(Alarm.sa_handler, MarkerHandler);
  EXPECT_NE(Illegal.sa_handler, MarkerHandler);
  struct sigaction After;
  ASSERT_EQ(sigaction(SIGILL, NULL, &After), 0);
  EXPECT_EQ(After.sa_handler, MarkerHandler);
  sigaction(SIGALRM, &Before[0], NULL);
  sigaction(SIGILL, &Before[1], NULL);
}

// A service of the test that takes 0.4 s, as a slow converter would, whatever signal
// cuts its sleep short.
UINT64 EFIAPI SlowService() {
  SERVICE_SCOPE Scope(__builtin_return_address(0));
  struct timespec End;
  clock_gettime(CLOCK_MONOTONIC, &End);
  End.tv_nsec += 400000000;
  End.tv_sec += End.tv_nsec / 1000000000;
  End.tv_nsec %= 1000000000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &End, NULL) == EINTR) {
  }
  return 7;
}

// In this process: three calls of 0.4 s each under a limit of 1 s. Each on its own stays
// well within it (the timer that runs on between calls fires in the third and is set again
// for its rest); together they pass it, which only the limit over all calls counts.
TEST(RunGuardInstallTest, TheTimeLimitOfEachCallStartsAgainAtEveryCall) {
  // jmp rcx: the image's function goes on to the service it is given.
  UINT8* Code = (UINT8*)mmap(NULL, IMAGE_STACK_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Code, MAP_FAILED);
  Code[0] = 0xFF;
  Code[1] = 0xE1;
  ASSERT_EQ(mprotect(Code, IMAGE_STACK_PAGE, PROT_READ | PROT_EXEC), 0);
  // The system-call filter stays on the page, which stays mapped so nothing else lands there.
  LOADED_IMAGE Image = {};
  Image.Base = Code;
  Image.Mapping = Code;
  Image.MappingSize = IMAGE_STACK_PAGE;
  Image.Layout.SizeOfImage = IMAGE_STACK_PAGE;
  HOST_PORT_DEVICE Ports = {};
  IMAGE_STACK Stack;
  struct Case {
    int line;
    TIME_LIMIT_SCOPE Scope;
    bool AllReturn;
  };
  const Case kCases[] = {
      {__LINE__, TIME_LIMIT_EACH_CALL, true},
      {__LINE__, TIME_LIMIT_ALL_CALLS, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Error;
    ASSERT_TRUE(InstallRunGuard(&Image, &Ports, &Stack, 1, &Error, c.Scope)) << Error;
    UINTN Returned = 0;
    RUN_STOP Stop = {};
    for (int Call = 0; Call < 3; ++Call) {
      UINT64 Result = 0;
      if (!GuardedCall(Code, {(UINT64)(UINTN)SlowService, 0, 0, 0}, &Result, &Stop)) break;
      EXPECT_EQ(Result, 7u);
      ++Returned;
    }
    EXPECT_TRUE(RemoveRunGuard(&Error)) << Error;
    EXPECT_EQ(Returned == 3, c.AllReturn) << Returned << " calls returned";
    if (!c.AllReturn) {
      EXPECT_EQ(Stop.Kind, RUN_STOP_TIME_LIMIT);
      EXPECT_EQ(Stop.Number, 1u);
    }
  }
}

}  // namespace
