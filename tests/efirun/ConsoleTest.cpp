// The console output of the system table and Stall: what a driver under development prints
// appears on stdout, line by line under the image's name; Stall waits on a simulated clock
// bounded by the time limit.
#include "EfirunHarness.h"
#include "ImageCode.h"

namespace {

#define TEXT_DELTA 0x300  // from the entry point: the texts the programs print

std::string Hex(UINT64 Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%llX", (unsigned long long)Value);
  return Text;
}

// The service prologue, then RDI = SystemTable->ConOut.
CODE ConsolePrologue() {
  CODE Code = ServicePrologue();
  return Emit(Code, {0x48, 0x8B, 0x7A, 0x40});  // mov rdi, [rdx+ConOut]
}

// ConOut->OutputString(ConOut, the text at Delta from the entry point).
CODE& OutputString(CODE& Code, UINT32 Delta) {
  Emit(Code, {0x48, 0x89, 0xF9});  // mov rcx, rdi
  AddressOfRva(Code, REG_ARG_RDX, EntryRva() + Delta);
  Code.Calls.push_back(Code.Bytes.size());
  return Emit(Code, {0xFF, 0x57, 0x08});  // call [rdi+OutputString]
}

// The finished program with the texts, each NUL-terminated, from TEXT_DELTA on; each
// text's delta in Deltas.
std::vector<UINT8> WithTexts(CODE Code, const std::vector<std::u16string>& Texts) {
  CODE Finished;
  Finished.Bytes = Finish(Code);
  PadTo(Finished, TEXT_DELTA);
  for (const std::u16string& Text : Texts) {
    for (char16_t Character : Text) Emit(Finished, {(UINT8)Character, (UINT8)(Character >> 8)});
    Emit(Finished, {0, 0});
  }
  return Finished.Bytes;
}

UINT32 TextDelta(const std::vector<std::u16string>& Texts, UINTN Index) {
  UINT32 Delta = TEXT_DELTA;
  for (UINTN Before = 0; Before < Index; ++Before) Delta += (UINT32)(2 * (Texts[Before].size() + 1));
  return Delta;
}

class ConsoleTest : public EfirunTest {};

TEST_F(ConsoleTest, OutputStringPrintsLinesUnderTheImagesName) {
  struct TextCase {
    int line;
    std::vector<std::u16string> Texts;  // printed in order
    std::vector<std::string> Lines;
  };
  const TextCase kTextCases[] = {
      {__LINE__, {u"Hello, board\r\n", u"second ", u"line\r\n"}, {"patched.efi: Hello, board", "patched.efi: second line"}},
      // A line left unfinished is printed as the call returns; an empty line is a line.
      {__LINE__, {u"\r\n", u"no line end"}, {"patched.efi: ", "patched.efi: no line end"}},
      // Control characters and a lone surrogate made visible; a pair is one character.
      {__LINE__, {u"a\x01" u"b\t\u00E9\U0001F600\xDC00z\r\n"}, {"patched.efi: a\\x01b\t\xC3\xA9\xF0\x9F\x98\x80\\uDC00z"}},
      {__LINE__, {u"", u"\r"}, {}},
  };
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.line);
    CODE Code = ConsolePrologue();
    for (UINTN Index = 0; Index < c.Texts.size(); ++Index) OutputString(Code, TextDelta(c.Texts, Index));
    Emit(Code, {0x31, 0xC0});  // xor eax, eax
    RUN_OUTPUT Run = RunCode(WithTexts(Code, c.Texts));
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(LinesStartingWith(Run.Out, "patched.efi: "),
              [&] {
                std::vector<std::string> Expected = {"patched.efi: PE32+ x86-64, EFI boot service driver (subsystem 11)"};
                Expected.insert(Expected.end(), c.Lines.begin(), c.Lines.end());
                return Expected;
              }())
        << Run.Out;
    // The lines come before the report of the entry point's return.
    std::vector<std::string> Out = Lines(Run.Out);
    ASSERT_GE(Out.size(), 3 + c.Lines.size());
    EXPECT_EQ(Out[2 + c.Lines.size()], EntryLine("Success", 0));
  }
}

// A text outside the image's memory, and one that runs past the end of its pool buffer
// without a NUL: the call is a fault, and nothing of the text is printed.
TEST_F(ConsoleTest, ATextOutsideTheImagesMemoryIsAFault) {
  for (bool InPool : {false, true}) {
    SCOPED_TRACE(InPool);
    CODE Code = ConsolePrologue();
    if (InPool) {
      Allocate(Code, 16);
      LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
      MoveImmediate(Code, REG_ARG_RCX, 0x0041004100410041ull);   // "AAAA"
      Emit(Code, {0x48, 0x89, 0x08, 0x48, 0x89, 0x48, 0x08});  // mov [rax], rcx; mov [rax+8], rcx
      Emit(Code, {0x48, 0x89, 0xC2});                          // mov rdx, rax
    } else {
      MoveImmediate(Code, REG_ARG_RDX, 0x10000);
    }
    Emit(Code, {0x48, 0x89, 0xF9});  // mov rcx, rdi
    Code.Calls.push_back(Code.Bytes.size());
    Emit(Code, {0xFF, 0x57, 0x08});  // call [rdi+OutputString]
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Err, "efirun: the image faulted: ConOut->OutputString was given a String that is not all in the "
                       "image's memory at image offset " + Hex(CallOffset(Code, Code.Calls.size() - 1)) + "\n");
    EXPECT_EQ(LinesStartingWith(Run.Out, "patched.efi: ").size(), 1u) << Run.Out;
  }
}

