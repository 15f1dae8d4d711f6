// A run of the real image: its installation report, then the flag actions, each with the
// flag byte before and after; and how the entry point's status decides the exit status.
#include <cstdlib>

#include "EfirunHarness.h"
#include "ImageCode.h"

namespace {

const char* const kCmosFlagGuid = "A7201441-57B1-4F69-8356-A5444F3F9F6B";

UINT64 HexAfter(const std::string& Line, const std::string& Marker) {
  size_t At = Line.find(Marker);
  EXPECT_NE(At, std::string::npos) << Line;
  if (At == std::string::npos) return 0;
  return std::strtoull(Line.c_str() + At + Marker.size(), nullptr, 16);
}

std::vector<UINT8> PatternedCmos(UINT8 FlagByte) {
  std::vector<UINT8> Bytes(128);
  for (UINTN Index = 0; Index < Bytes.size(); ++Index) Bytes[Index] = (UINT8)(Index * 7 + 3);
  Bytes[0x48] = FlagByte;
  return Bytes;
}

class ImageRunTest : public EfirunTest {};

TEST_F(ImageRunTest, InstallsTheProtocolOnTheImageHandle) {
  PE_FILE File = LoadRealImage();
  PE64_OPTIONAL_HEADER Optional = OptionalHeader(File);
  RUN_OUTPUT Run = RunEfirun({ImagePath()});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Err, "");
  std::vector<std::string> Out = Lines(Run.Out);
  ASSERT_EQ(Out.size(), 4u) << Run.Out;
  EXPECT_EQ(Out[0], "CmosFlag.efi: PE32+ x86-64, EFI boot service driver (subsystem 11)");
  char Loaded[160];
  std::snprintf(Loaded, sizeof Loaded,
                "loaded away from its preferred base 0x%llX, 0x%X bytes, %u sections, %zu relocations applied",
                (unsigned long long)Optional.ImageBase, Optional.SizeOfImage, (unsigned)File.SectionCount,
                (size_t)CountDir64Relocations(File));
  EXPECT_EQ(Out[1], Loaded);
  EXPECT_EQ(Out[2], EntryLine("Success", 0));
  std::string Installed = std::string("installed ") + kCmosFlagGuid + " on handle 1 (the image handle), interface at image offset 0x";
  EXPECT_EQ(Out[3].rfind(Installed, 0), 0u) << Out[3];
  // The interface is the driver's constant record, in the image's read-only data.
  UINT64 Interface = HexAfter(Out[3], "image offset 0x");
  PE_SECTION_HEADER Data = SectionHeader(File, FindSection(File, PE_SECTION_READ, PE_SECTION_EXECUTE | PE_SECTION_WRITE));
  EXPECT_GE(Interface, Data.VirtualAddress);
  EXPECT_LT(Interface, Data.VirtualAddress + Data.VirtualSize);
}

// Nothing of the host's addresses shows: a second run reports the same bytes.
TEST_F(ImageRunTest, TheReportIsTheSameInEveryRun) {
  std::vector<std::string> Arguments = {ImagePath(), "set", "0x3", "get", "0x1"};
  RUN_OUTPUT First = RunEfirun(Arguments);
  RUN_OUTPUT Second = RunEfirun(Arguments);
  EXPECT_EQ(First.Status, 0) << First.Err;
  EXPECT_EQ(First.Out, Second.Out);
  EXPECT_EQ(Lines(First.Out).size(), 6u) << First.Out;
}

