// RaiseTPL and RestoreTPL with their rules; the timer interrupt that --interrupts takes
// between two port accesses below TPL_HIGH_LEVEL; and the --trace of port accesses, level
// changes and interrupts.
#include "EfirunHarness.h"
#include "ImageCode.h"

namespace {

std::string Hex(UINT64 Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%llX", (unsigned long long)Value);
  return Text;
}

CODE& Raise(CODE& Code, UINT64 Level) {
  MoveImmediate(Code, REG_ARG_RCX, Level);
  return CallService(Code, SERVICE(RaiseTPL));
}

CODE& Restore(CODE& Code, UINT64 Level) {
  MoveImmediate(Code, REG_ARG_RCX, Level);
  return CallService(Code, SERVICE(RestoreTPL));
}

CODE& SaveRax(CODE& Code, UINT8 Local) { return Emit(Code, {0x48, 0x89, 0x44, 0x24, Local}); }  // mov [rsp+d8], rax

struct RuleCase {
  int line;
  const char* What;
  CODE (*Program)();
  int Status;
  // The fault line without "efirun: the image faulted: " and the offset, and which call
  // it names (-1: the entry point itself); empty for a run without fault.
  const char* Fault;
  int Call;
  const char* EntryStatus;  // the entry line's status name when the entry returns
};

const RuleCase kRuleCases[] = {
    {__LINE__, "raised to TPL_HIGH_LEVEL and restored",
     [] {
       CODE Code = ServicePrologue();
       Raise(Code, TPL_HIGH_LEVEL);
       Restore(Code, TPL_APPLICATION);
       Emit(Code, {0x31, 0xC0});  // xor eax, eax
       return Code;
     },
     0, "", 0, "Success"},
    // RaiseTPL returns the level it found: 4, then 16, which the entry point returns.
    {__LINE__, "nested levels, each restored with what RaiseTPL returned",
     [] {
       CODE Code = ServicePrologue();
       Raise(Code, TPL_NOTIFY);
       SaveRax(Code, LOCAL_A);
       Raise(Code, TPL_HIGH_LEVEL);
       SaveRax(Code, LOCAL_B);
       Raise(Code, TPL_HIGH_LEVEL);  // a raise to the level it is at is no lowering
       LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
       CallService(Code, SERVICE(RestoreTPL));
       LoadLocal(Code, REG_ARG_RCX, LOCAL_A);
       CallService(Code, SERVICE(RestoreTPL));
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       return Code;
     },
     0, "", 0, "00000010"},
    {__LINE__, "a raise to a lower level",
     [] {
       CODE Code = ServicePrologue();
       Raise(Code, TPL_NOTIFY);
       Raise(Code, TPL_CALLBACK);
       return Code;
     },
     3, "RaiseTPL(8) at TPL 16 would lower the level", 1, NULL},
    {__LINE__, "a raise above TPL_HIGH_LEVEL",
     [] {
       CODE Code = ServicePrologue();
       Raise(Code, TPL_HIGH_LEVEL + 1);
       return Code;
     },
     3, "RaiseTPL(32) at TPL 4 asks for a level above TPL_HIGH_LEVEL (31)", 0, NULL},
    {__LINE__, "a restore to a higher level",
     [] {
       CODE Code = ServicePrologue();
       Raise(Code, TPL_CALLBACK);
       Restore(Code, TPL_NOTIFY);
       return Code;
     },
     3, "RestoreTPL(16) at TPL 8 would raise the level", 1, NULL},
    {__LINE__, "a return at TPL_HIGH_LEVEL",
     [] {
       CODE Code = ServicePrologue();
       Raise(Code, TPL_HIGH_LEVEL);
       Emit(Code, {0x31, 0xC0});
       return Code;
     },
     3, "a function returned at TPL 31, not at TPL 4 where it was called; the function is", -1, NULL},
    {__LINE__, "a return below the level it was called at",
     [] {
       CODE Code = ServicePrologue();
       Raise(Code, TPL_HIGH_LEVEL);
       Restore(Code, 2);
       Emit(Code, {0x31, 0xC0});
       return Code;
     },
     3, "a function returned at TPL 2, not at TPL 4 where it was called; the function is", -1, NULL},
};

class TaskPriorityTest : public EfirunTest {};

TEST_F(TaskPriorityTest, RaiseAndRestoreKeepTheirRules) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    CODE Code = c.Program();
    RUN_OUTPUT Run = RunCode(Finish(Code));
    EXPECT_EQ(Run.Status, c.Status);
    EXPECT_EQ(Run.Signal, 0);
    if (*c.Fault == 0) {
      EXPECT_EQ(Run.Err, "");
      std::vector<std::string> Entry = LinesStartingWith(Run.Out, "entry point returned ");
      ASSERT_EQ(Entry.size(), 1u) << Run.Out;
      EXPECT_EQ(Entry[0].rfind(std::string("entry point returned ") + c.EntryStatus + " (", 0), 0u) << Entry[0];
      continue;
    }
    UINT64 Offset = c.Call < 0 ? EntryRva() : CallOffset(Code, (UINTN)c.Call);
    EXPECT_EQ(Run.Err, std::string("efirun: the image faulted: ") + c.Fault + " at image offset " + Hex(Offset) + "\n");
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
  }
}