// The console's functions go through the same door as the boot services.
TEST_F(ConsoleTest, ACallWithAMisalignedStackIsAFault) {
  // mov rcx, [rdx+ConOut]; call [rcx+OutputString]; ret: RSP is 8 off at the call
  RUN_OUTPUT Run = RunCode({0x48, 0x8B, 0x4A, 0x40, 0xFF, 0x51, 0x08, 0xC3});
  EXPECT_EQ(Run.Status, 3);
  EXPECT_EQ(Run.Err, "efirun: the image faulted: it called ConOut->OutputString with its stack not 16-byte aligned "
                     "at image offset " + Hex(EntryRva() + 4) + "\n");
}

// QueryMode gives 80 by 25 for mode 0 and nothing else: the entry point returns
// Columns * 256 + Rows, or the status of a mode that is none.
TEST_F(ConsoleTest, QueryModeGivesTheOneMode) {
  for (UINT64 Mode : {0, 1}) {
    SCOPED_TRACE(Mode);
    CODE Code = ConsolePrologue();
    Emit(Code, {0x48, 0x89, 0xF9});  // mov rcx, rdi
    MoveImmediate(Code, REG_ARG_RDX, Mode);
    AddressOfLocal(Code, REG_ARG_R8, LOCAL_A);
    AddressOfLocal(Code, REG_ARG_R9, LOCAL_B);
    Emit(Code, {0xFF, 0x57, 0x18});  // call [rdi+QueryMode]
    ReturnIfError(Code);
    LoadLocal(Code, REG_RESULT_RAX, LOCAL_A);
    Emit(Code, {0x48, 0xC1, 0xE0, 0x08, 0x48, 0x03, 0x44, 0x24, LOCAL_B});  // shl rax, 8; add rax, [rsp+LOCAL_B]
    RUN_OUTPUT Run = RunCode(Finish(Code));
    std::vector<std::string> Entry = LinesStartingWith(Run.Out, "entry point returned ");
    ASSERT_EQ(Entry.size(), 1u) << Run.Out << Run.Err;
    EXPECT_EQ(Entry[0], Mode == 0 ? EntryLine("00005019", 0x5019) : EntryLine("Unsupported", EFI_UNSUPPORTED));
  }
}

CODE& Stall(CODE& Code, UINT64 Microseconds) {
  MoveImmediate(Code, REG_ARG_RCX, Microseconds);
  return CallService(Code, SERVICE(Stall));
}

// Stall returns at once; the simulated clock moves, and the trace shows it.
TEST_F(ConsoleTest, StallAdvancesASimulatedClock) {
  CODE Code = ServicePrologue();
  for (int Second = 0; Second < 3; ++Second) Stall(Code, 1000000);
  Stall(Code, 250);
  RUN_OUTPUT Run = RunCode(Finish(Code), {"--timeout", "4", "--trace"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  const char* const kClock[] = {"1000000): clock 1.000000", "1000000): clock 2.000000", "1000000): clock 3.000000",
                                "250): clock 3.000250"};
  std::vector<std::string> Expected;
  for (UINTN Call = 0; Call < 4; ++Call) {
    Expected.push_back(std::string("trace: Stall(") + kClock[Call] + " s at image offset " + Hex(CallOffset(Code, Call)));
  }
  EXPECT_EQ(LinesStartingWith(Run.Out, "trace: "), Expected);
  EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "), std::vector<std::string>{EntryLine("Success", 0)});
}

// The time stalled is bounded by the time limit: the Stall that would pass it stops the run.
TEST_F(ConsoleTest, StallPastTheTimeLimitStopsTheRun) {
  CODE Code = ServicePrologue();
  Stall(Code, 600000);
  Stall(Code, 400000);  // exactly the limit: still within it
  Stall(Code, 1);
  RUN_OUTPUT Run = RunCode(Finish(Code), {"--timeout", "1"});
  EXPECT_EQ(Run.Status, 4);
  EXPECT_EQ(Run.Err, "efirun: the image ran past the time limit of 1 s for its Stall calls; stopped at image offset " +
                         Hex(CallOffset(Code, 2)) + "\n");
  EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
}

}  // namespace
