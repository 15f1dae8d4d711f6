// The image's pool catches what firmware pool bugs do: a write before a buffer or past its
// end, a write after FreePool, a second FreePool; each stops the run with one line naming
// the buffer, its size and the AllocatePool call that made it, and the call that found it.
// Requests past what the pool's blocks may cost fail as out of memory.
#include <cstdio>

#include "EfirunHarness.h"
#include "ImageCode.h"

namespace {

std::string Hex(UINT64 Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%llX", (unsigned long long)Value);
  return Text;
}

// AllocatePool(EfiBootServicesData, Size, &LOCAL_B), returning at once on an error.
CODE& Allocate(CODE& Code, UINT32 Size) {
  Emit(Code, {0xB9, 0x04, 0x00, 0x00, 0x00});  // mov ecx, EfiBootServicesData
  Emit(Code, {0xBA});                          // mov edx, Size
  Emit32(Code, Size);
  AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
  CallService(Code, SERVICE(AllocatePool));
  return ReturnIfError(Code);
}

CODE& FreeBuffer(CODE& Code) {
  LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
  return CallService(Code, SERVICE(FreePool));
}

// Count bytes of 0x41 from Offset bytes after the buffer's start (RDI is the prologue's).
CODE& Fill(CODE& Code, INT32 Offset, UINT32 Count) {
  Emit(Code, {0x48, 0x8B, 0x7C, 0x24, LOCAL_B});  // mov rdi, [rsp+LOCAL_B]
  Emit(Code, {0x48, 0x81, 0xC7});                 // add rdi, Offset
  Emit32(Code, (UINT32)Offset);
  Emit(Code, {0xB9});                             // mov ecx, Count
  Emit32(Code, Count);
  return Emit(Code, {0xB0, 0x41, 0xFC, 0xF3, 0xAA});  // mov al, 0x41; cld; rep stosb
}

struct Case {
  int line;
  const char* What;
  UINT32 Size;  // of the buffer the program allocates
  CODE (*Program)();
  const char* Misuse;
  // The call that found it, as an index into the program's service calls; -1 for the
  // entry point's return.
  int FoundBy;
};

const Case kCases[] = {
    {__LINE__, "16 bytes written before a buffer", 16,
     [] {
       CODE Code = ServicePrologue();
       Allocate(Code, 16);
       Fill(Code, -16, 16);
       FreeBuffer(Code);
       return Code;
     },
     "was written before its start", 1},
    {__LINE__, "one byte written before a buffer", 24,
     [] {
       CODE Code = ServicePrologue();
       Allocate(Code, 24);
       Fill(Code, -1, 1);
       FreeBuffer(Code);
       return Code;
     },
     "was written before its start", 1},
    {__LINE__, "4 KiB written past a buffer's end", 16,
     [] {
       CODE Code = ServicePrologue();
       Allocate(Code, 16);
       Fill(Code, 16, 4096);
       FreeBuffer(Code);
       return Code;
     },
     "was written past its end", 1},
    {__LINE__, "one byte past the end, within the rounding", 5,
     [] {
       CODE Code = ServicePrologue();
       Allocate(Code, 5);
       Fill(Code, 5, 1);
       FreeBuffer(Code);
       return Code;
     },
     "was written past its end", 1},
    {__LINE__, "an overrun of a buffer never freed", 16,
     [] {
       CODE Code = ServicePrologue();
       Allocate(Code, 16);
       Fill(Code, 16, 1);
       Emit(Code, {0x31, 0xC0});  // xor eax, eax
       return Code;
     },
     "was written past its end", -1},
    {__LINE__, "a write into a freed buffer", 32,
     [] {
       CODE Code = ServicePrologue();
       Allocate(Code, 32);
       FreeBuffer(Code);
       Fill(Code, 8, 1);
       Emit(Code, {0x31, 0xC0});  // xor eax, eax
       return Code;
     },
     "was written after FreePool", -1},
    {__LINE__, "a buffer freed twice", 16,
     [] {
       CODE Code = ServicePrologue();
       Allocate(Code, 16);
       FreeBuffer(Code);
       ReturnIfError(Code);
       FreeBuffer(Code);
       return Code;
     },
     "was freed a second time", 2},
};

class PoolTest : public EfirunTest {};

TEST_F(PoolTest, EachMisuseNamesTheBufferAndWhereItWasAllocated) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    CODE Code = c.Program();
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Signal, 0);
    std::string Found = c.FoundBy < 0 ? "found as the function at image offset " + Hex(EntryRva()) + " returned"
                                      : "found by FreePool at image offset " + Hex(CallOffset(Code, (UINTN)c.FoundBy));
    EXPECT_EQ(Run.Err, "efirun: the image faulted: pool buffer 1 (" + std::to_string(c.Size) +
                           " bytes, allocated at image offset " + Hex(CallOffset(Code, 0)) + ") " + c.Misuse + "; " +
                           Found + "\n");
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
  }
}

// AllocatePool of 0 or 1 bytes in a loop, never freeing: each block costs its guard bytes
// and the pool's count of blocks is bounded, so AllocatePool soon answers
// EFI_OUT_OF_RESOURCES, which the entry point returns.
TEST_F(PoolTest, SmallAllocationsInALoopRunOutOfResources) {
  for (UINT32 Size : {0u, 1u}) {
    SCOPED_TRACE(Size);
    CODE Code = ServicePrologue();
    UINTN Loop = Code.Bytes.size();
    Emit(Code, {0xB9, 0x04, 0x00, 0x00, 0x00});  // mov ecx, EfiBootServicesData
    Emit(Code, {0xBA});                          // mov edx, Size
    Emit32(Code, Size);
    AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
    CallService(Code, SERVICE(AllocatePool));
    Emit(Code, {0x48, 0x85, 0xC0, 0x79});  // test rax, rax; jns Loop
    Code.Bytes.push_back((UINT8)(Loop - (Code.Bytes.size() + 1)));
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, 1) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned"),
              std::vector<std::string>{EntryLine("Out of Resources", 0x8000000000000009ull)});
  }
}

}  // namespace