UINT32 WritableRva() {
  PE_FILE File = LoadRealImage();
  return SectionHeader(File, FindSection(File, PE_SECTION_READ | PE_SECTION_WRITE)).VirtualAddress;
}

// CMOS_FLAG_PROTOCOL as it was before it raised the level: the index write and the data
// accesses at the caller's level. GetFlag(Mask in CL), SetFlag(Mask in CL, Set in DL).
std::vector<UINT8> UnguardedFlagImage() {
  CODE Code = FlagProtocolEntry(WritableRva());
  // mov al, 0x48; out 0x70, al; in al, 0x71; and al, cl; setnz al; movzx eax, al; ret
  Emit(Code, {0xB0, 0x48, 0xE6, 0x70, 0xE4, 0x71, 0x20, 0xC8, 0x0F, 0x95, 0xC0, 0x0F, 0xB6, 0xC0, 0xC3});
  PadTo(Code, FLAG_SET_DELTA);
  // mov al, 0x48; out 0x70, al; in al, 0x71; test dl, dl; jz clear; or al, cl; jmp write;
  // clear: not cl; and al, cl; write: out 0x71, al; ret
  Emit(Code, {0xB0, 0x48, 0xE6, 0x70, 0xE4, 0x71, 0x84, 0xD2, 0x74, 0x04, 0x08, 0xC8, 0xEB, 0x04, 0xF6, 0xD1, 0x20,
              0xC8, 0xE6, 0x71, 0xC3});
  return Code.Bytes;
}

// Each CMOS byte distinct: byte 0x48 is 0x33, RTC register C (0x0C) is 0x57.
std::vector<UINT8> PatternedCmos() {
  std::vector<UINT8> Bytes(128);
  for (UINTN Index = 0; Index < Bytes.size(); ++Index) Bytes[Index] = (UINT8)(Index * 7 + 3);
  Bytes[0x48] = 0x33;
  return Bytes;
}

std::vector<std::string> FlagLines(const std::string& Out) {
  std::vector<std::string> Result;
  for (const std::string& Line : Lines(Out)) {
    if (Line.rfind("GetFlag(", 0) == 0 || Line.rfind("SetFlag(", 0) == 0) Result.push_back(Line);
  }
  return Result;
}

// The interrupt handler selects register C between the unguarded index write and data
// accesses: SetFlag writes register C and leaves byte 0x48 alone, GetFlag answers from
// register C. Without --interrupts the same image is right.
TEST_F(TaskPriorityTest, InterruptsCorruptTheCmosUnderAnUnguardedAccessPattern) {
  struct InterruptCase {
    int line;
    bool Interrupts;
    std::vector<std::string> Lines;
    UINT8 Byte48;
    UINT8 RegisterC;
  };
  const InterruptCase kInterruptCases[] = {
      {__LINE__, false,
       {"SetFlag(0x80, TRUE): CMOS[0x48] 0x33 -> 0xB3", "GetFlag(0x80): CMOS[0x48] 0xB3 -> 0xB3, TRUE",
        "GetFlag(0x40): CMOS[0x48] 0xB3 -> 0xB3, FALSE"},
       0xB3, 0x57},
      {__LINE__, true,
       {"SetFlag(0x80, TRUE): CMOS[0x48] 0x33 -> 0x33", "GetFlag(0x80): CMOS[0x48] 0x33 -> 0x33, TRUE",
        "GetFlag(0x40): CMOS[0x48] 0x33 -> 0x33, TRUE"},
       0x33, 0xD7},
  };
  std::vector<UINT8> Program = UnguardedFlagImage();
  for (const InterruptCase& c : kInterruptCases) {
    SCOPED_TRACE(c.line);
    std::string Cmos = Path("cmos.bin");
    WriteBytes(Cmos, PatternedCmos());
    std::vector<std::string> Arguments = {"--cmos", Cmos, "set", "0x80", "get", "0x80", "get", "0x40"};
    if (c.Interrupts) Arguments.push_back("--interrupts");
    RUN_OUTPUT Run = RunCode(Program, Arguments);
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(FlagLines(Run.Out), c.Lines) << Run.Out;
    std::vector<UINT8> Expected = PatternedCmos();
    Expected[0x48] = c.Byte48;
    Expected[0x0C] = c.RegisterC;
    EXPECT_EQ(ReadBytes(Cmos), Expected);
  }
}

