// Faults inside the image stop the run with status 3 and the offset of the faulting
// instruction in the image; the page protections of the sections are real.
#include <csignal>

#include "EfirunHarness.h"

namespace {

struct Case {
  int line;
  const char* What;
  std::vector<UINT8> (*Program)(const PE_FILE& File);
  const char* Signal;
  UINT32 FaultOffset;  // from the entry point
};

UINT32 EntryRva(const PE_FILE& File) { return OptionalHeader(File).AddressOfEntryPoint; }

// lea rax, [rip+disp32] aimed at the first byte of section Index, then a byte store.
std::vector<UINT8> StoreIntoSection(const PE_FILE& File, UINTN Index) {
  UINT32 Target = SectionHeader(File, Index).VirtualAddress;
  UINT32 Displacement = Target - (EntryRva(File) + 7);
  std::vector<UINT8> Code = {0x48, 0x8D, 0x05};
  for (int Byte = 0; Byte < 4; ++Byte) Code.push_back((UINT8)(Displacement >> (8 * Byte)));
  Code.insert(Code.end(), {0xC6, 0x00, 0x5A, 0x0F, 0xB6, 0x00, 0xC3});  // mov byte [rax], 0x5A; movzx eax, byte [rax]; ret
  return Code;
}

const Case kCases[] = {
    {__LINE__, "ud2 at the entry point", [](const PE_FILE&) { return std::vector<UINT8>{0x0F, 0x0B}; },
     "SIGILL (invalid instruction)", 0},
    {__LINE__, "ud2 after three nops", [](const PE_FILE&) { return std::vector<UINT8>{0x90, 0x90, 0x90, 0x0F, 0x0B}; },
     "SIGILL (invalid instruction)", 3},
    {__LINE__, "load from address 0",
     [](const PE_FILE&) { return std::vector<UINT8>{0x90, 0x48, 0x8B, 0x04, 0x25, 0x00, 0x00, 0x00, 0x00, 0xC3}; },
     "SIGSEGV (invalid memory access)", 1},
    {__LINE__, "division by zero", [](const PE_FILE&) { return std::vector<UINT8>{0x31, 0xC9, 0xF7, 0xF1, 0xC3}; },
     "SIGFPE (arithmetic fault)", 2},
    {__LINE__, "int3 at the entry point", [](const PE_FILE&) { return std::vector<UINT8>{0xCC, 0xC3}; },
     "SIGTRAP (breakpoint)", 0},
    {__LINE__, "int3 after two nops", [](const PE_FILE&) { return std::vector<UINT8>{0x90, 0x90, 0xCC, 0xC3}; },
     "SIGTRAP (breakpoint)", 2},
    {__LINE__, "a port instruction with a prefix efirun does not decode",
     [](const PE_FILE&) { return std::vector<UINT8>{0xF3, 0xE4, 0x71, 0xC3}; }, "SIGSEGV (invalid memory access)", 0},
    {__LINE__, "a string port instruction", [](const PE_FILE&) { return std::vector<UINT8>{0x6C, 0xC3}; },
     "SIGSEGV (invalid memory access)", 0},
    {__LINE__, "store into the code section",
     [](const PE_FILE& File) { return StoreIntoSection(File, FindSection(File, PE_SECTION_EXECUTE)); },
     "SIGSEGV (invalid memory access)", 7},
    {__LINE__, "store into the read-only data section",
     [](const PE_FILE& File) {
       return StoreIntoSection(File, FindSection(File, PE_SECTION_READ, PE_SECTION_EXECUTE | PE_SECTION_WRITE));
     },
     "SIGSEGV (invalid memory access)", 7},
};

class RunGuardTest : public EfirunTest {};

TEST_F(RunGuardTest, FaultsInsideTheImageReportTheirOffset) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    PE_FILE File = LoadRealImage();
    std::string Cmos = Path("cmos.bin");
    RUN_OUTPUT Run = RunCode(c.Program(File), {"--cmos", Cmos, "get", "1"});
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Signal, 0);
    char Expected[160];
    std::snprintf(Expected, sizeof Expected, "efirun: the image crashed: %s at image offset 0x%X\n", c.Signal,
                  EntryRva(File) + c.FaultOffset);
    EXPECT_EQ(Run.Err, Expected);
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
    EXPECT_EQ(LinesStartingWith(Run.Out, "patched.efi: PE32+ x86-64, EFI boot service driver").size(), 1u);
    // The battery-backed CMOS is written back after a crash too.
    EXPECT_EQ(ReadBytes(Cmos), std::vector<UINT8>(128, 0));
  }
}

TEST_F(RunGuardTest, TheWritableDataSectionTakesStores) {
  PE_FILE File = LoadRealImage();
  RUN_OUTPUT Run = RunCode(StoreIntoSection(File, FindSection(File, PE_SECTION_READ | PE_SECTION_WRITE)));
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

// A jump out of the image faults outside it: efirun does not claim that fault, so the
// process ends the way an unhandled fault ends it (or through the sanitizer's report).
TEST_F(RunGuardTest, FaultsOutsideTheImageAreNotSwallowed) {
  RUN_OUTPUT Run = RunCode({0x31, 0xC0, 0xFF, 0xE0});  // xor eax, eax; jmp rax
  EXPECT_TRUE(Run.Signal == SIGSEGV || (Run.Status != 0 && Run.Status != 3))
      << "status " << Run.Status << ", signal " << Run.Signal;
  EXPECT_EQ(Run.Err.find("the image crashed"), std::string::npos) << Run.Err;
  EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
  // The report up to the call survives the process's end.
  EXPECT_EQ(LinesStartingWith(Run.Out, "mapped at ").size(), 1u) << Run.Out;
}

}  // namespace