// An image without relocation data runs at its preferred base when that is free. The
// program uses no absolute address, so it runs wherever its base is.
TEST_F(ImageRunTest, AnImageWithoutRelocationsRunsAtItsPreferredBase) {
  struct Case {
    int line;
    bool Stripped;      // the file header flag; otherwise an empty relocation directory
  };
  const Case kCases[] = {{__LINE__, true}, {__LINE__, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    PE_FILE File = LoadRealImage();
    std::vector<UINT8> Code = {0xB8, 0x5A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 0x5A; ret
    PatchEntryCode(&File, Code);
    const UINT64 kFreeBase = 0x30000000;  // low, unused by the host and by the sanitizer
    PutAt<UINT64>(&File.Bytes, File.OptionalOffset + __builtin_offsetof(PE64_OPTIONAL_HEADER, ImageBase), kFreeBase);
    if (c.Stripped) {
      UINTN Flags = File.HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, Characteristics);
      PutAt<UINT16>(&File.Bytes, Flags, GetAt<UINT16>(File.Bytes, Flags) | PE_FILE_RELOCS_STRIPPED);
    } else {
      PutAt(&File.Bytes, DirectoryOffset(File, PE_DIRECTORY_BASE_RELOCATION), PE_DATA_DIRECTORY{0, 0});
    }
    std::string Image = Path("fixed.efi");
    WriteBytes(Image, File.Bytes);
    RUN_OUTPUT Run = RunEfirun({Image});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    std::vector<std::string> Out = Lines(Run.Out);
    ASSERT_EQ(Out.size(), 4u) << Run.Out;
    char Loaded[160];
    std::snprintf(Loaded, sizeof Loaded, "loaded at its preferred base 0x%llX, 0x%X bytes, %u sections, no relocation data",
                  (unsigned long long)kFreeBase, OptionalHeader(File).SizeOfImage, (unsigned)File.SectionCount);
    EXPECT_EQ(Out[1], Loaded);
    EXPECT_EQ(Out[2], EntryLine("0000005A", 0x5A));
  }
}

struct Case {
  int line;
  UINT8 Before;
  std::vector<std::string> Actions;
  std::vector<std::string> Lines;  // the action lines
  UINT8 After;
};

const Case kCases[] = {
    {__LINE__, 0x00, {"set", "0x5", "clear", "0x1", "get", "0x4"},
     {"SetFlag(0x05, TRUE): CMOS[0x48] 0x00 -> 0x05", "SetFlag(0x01, FALSE): CMOS[0x48] 0x05 -> 0x04",
      "GetFlag(0x04): CMOS[0x48] 0x04 -> 0x04, TRUE"},
     0x04},
    {__LINE__, 0xFF, {"get", "0"}, {"GetFlag(0x00): CMOS[0x48] 0xFF -> 0xFF, FALSE"}, 0xFF},
    {__LINE__, 0x80, {"get", "0x81"}, {"GetFlag(0x81): CMOS[0x48] 0x80 -> 0x80, TRUE"}, 0x80},
    {__LINE__, 0x04, {"get", "3"}, {"GetFlag(0x03): CMOS[0x48] 0x04 -> 0x04, FALSE"}, 0x04},
    {__LINE__, 0xA5, {"set", "0"}, {"SetFlag(0x00, TRUE): CMOS[0x48] 0xA5 -> 0xA5"}, 0xA5},
    {__LINE__, 0xA5, {"clear", "0"}, {"SetFlag(0x00, FALSE): CMOS[0x48] 0xA5 -> 0xA5"}, 0xA5},
    {__LINE__, 0x0F, {"set", "0x0F"}, {"SetFlag(0x0F, TRUE): CMOS[0x48] 0x0F -> 0x0F"}, 0x0F},
    {__LINE__, 0x0F, {"clear", "0xF0"}, {"SetFlag(0xF0, FALSE): CMOS[0x48] 0x0F -> 0x0F"}, 0x0F},
    {__LINE__, 0xFF, {"clear", "255"}, {"SetFlag(0xFF, FALSE): CMOS[0x48] 0xFF -> 0x00"}, 0x00},
    {__LINE__, 0x00, {"set", "0XfF", "get", "0x80"},
     {"SetFlag(0xFF, TRUE): CMOS[0x48] 0x00 -> 0xFF", "GetFlag(0x80): CMOS[0x48] 0xFF -> 0xFF, TRUE"}, 0xFF},
    {__LINE__, 0x5A, {"clear", "0x0A", "set", "0x01", "clear", "0x50", "get", "0x51"},
     {"SetFlag(0x0A, FALSE): CMOS[0x48] 0x5A -> 0x50", "SetFlag(0x01, TRUE): CMOS[0x48] 0x50 -> 0x51",
      "SetFlag(0x50, FALSE): CMOS[0x48] 0x51 -> 0x01", "GetFlag(0x51): CMOS[0x48] 0x01 -> 0x01, TRUE"},
     0x01},
};

TEST_F(ImageRunTest, FlagActionsInOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Cmos = Path("cmos.bin");
    WriteBytes(Cmos, PatternedCmos(c.Before));
    std::vector<std::string> Arguments = {ImagePath(), "--cmos", Cmos};
    Arguments.insert(Arguments.end(), c.Actions.begin(), c.Actions.end());
    RUN_OUTPUT Run = RunEfirun(Arguments);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Err, "");
    std::vector<std::string> Out = Lines(Run.Out);
    ASSERT_EQ(Out.size(), 4 + c.Lines.size()) << Run.Out;
    EXPECT_EQ(std::vector<std::string>(Out.begin() + 4, Out.end()), c.Lines);
    // Only the flag byte may change.
    EXPECT_EQ(ReadBytes(Cmos), PatternedCmos(c.After));
  }
}