// The driver runs its port accesses at TPL_HIGH_LEVEL: under interrupts every answer is
// right and only byte 0x48 changes; one interrupt comes as each call gives its level back.
TEST_F(TaskPriorityTest, TheDriverIsRightUnderInterrupts) {
  std::string Cmos = Path("cmos.bin");
  WriteBytes(Cmos, PatternedCmos());
  std::vector<std::string> Arguments = {ImagePath(), "--interrupts", "--trace", "--cmos", Cmos};
  std::vector<std::string> Expected;
  UINT8 Byte = 0x33;
  for (int Round = 0; Round < 8; ++Round) {
    UINT8 Bit = (UINT8)(1u << Round);
    Arguments.insert(Arguments.end(), {"set", Hex(Bit), "get", Hex(Bit), "clear", Hex(Bit), "get", Hex(Bit)});
    char Line[96];
    std::snprintf(Line, sizeof Line, "SetFlag(0x%02X, TRUE): CMOS[0x48] 0x%02X -> 0x%02X", Bit, Byte, Byte | Bit);
    Expected.push_back(Line);
    std::snprintf(Line, sizeof Line, "GetFlag(0x%02X): CMOS[0x48] 0x%02X -> 0x%02X, TRUE", Bit, Byte | Bit, Byte | Bit);
    Expected.push_back(Line);
    UINT8 Cleared = (UINT8)(Byte & ~Bit);
    std::snprintf(Line, sizeof Line, "SetFlag(0x%02X, FALSE): CMOS[0x48] 0x%02X -> 0x%02X", Bit, Byte | Bit, Cleared);
    Expected.push_back(Line);
    std::snprintf(Line, sizeof Line, "GetFlag(0x%02X): CMOS[0x48] 0x%02X -> 0x%02X, FALSE", Bit, Cleared, Cleared);
    Expected.push_back(Line);
    Byte = Cleared;
  }
  RUN_OUTPUT Run = RunEfirun(Arguments);
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(FlagLines(Run.Out), Expected);
  EXPECT_EQ(LinesStartingWith(Run.Out, "trace: interrupt: ").size(), 32u) << Run.Out;
  std::vector<UINT8> Bytes = PatternedCmos();
  Bytes[0x48] = 0;
  EXPECT_EQ(ReadBytes(Cmos), Bytes);
}

// The trace without its image offsets, which depend on the build.
std::vector<std::string> TraceWithoutOffsets(const std::string& Out) {
  std::vector<std::string> Result;
  for (std::string Line : LinesStartingWith(Out, "trace: ")) {
    size_t At = Line.find(" at image offset 0x");
    if (At != std::string::npos) Line.erase(At);
    Result.push_back(Line);
  }
  return Result;
}

