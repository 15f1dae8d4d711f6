// What an image does to the memory and the code around it reaches nothing of efirun's: a
// service called short of stack runs on a stack of its own, the tables and the image's stack
// lie between inaccessible pages, and control that jumps into efirun's code is stopped there.
// Each run ends with one line and status 0 or 3, never a signal.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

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

class EscapeTest : public EfirunTest {};

// A recursion that allocates at every level runs out of the image's stack in the image's
// own call, never inside the service.
TEST_F(EscapeTest, ARecursionThatAllocatesOverflowsInTheImage) {
  PROGRAM Program = AllocatingRecursion();
  RUN_OUTPUT Run = RunCode(Program.Bytes);
  EXPECT_EQ(Run.Status, 3) << Run.Err;
  const std::string Overflow = "a write to the guard page below the image's stack (a stack overflow) (SIGSEGV)";
  // Either call of a level may be the one whose return address meets the guard page.
  EXPECT_TRUE(Run.Err == FaultLine(Overflow, Program.Offsets[0]) || Run.Err == FaultLine(Overflow, Program.Offsets[1]))
      << Run.Err;
}

// AllocatePool and FreePool called with 1 to 3 KiB of the image's stack left work.
TEST_F(EscapeTest, AServiceCalledShortOfStackRuns) {
  for (UINT32 Left : {1024u, 2048u, 3072u}) {
    SCOPED_TRACE(Left);
    RUN_OUTPUT Run = RunCode(ServiceShortOfStack(Left, EFI_SUCCESS).Bytes);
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
    PROGRAM Program = WritesAroundTheTables(c.PastThePage);
    RUN_OUTPUT Run = RunCode(Program.Bytes);
    if (c.PastThePage) {
      EXPECT_EQ(Run.Status, 3);
      EXPECT_EQ(Run.Err, FaultLine("a write to protected memory outside the image (SIGSEGV)", Program.Offsets[0]));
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
    PROGRAM Program = WriteFromStackPointer(c.FromRsp);
    RUN_OUTPUT Run = RunCode(Program.Bytes);
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, FaultLine("a write to protected memory outside the image (SIGSEGV)", Program.Offsets[0]));
  }
}

UINT64 PltEntryOfEfirun(const std::string& Name) { return PltEntryOf(EfirunPath(), Name); }
std::vector<UINT8> CallIntoEfirun(UINT64 Target, UINT32 Rdi, UINT64 Word, UINT32 Rdx) {
  return CallIntoHost(EfirunPath(), Target, Rdi, Word, Rdx);
}

#if defined(__SANITIZE_ADDRESS__)
#define ESCAPE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ESCAPE_TEST_ASAN 1
#endif
#endif