struct StatusCase {
  int line;
  UINT64 Status;
  const char* Name;
  std::vector<std::string> Actions;
  int ExitStatus;
  const char* Err;
};

const StatusCase kStatusCases[] = {
    {__LINE__, EFI_INVALID_PARAMETER, "Invalid Parameter", {}, 1, ""},
    {__LINE__, EFI_INVALID_PARAMETER, "Invalid Parameter", {"get", "1"}, 1,
     "efirun: the entry point failed; no action performed\n"},
    {__LINE__, EFI_OUT_OF_RESOURCES, "Out of Resources", {}, 1, ""},
    {__LINE__, 4, "Warning Buffer Too Small", {}, 0, ""},
    {__LINE__, 0, "Success", {"set", "1"}, 1, "efirun: CMOS_FLAG_PROTOCOL is not installed; no action performed\n"},
};

TEST_F(ImageRunTest, EntryStatusDecidesTheExitStatus) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Code = {0x48, 0xB8};  // mov rax, imm64; ret
    for (int Byte = 0; Byte < 8; ++Byte) Code.push_back((UINT8)(c.Status >> (8 * Byte)));
    Code.push_back(0xC3);
    std::string Cmos = Path("cmos.bin");
    std::vector<std::string> Arguments = {"--cmos", Cmos};
    Arguments.insert(Arguments.end(), c.Actions.begin(), c.Actions.end());
    RUN_OUTPUT Run = RunCode(Code, Arguments);
    EXPECT_EQ(Run.Status, c.ExitStatus);
    EXPECT_EQ(Run.Err, c.Err);
    std::vector<std::string> Out = Lines(Run.Out);
    ASSERT_EQ(Out.size(), 4u) << Run.Out;
    EXPECT_EQ(Out[2], EntryLine(c.Name, c.Status));
    EXPECT_EQ(Out[3], "no protocols installed");
    EXPECT_EQ(ReadBytes(Cmos), std::vector<UINT8>(128, 0));
  }
}

// The driver's entry point run twice on the same image handle: the second installation
// fails as on firmware, and the entry point returns that status unchanged.
TEST_F(ImageRunTest, SecondInstallationOnTheImageHandleFails) {
  PE_FILE File = LoadRealImage();
  UINT32 Entry = OptionalHeader(File).AddressOfEntryPoint;
  UINT32 Start = SectionHeader(File, FindSection(File, PE_SECTION_EXECUTE)).VirtualAddress;
  std::vector<UINT8> Code = {0x53, 0x56, 0x48, 0x83, 0xEC, 0x28,  // push rbx; push rsi; sub rsp, 40
                             0x48, 0x89, 0xCB, 0x48, 0x89, 0xD6}; // mov rbx, rcx; mov rsi, rdx
  auto CallEntry = [&] {
    UINT32 Relative = Entry - (Start + (UINT32)Code.size() + 5);
    Code.push_back(0xE8);
    for (int Byte = 0; Byte < 4; ++Byte) Code.push_back((UINT8)(Relative >> (8 * Byte)));
  };
  CallEntry();
  Code.insert(Code.end(), {0x48, 0x89, 0xD9, 0x48, 0x89, 0xF2});  // mov rcx, rbx; mov rdx, rsi
  CallEntry();
  Code.insert(Code.end(), {0x48, 0x83, 0xC4, 0x28, 0x5E, 0x5B, 0xC3});
  ASSERT_LE(Start + Code.size(), Entry) << "the driver's entry point must stay intact";
  std::memcpy(File.Bytes.data() + FileOffsetOfRva(File, Start), Code.data(), Code.size());
  PutAt<UINT32>(&File.Bytes, File.OptionalOffset + __builtin_offsetof(PE64_OPTIONAL_HEADER, AddressOfEntryPoint), Start);
  std::string Image = Path("twice.efi");
  WriteBytes(Image, File.Bytes);
  RUN_OUTPUT Run = RunEfirun({Image, "get", "1"});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Err, "efirun: the entry point failed; no action performed\n");
  EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "),
            std::vector<std::string>{EntryLine("Invalid Parameter", EFI_INVALID_PARAMETER)});
  std::vector<std::string> Installed = LinesStartingWith(Run.Out, "installed ");
  ASSERT_EQ(Installed.size(), 1u) << Run.Out;
  EXPECT_NE(Installed[0].find(std::string(kCmosFlagGuid) + " on handle "), std::string::npos);
  EXPECT_NE(Installed[0].find("(the image handle)"), std::string::npos);
}