// The driver's own accesses, in the image: the level raised, the index written, the byte
// read (and written back), the level given back, and only then the interrupt.
TEST_F(TaskPriorityTest, TheDriverAccessesTheCmosOnlyAtTheHighLevel) {
  std::string Cmos = Path("cmos.bin");
  WriteBytes(Cmos, PatternedCmos());
  RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Cmos, "--interrupts", "--trace", "set", "0x80", "get", "0x04"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  std::vector<std::string> Expected = {
      "trace: RaiseTPL(31): TPL 4 -> 31",
      "trace: out 0x70 <- 0x48",
      "trace: in 0x71 -> 0x33",
      "trace: out 0x71 <- 0xB3",
      "trace: RestoreTPL(4): TPL 31 -> 4",
      "trace: interrupt: out 0x70 <- 0x0C, in 0x71 -> 0x57",
      "trace: RaiseTPL(31): TPL 4 -> 31",
      "trace: out 0x70 <- 0x48",
      "trace: in 0x71 -> 0xB3",
      "trace: RestoreTPL(4): TPL 31 -> 4",
      "trace: interrupt: out 0x70 <- 0x0C, in 0x71 -> 0x57",
  };
  EXPECT_EQ(TraceWithoutOffsets(Run.Out), Expected) << Run.Out;
  EXPECT_EQ(FlagLines(Run.Out), (std::vector<std::string>{"SetFlag(0x80, TRUE): CMOS[0x48] 0x33 -> 0xB3",
                                                          "GetFlag(0x04): CMOS[0x48] 0xB3 -> 0xB3, FALSE"}));
  // Every offset is one of the image's, and two runs print the same.
  for (const std::string& Line : LinesStartingWith(Run.Out, "trace: ")) {
    if (Line.rfind("trace: interrupt", 0) == 0) continue;
    EXPECT_NE(Line.find(" at image offset 0x"), std::string::npos) << Line;
  }
  WriteBytes(Cmos, PatternedCmos());
  RUN_OUTPUT Again = RunEfirun({ImagePath(), "--cmos", Cmos, "--interrupts", "--trace", "set", "0x80", "get", "0x04"});
  EXPECT_EQ(Again.Out, Run.Out);
}

// The trace of the unguarded image, every line known: each port access with the image
// offset of its instruction, each interrupt as soon as the access before it is done.
TEST_F(TaskPriorityTest, TheTraceShowsEachAccessAndInterruptInOrder) {
  std::string Cmos = Path("cmos.bin");
  WriteBytes(Cmos, PatternedCmos());
  RUN_OUTPUT Run = RunCode(UnguardedFlagImage(), {"--cmos", Cmos, "--trace", "--interrupts", "set", "0x80"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  UINT64 Set = EntryRva() + FLAG_SET_DELTA;
  std::vector<std::string> Expected = {
      "trace: out 0x70 <- 0x48 at image offset " + Hex(Set + 2),
      "trace: interrupt: out 0x70 <- 0x0C, in 0x71 -> 0x57",
      "trace: in 0x71 -> 0x57 at image offset " + Hex(Set + 4),
      "trace: interrupt: out 0x70 <- 0x0C, in 0x71 -> 0x57",
      "trace: out 0x71 <- 0xD7 at image offset " + Hex(Set + 18),
      "trace: interrupt: out 0x70 <- 0x0C, in 0x71 -> 0xD7",
      "SetFlag(0x80, TRUE): CMOS[0x48] 0x33 -> 0x33",
  };
  std::vector<std::string> Out = Lines(Run.Out);
  ASSERT_GE(Out.size(), Expected.size()) << Run.Out;
  EXPECT_EQ(std::vector<std::string>(Out.end() - (long)Expected.size(), Out.end()), Expected) << Run.Out;
}

// Level changes with the image offset of their call; a wide access with every byte it
// moved; without --interrupts no interrupt is taken.
TEST_F(TaskPriorityTest, TheTraceShowsLevelChangesAndWideAccesses) {
  CODE Code = ServicePrologue();
  Raise(Code, TPL_NOTIFY);
  Emit(Code, {0x66, 0xB8, 0x48, 0x12, 0x66, 0xE7, 0x70});  // mov ax, 0x1248; out 0x70, ax
  UINTN In = Code.Bytes.size();
  Emit(Code, {0xBA, 0x70, 0x00, 0x00, 0x00, 0xED});  // mov edx, 0x70; in eax, dx
  Restore(Code, TPL_APPLICATION);
  Emit(Code, {0x31, 0xC0});
  std::vector<UINT8> Program = Finish(Code);
  UINT64 Entry = EntryRva();
  RUN_OUTPUT Run = RunCode(Program, {"--trace"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  std::vector<std::string> Expected = {
      "trace: RaiseTPL(16): TPL 4 -> 16 at image offset " + Hex(CallOffset(Code, 0)),
      "trace: out 0x70 <- 0x1248 at image offset " + Hex(Entry + In - 3),
      // Port 0x70 reads as 0xFF, 0x71 gives byte 0x12 that the out selected and wrote,
      // 0x72 and 0x73 are no CMOS ports.
      "trace: in 0x70 -> 0xFFFF12FF at image offset " + Hex(Entry + In + 5),
      "trace: RestoreTPL(4): TPL 16 -> 4 at image offset " + Hex(CallOffset(Code, 1)),
  };
  EXPECT_EQ(LinesStartingWith(Run.Out, "trace: "), Expected) << Run.Out;
}

}  // namespace