// What the parent process reports when the child that runs the image ends badly in
// efirun's own code, reached by a call of a C library function through efirun's linkage
// table: abort() kills the child with SIGABRT; sigprocmask() blocks the time limit's signal,
// then the image spins until the parent's own timer ends the child two seconds past the
// limit; read() of an input nobody writes would block, but the system call is trapped and
// reported at the image's call; _Exit() ends the child with a status of the image's
// choosing, which must not pass for the status of a run.
TEST_F(EscapeTest, TheParentReportsAChildThatEndsInEfirunsCode) {
  const UINT64 kAlarm = 1ull << (SIGALRM - 1);
  const std::string kPastTheLimit =
      "efirun: the image ran past the time limit of 1 s; stopped at an image offset that is not known\n";
  struct Case {
    int line;
    const char* Function;
    UINT32 Rdi;
    UINT64 Word;  // RSI points to it
    UINT32 Rdx;
    bool InputBlocks;
    int Status;
    std::string Err;  // empty for the trap of a system call
  };
  const Case kCases[] = {
      {__LINE__, "abort", 0, 0, 0, false, 3,
       "efirun: the image faulted: the run ended by signal 6 (SIGABRT) in efirun's own code, at an image offset "
       "that is not known\n"},
      {__LINE__, "sigprocmask", SIG_BLOCK, kAlarm, 0, false, 4, kPastTheLimit},
      {__LINE__, "read", 0, 0, 8, true, 3, ""},  // trapped
      {__LINE__, "_Exit", 0, 0, 0, false, 3,
       "efirun: the image faulted: the run ended with exit status 0, at an image offset that is not known\n"},
      {__LINE__, "_Exit", 1, 0, 0, false, 3,
       "efirun: the image faulted: the run ended with exit status 1, at an image offset that is not known\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    RUN_SETUP Setup = {0, c.InputBlocks ? MakeFifo(Path("input")) : ""};
    std::vector<UINT8> Code = CallIntoEfirun(PltEntryOfEfirun(c.Function), c.Rdi, c.Word, c.Rdx);
    UINT64 CallAt = EntryRva() + Code.size() - 4;  // the code ends in "call rax; jmp $"
    RUN_OUTPUT Run = RunCode(Code, {"--timeout", "1"}, Setup);
    EXPECT_EQ(Run.Status, c.Status);
    EXPECT_EQ(Run.Signal, 0);
    // The system call is trapped and reported at the image's call that led to it; in a
    // sanitizer's build the call reaches the C library through the sanitizer's own read,
    // whose frame hides the image's call.
#if defined(ESCAPE_TEST_ASAN)
    std::string Trapped =
        "efirun: the image faulted: control left the image by a jump or a return to an address outside it; the "
        "instruction is not known\n";
#else
    std::string Trapped = "efirun: the image faulted: control left the image by a call to an address outside it at "
                          "image offset " + Hex(CallAt) + "\n";
#endif
    EXPECT_EQ(Run.Err, c.Err.empty() ? Trapped : c.Err);
    EXPECT_EQ(Lines(Run.Out).size(), 2u) << Run.Out;
    if (c.InputBlocks) std::filesystem::remove(Path("input"));
  }
}

// The image finds efirun's main from the thunk its AllocatePool slot holds and calls it
// as main(2, {"efirun", Argument}): "--help" makes it print its usage, which never appears;
// "/" makes it open a file, a system call the run does not allow. Either way the run stops.
TEST_F(EscapeTest, AJumpIntoEfirunsCodeIsStoppedThere) {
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
      {__LINE__, 0x2F, kCalled},  // "/"
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    RUN_OUTPUT Run = RunCode(CallMainOfHost(EfirunPath(), c.Argument));
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, c.Err);
    EXPECT_EQ(Run.Out.find("usage"), std::string::npos) << Run.Out;
    EXPECT_EQ(Lines(Run.Out).size(), 2u) << Run.Out;
  }
}

}  // namespace

namespace {

// AllocatePool(EfiBootServicesData, 16, &LOCAL_B) as the first allocation of the run: its
// block opens the pool's arena, so the buffer lies 16 guard bytes above the arena's start.
// The image then writes a byte at FromBuffer from the buffer, outside the arena: below its
// start, or at and past its end (256 MiB above its start). A megabyte of inaccessible
// memory lies on either side.
TEST_F(EscapeTest, WritesJustOutsideThePoolArenaFault) {
  struct Case {
    int line;
    INT64 FromBuffer;
  };
  const INT64 kArena = 256ll << 20;
  const Case kCases[] = {
      {__LINE__, -17},
      {__LINE__, -16 - (1 << 20)},
      {__LINE__, kArena - 16},
      {__LINE__, kArena - 16 + (1 << 20) - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    CODE Code = ServicePrologue();
    Allocate(Code, 16);
    MoveImmediate(Code, REG_RESULT_RAX, (UINT64)c.FromBuffer);
    Emit(Code, {0x48, 0x03, 0x44, 0x24, LOCAL_B});  // add rax, [rsp+LOCAL_B]
    UINTN Store = Code.Bytes.size();
    Emit(Code, {0xC6, 0x00, 0x01});  // mov byte [rax], 1
    Emit(Code, {0x31, 0xC0});        // xor eax, eax
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, FaultLine("a write to protected memory outside the image (SIGSEGV)", EntryRva() + Store));
  }
}

}  // namespace