UINT32 WritableRva() {
  PE_FILE File = LoadRealImage();
  return SectionHeader(File, FindSection(File, PE_SECTION_READ | PE_SECTION_WRITE)).VirtualAddress;
}

// A SetFlag that uninstalls the protocol it belongs to; GetFlag returns FALSE. The action
// after it finds no protocol: it is not performed, and the run ends with status 1.
TEST_F(ImageRunTest, AnActionAfterTheImageUninstalledTheProtocolIsNotPerformed) {
  CODE Code = FlagProtocolEntry(WritableRva());
  Emit(Code, {0x31, 0xC0, 0xC3});  // GetFlag: xor eax, eax; ret
  PadTo(Code, FLAG_SET_DELTA);
  Emit(Code, {0x53, 0x48, 0x83, 0xEC, 0x20});  // push rbx; sub rsp, 0x20
  LoadRecordIntoR8(Code, WritableRva());
  Emit(Code, {0x49, 0x8B, 0x48, RECORD_IMAGE_HANDLE});   // mov rcx, [r8+24]
  Emit(Code, {0x49, 0x8D, 0x50, RECORD_GUID});           // lea rdx, [r8+32]
  Emit(Code, {0x49, 0x8B, 0x58, RECORD_BOOT_SERVICES});  // mov rbx, [r8+16]
  CallService(Code, SERVICE(UninstallProtocolInterface));
  Emit(Code, {0x48, 0x83, 0xC4, 0x20, 0x5B, 0xC3});  // add rsp, 0x20; pop rbx; ret
  struct UninstallCase {
    int line;
    std::vector<std::string> Actions;
    std::vector<std::string> Calls;
    const char* Err;
  };
  const UninstallCase kUninstallCases[] = {
      {__LINE__, {"get", "1", "set", "1", "get", "1", "set", "2"},
       {"GetFlag(0x01): CMOS[0x48] 0x00 -> 0x00, FALSE", "SetFlag(0x01, TRUE): CMOS[0x48] 0x00 -> 0x00"},
       "efirun: CMOS_FLAG_PROTOCOL is not installed any more; 2 of 4 actions performed\n"},
      {__LINE__, {"clear", "1", "clear", "1"}, {"SetFlag(0x01, FALSE): CMOS[0x48] 0x00 -> 0x00"},
       "efirun: CMOS_FLAG_PROTOCOL is not installed any more; 1 of 2 actions performed\n"},
      {__LINE__, {"get", "1", "set", "1"},
       {"GetFlag(0x01): CMOS[0x48] 0x00 -> 0x00, FALSE", "SetFlag(0x01, TRUE): CMOS[0x48] 0x00 -> 0x00"}, ""},
  };
  for (const UninstallCase& c : kUninstallCases) {
    SCOPED_TRACE(c.line);
    RUN_OUTPUT Run = RunCode(Code.Bytes, c.Actions);
    EXPECT_EQ(Run.Status, *c.Err != 0 ? 1 : 0);
    EXPECT_EQ(Run.Err, c.Err);
    EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "), std::vector<std::string>{EntryLine("Success", 0)});
    std::vector<std::string> Calls;
    for (const std::string& Line : Lines(Run.Out)) {
      if (Line.rfind("GetFlag(", 0) == 0 || Line.rfind("SetFlag(", 0) == 0) Calls.push_back(Line);
    }
    EXPECT_EQ(Calls, c.Calls) << Run.Out;
  }
}

}  // namespace
