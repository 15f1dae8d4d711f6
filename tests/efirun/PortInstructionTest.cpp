// The image's IN and OUT instructions, emulated on the CMOS: every decoded form, the
// register bits each form keeps, and the bytes the CMOS file holds afterwards.
#include "EfirunHarness.h"

namespace {

struct Write {
  UINT8 Index;
  UINT8 Value;
};

struct Case {
  int line;
  const char* What;
  std::vector<UINT8> Code;       // ends with ret; RAX is the reported status
  std::vector<Write> Before;     // CMOS bytes set before the run
  UINT64 Rax;
  std::vector<Write> After;      // CMOS bytes that change
};

#define MOV_AL(v) 0xB0, (v)
#define MOV_EDX(v) 0xBA, (v), 0x00, 0x00, 0x00
#define MOV_RAX_PATTERN 0x48, 0xB8, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11
#define MOVZX_EAX_AL 0x0F, 0xB6, 0xC0
#define RET 0xC3

const Case kCases[] = {
    {__LINE__, "out imm8 / in imm8", {MOV_AL(0x48), 0xE6, 0x70, 0xE4, 0x71, MOVZX_EAX_AL, RET}, {{0x48, 0x5A}}, 0x5A, {}},
    {__LINE__, "bit 7 of the index is not part of the address",
     {MOV_AL(0xC8), 0xE6, 0x70, 0xE4, 0x71, MOVZX_EAX_AL, RET}, {{0x48, 0x3C}}, 0x3C, {}},
    {__LINE__, "in al keeps the rest of RAX",
     {MOV_AL(0x10), 0xE6, 0x70, MOV_RAX_PATTERN, 0xE4, 0x71, RET}, {{0x10, 0xA1}}, 0x11223344556677A1ull, {}},
    {__LINE__, "out dx / in dx",
     {MOV_EDX(0x70), MOV_AL(0x20), 0xEE, 0xFF, 0xC2, 0xEC, MOVZX_EAX_AL, RET}, {{0x20, 0x42}}, 0x42, {}},
    {__LINE__, "out al to the data port writes the selected byte",
     {MOV_AL(0x48), 0xE6, 0x70, MOV_AL(0x96), 0xE6, 0x71, MOVZX_EAX_AL, RET}, {}, 0x96, {{0x48, 0x96}}},
    {__LINE__, "out dx, ax writes index and data as consecutive ports",
     {MOV_EDX(0x70), 0xB8, 0x48, 0x99, 0x00, 0x00, 0x66, 0xEF, 0xE4, 0x71, MOVZX_EAX_AL, RET}, {}, 0x99,
     {{0x48, 0x99}}},
    {__LINE__, "in ax, imm8 reads two ports and keeps the upper 48 bits",
     {MOV_AL(0x30), 0xE6, 0x70, MOV_RAX_PATTERN, 0x66, 0xE5, 0x70, RET}, {{0x30, 0xC4}}, 0x112233445566C4FFull, {}},
    {__LINE__, "in eax, imm8 reads four ports and clears the upper half",
     {MOV_AL(0x31), 0xE6, 0x70, MOV_RAX_PATTERN, 0xE5, 0x71, RET}, {{0x31, 0x17}}, 0xFFFFFF17ull, {}},
    {__LINE__, "in ax, dx",
     {MOV_AL(0x32), 0xE6, 0x70, MOV_EDX(0x71), MOV_RAX_PATTERN, 0x66, 0xED, RET}, {{0x32, 0x5E}}, 0x112233445566FF5Eull,
     {}},
    {__LINE__, "in eax, dx",
     {MOV_AL(0x33), 0xE6, 0x70, MOV_EDX(0x71), MOV_RAX_PATTERN, 0xED, RET}, {{0x33, 0x6F}}, 0xFFFFFF6Full, {}},
    {__LINE__, "out dx, eax: the ports past the data port drop their bytes",
     {MOV_EDX(0x70), 0xB8, 0x48, 0x44, 0x11, 0x22, 0xEF, 0xE4, 0x71, MOVZX_EAX_AL, RET}, {}, 0x44, {{0x48, 0x44}}},
    {__LINE__, "out imm8, ax",
     {MOV_AL(0x48), 0xE6, 0x70, 0xB8, 0x33, 0x77, 0x00, 0x00, 0x66, 0xE7, 0x71, 0xE4, 0x71, MOVZX_EAX_AL, RET}, {}, 0x33,
     {{0x48, 0x33}}},
    {__LINE__, "out imm8, eax",
     {0xB8, 0x05, 0x81, 0x00, 0x00, 0xE7, 0x70, 0xE4, 0x71, MOVZX_EAX_AL, RET}, {}, 0x81, {{0x05, 0x81}}},
    {__LINE__, "a port that is not the CMOS reads as 0xFF", {0xE4, 0x80, MOVZX_EAX_AL, RET}, {}, 0xFF, {}},
    {__LINE__, "the index port reads as 0xFF", {MOV_AL(0x48), 0xE6, 0x70, 0xE4, 0x70, MOVZX_EAX_AL, RET}, {}, 0xFF, {}},
    {__LINE__, "writes to other ports change nothing",
     {MOV_AL(0x48), 0xE6, 0x70, MOV_AL(0x12), 0xE6, 0x80, 0xE6, 0x72, 0xE4, 0x71, MOVZX_EAX_AL, RET}, {{0x48, 0x07}}, 0x07,
     {}},
    {__LINE__, "the highest byte, selected through a masked index",
     {MOV_AL(0xFF), 0xE6, 0x70, MOV_AL(0x66), 0xE6, 0x71, MOVZX_EAX_AL, RET}, {}, 0x66, {{0x7F, 0x66}}},
};

std::vector<UINT8> PatternedCmos() {
  std::vector<UINT8> Bytes(128);
  for (UINTN Index = 0; Index < Bytes.size(); ++Index) Bytes[Index] = (UINT8)(Index * 7 + 3);
  return Bytes;
}

class PortInstructionTest : public EfirunTest {};

TEST_F(PortInstructionTest, EveryFormOnTheCmos) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    std::vector<UINT8> Cmos = PatternedCmos();
    for (const Write& W : c.Before) Cmos[W.Index] = W.Value;
    std::string CmosPath = Path("cmos.bin");
    WriteBytes(CmosPath, Cmos);
    RUN_OUTPUT Run = RunCode(c.Code, {"--cmos", CmosPath});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    char Hex[32];
    std::snprintf(Hex, sizeof Hex, "(0x%016llX)", (unsigned long long)c.Rax);
    std::vector<std::string> Entry = LinesStartingWith(Run.Out, "entry point returned ");
    ASSERT_EQ(Entry.size(), 1u) << Run.Out;
    EXPECT_NE(Entry[0].find(Hex), std::string::npos) << Entry[0];
    for (const Write& W : c.After) Cmos[W.Index] = W.Value;
    EXPECT_EQ(ReadBytes(CmosPath), Cmos);
  }
}

}  // namespace
