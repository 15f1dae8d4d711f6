// devpath --image: every command gives through the image's library exactly what it gives
// through the tool's own build, and an image that does not load is one line and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/efirun/PeLoad.h"
#include "uefi/UefiSystemTable.h"
#include "tests/common/LibraryFixture.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"
#include "tests/efirun/EfirunHarness.h"
#include "tests/efirun/ImageCode.h"

namespace {

using load_option_bytes::Efivarfs;
using load_option_bytes::Hex;
using load_option_bytes::kSuffix;
using load_option_bytes::kCdrom;
using load_option_bytes::kEnd;
using load_option_bytes::kFileA;
using load_option_bytes::kHd;
using load_option_bytes::kInstanceEnd;
using load_option_bytes::kPci;
using load_option_bytes::LoadOptionBytes;
using tool_process::AsString;
using tool_process::Outcome;
using tool_process::RunDevpath;
using tool_process::TemporaryDirectory;

class ImageFlagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::ImageBuilt()) GTEST_SKIP() << "no image build";
  }
  // The same command with and without --image: status, stdout and stderr alike.
  void ExpectSame(const std::vector<std::string>& Arguments, const std::string& Input = "") {
    std::vector<std::string> WithImage = {"--image", Image};
    WithImage.insert(WithImage.end(), Arguments.begin(), Arguments.end());
    Outcome Host = RunDevpath(Arguments, Input);
    Outcome Shipped = RunDevpath(WithImage, Input);
    EXPECT_FALSE(Host.Out.empty() && Host.Err.empty()) << "the command says nothing to compare";
    EXPECT_EQ(Shipped.Status, Host.Status);
    EXPECT_EQ(Shipped.Out, Host.Out);
    EXPECT_EQ(Shipped.Err, Host.Err);
  }
  std::string Image = testkit::BuiltImagePath();
};

TEST_F(ImageFlagTest, EveryCommandGivesWhatTheHostBuildGives) {
  TemporaryDirectory Directory;
  const std::string Hd = std::string(kHd) + kFileA + kEnd;
  std::string Linux = Directory.Write("Boot0001" + kSuffix,
                                      AsString(Efivarfs(LoadOptionBytes(1, u"Linux", Hd, "72006F006F0074000000"))));
  std::string Two = Directory.Write("Boot0002", AsString(LoadOptionBytes(0x109, u"Two paths",
                                                                         std::string(kPci) + kInstanceEnd + kCdrom +
                                                                             kEnd + kFileA + kEnd,
                                                                         "")));
  std::string Cut = Directory.Write("Boot0003", AsString(LoadOptionBytes(1, u"Cut", std::string(kPci) + kEnd, "", 3)));
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("0100030002000900"))));
  std::string ConOut = Directory.Write("ConOut" + kSuffix, AsString(Efivarfs(Hex(std::string(kPci) + kInstanceEnd +
                                                                                kCdrom + kEnd))));
  // A saved configuration of another directory: restoring it adds, changes and removes.
  TemporaryDirectory Other;
  Other.Write("Boot0001" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Other", std::string(kCdrom) + kEnd, ""))));
  Other.Write("Boot0007" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Seven", Hd, ""))));
  Other.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("07000100"))));
  std::string Saved = RunDevpath({"boot-save", "--efivars", Other.Path(), "-"}).Out;
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
  };
  const Case kCases[] = {
      {__LINE__, {"to-text", "02010C00D041030A0000000001010600021F7FFF0400"}, ""},
      {__LINE__, {"to-text", "--display-only", std::string(kCdrom) + kEnd}, ""},
      {__LINE__, {"to-text", "--allow-shortcuts", "0314160072A7E00000000000000000000000000000007FFF0400"}, ""},
      {__LINE__, {"to-text", "--node", kPci}, ""},
      {__LINE__, {"to-text", "-"}, std::string(kPci) + kInstanceEnd + kFileA + kEnd},
      {__LINE__, {"to-text", "0101"}, ""},          // cut short
      {__LINE__, {"to-text", "01010600"}, ""},      // no end node
      {__LINE__, {"to-text", "zz"}, ""},            // not hexadecimal
      {__LINE__, {"to-text"}, ""},                  // usage
      {__LINE__, {"to-text", "--lines"}, std::string(kPci) + kEnd + "\n0101\n" + kFileA + kEnd + "\n"},
      {__LINE__, {"from-text", "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"}, ""},
      {__LINE__, {"from-text", "IPv6(::1,TCP,Static,fe80::1)/Uri(http://a/b)"}, ""},
      {__LINE__, {"from-text", "--node", "MAC(001122334455,0x1)"}, ""},
      {__LINE__, {"from-text", "Pci(0x1,"}, ""},    // unbalanced
      {__LINE__, {"from-text", "NoSuchNode(1)"}, ""},
      {__LINE__, {"from-text", "--strict", "Pci(0x123,0x0)"}, ""},  // too wide for its field
      {__LINE__, {"from-text", "Pci(0x123,0x0)"}, ""},              // the same, a warning
      {__LINE__, {"from-text", "--lines"}, "Pci(0x1,0x0)\nPci(\n\\EFI\\BOOT\n"},
      {__LINE__, {"load-option", Linux}, ""},
      {__LINE__, {"load-option", "--display-only", "--allow-shortcuts", Two}, ""},
      {__LINE__, {"load-option", Cut}, ""},
      {__LINE__, {"load-option", "--json", Linux}, ""},
      {__LINE__, {"load-option", "--hexdump", Linux}, ""},
      {__LINE__, {"variable", ConOut}, ""},
      {__LINE__, {"variable", "--json", ConOut}, ""},
      {__LINE__, {"load-option", "--raw", "-"}, AsString(LoadOptionBytes(1, u"In", std::string(kFileA) + kEnd, ""))},
      {__LINE__, {"boot-entries", Directory.Path()}, ""},
      {__LINE__, {"boot-entries", "--display-only", Directory.Path()}, ""},
      {__LINE__, {"boot-entries", "--json", Directory.Path()}, ""},
      {__LINE__, {"boot-save", "--efivars", Directory.Path(), "-"}, ""},
      {__LINE__, {"boot-restore", "--efivars", Directory.Path(), "--dry-run", "--exact", "-"}, Saved},
      {__LINE__, {"make-load-option", "--description", "Linux", "--optional-data", "7200", "HD(1,MBR,0x1,0x800,0x1000)/\\vmlinuz"}, ""},
      {__LINE__, {"make-load-option", "--efivarfs", "--description", "X", "-o", "-", "Pci(0x0,0x0)"}, ""},
      {__LINE__, {"make-load-option", "--description", "X", "Pci(0x0"}, ""},
      {__LINE__, {"no-such-command"}, ""},
      {__LINE__, {"--help"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectSame(c.Arguments, c.Input);
  }
}

TEST_F(ImageFlagTest, AnImageThatDoesNotLoadIsOneLineAndStatusTwo) {
  TemporaryDirectory Directory;
  struct Case {
    int line;
    std::string Image;
    std::string Reason;
  };
  const Case kCases[] = {
      {__LINE__, Directory.Path() + "/absent.efi", "cannot open"},
      {__LINE__, Directory.Path(), "not a regular file"},
      {__LINE__, std::string(BIN_DIR) + "/efirun", "an ELF file"},
      {__LINE__, Directory.Write("short.efi", "MZ"), "truncated"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = RunDevpath({"--image", c.Image, "to-text", kEnd});
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err.find("devpath: --image: " + c.Image + ": "), 0u) << Result.Err;
    EXPECT_NE(Result.Err.find(c.Reason), std::string::npos) << Result.Err;
    EXPECT_EQ(Result.Err.find('\n'), Result.Err.size() - 1) << "one line";
  }
}

TEST_F(ImageFlagTest, TheFlagWantsAnImageBeforeTheCommand) {
  tool_process::ExpectUsageError({"--image"}, "devpath: --image needs an IMAGE\n");
  tool_process::ExpectUsageError({"--image="}, "devpath: --image needs an IMAGE\n");
  Outcome Joined = RunDevpath({"--image=" + Image, "to-text", kEnd});
  EXPECT_EQ(Joined.Status, 0);
  EXPECT_EQ(Joined.Out, "\n");
  // After the command it is that command's flag, which none takes.
  tool_process::ExpectUsageError({"to-text", "--image", Image, kEnd}, "devpath: unknown flag --image\n");
}

// The preferred address of a name of the global namespace in the image's link map, or 0.
// The map shows a C++ name decorated: "?Name@@" and then its type.
UINT64 MappedAddress(const std::string& Name) {
  std::ifstream Map(std::string(BIN_DIR) + "/../image/CmosFlag.map");
  const std::string Decorated = "?" + Name + "@@";
  std::string Line;
  while (std::getline(Map, Line)) {
    std::istringstream Fields(Line);
    std::string Place, Symbol, Address;
    if (!(Fields >> Place >> Symbol >> Address)) continue;
    if (Symbol == Name || Symbol.compare(0, Decorated.size(), Decorated) == 0) return std::stoull(Address, nullptr, 16);
  }
  return 0;
}

// The built image, read whole, with its DeviceNodeToText replaced by Code; written into
// Directory as Name.
class PatchedNodeToText {
 public:
  explicit PatchedNodeToText(const std::string& Image) {
    std::ifstream In(Image, std::ios::binary);
    File.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    std::vector<PE_EXPORT> Exports;
    std::string Error;
    Valid = ValidatePeImage(File, &Layout, &Error) && ReadPeExports(File, Layout, &Exports, &Error);
    EXPECT_TRUE(Valid) << Error;
    const PE_EXPORT* Routine = Valid ? FindPeExport(Exports, "DeviceNodeToText") : NULL;
    EXPECT_NE(Routine, nullptr);
    if (Routine == NULL) Valid = false;
    if (Valid) Rva = Routine->Rva;
  }
  std::string Write(const TemporaryDirectory& Directory, const std::string& Name, const std::vector<UINT8>& Code) const {
    return WriteAt(Directory, Name, Rva, Code);
  }
  // The same with Code at At instead.
  std::string WriteAt(const TemporaryDirectory& Directory, const std::string& Name, UINT32 At,
                      const std::vector<UINT8>& Code) const {
    std::vector<UINT8> Patched = File;
    bool Placed = false;
    for (const PE_SECTION& Section : Layout.Sections) {
      if (At < Section.Rva || At - Section.Rva + Code.size() > Section.CopySize) continue;
      std::memcpy(Patched.data() + Section.FileOffset + (At - Section.Rva), Code.data(), Code.size());
      Placed = true;
    }
    EXPECT_TRUE(Placed);
    return Directory.Write(Name, AsString(Patched));
  }
  // The RVA of the converter of the image's NodeToTextTable row for Type and SubType; 0 when
  // no row has them.
  UINT32 ConverterRva(UINT8 Type, UINT8 SubType) const {
    std::vector<PE_EXPORT> Exports;
    std::string Error;
    if (!ReadPeExports(File, Layout, &Exports, &Error)) return 0;
    const PE_EXPORT* Table = FindPeExport(Exports, "NodeToTextTable");
    if (Table == NULL) return 0;
    for (const PE_SECTION& Section : Layout.Sections) {
      if (Table->Rva < Section.Rva || Table->Rva - Section.Rva >= Section.CopySize) continue;
      for (UINTN Row = Section.FileOffset + (Table->Rva - Section.Rva);
           Row + sizeof(NODE_TO_TEXT_ROW) <= Section.FileOffset + Section.CopySize; Row += sizeof(NODE_TO_TEXT_ROW)) {
        NODE_TO_TEXT_ROW Read;
        std::memcpy(&Read, File.data() + Row, sizeof Read);
        if (Read.Converter == NULL) return 0;
        if (Read.Type == Type && Read.SubType == SubType) {
          return (UINT32)((UINT64)(UINTN)Read.Converter - Layout.PreferredBase);
        }
      }
    }
    return 0;
  }
  bool Valid = false;
  std::vector<UINT8> File;
  PE_LAYOUT Layout;
  UINT32 Rva = 0;
};

// An image whose DeviceNodeToText allocates a block through the boot services the image
// recorded and returns NULL without freeing it: the tool reports the leak, status 3.
TEST_F(ImageFlagTest, ALeakInTheImagesLibraryIsStatusThreeAndOneLine) {
  PatchedNodeToText Patch(Image);
  ASSERT_TRUE(Patch.Valid);
  UINT64 Services = MappedAddress("DriverBootServices");
  ASSERT_GT(Services, Patch.Layout.PreferredBase) << "DriverBootServices is not in the map";
  UINT32 ServicesRva = (UINT32)(Services - Patch.Layout.PreferredBase);

  const UINT32 kLoadEnd = 11;  // the RIP-relative load below ends 11 bytes into the routine
  UINT32 Displacement = ServicesRva - (Patch.Rva + kLoadEnd);
  UINT32 AllocatePool = (UINT32)__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool);
  std::vector<UINT8> Code = {
      0x48, 0x83, 0xEC, 0x38,                           // sub rsp, 0x38
      0x48, 0x8B, 0x05, 0, 0, 0, 0,                     // mov rax, [rip + DriverBootServices]
      0xB9, (UINT8)EfiBootServicesData, 0, 0, 0,        // mov ecx, EfiBootServicesData
      0xBA, 0x10, 0, 0, 0,                              // mov edx, 16
      0x4C, 0x8D, 0x44, 0x24, 0x28,                     // lea r8, [rsp + 0x28]
      0xFF, 0x90, 0, 0, 0, 0,                           // call [rax + AllocatePool]
      0x31, 0xC0,                                       // xor eax, eax
      0x48, 0x83, 0xC4, 0x38,                           // add rsp, 0x38
      0xC3,                                             // ret
  };
  std::memcpy(&Code[7], &Displacement, 4);
  std::memcpy(&Code[28], &AllocatePool, 4);
  TemporaryDirectory Directory;
  std::string Leaky = Patch.Write(Directory, "leaky.efi", Code);

  Outcome Result = RunDevpath({"--image", Leaky, "to-text", "--node", kPci});
  EXPECT_EQ(Result.Status, 3);
  EXPECT_EQ(Result.Out, "");
  const std::string kFault = "devpath: image pool: DeviceNodeToText leaked 1 block of 16 bytes\n";
  ASSERT_GE(Result.Err.size(), kFault.size()) << Result.Err;
  EXPECT_EQ(Result.Err.substr(Result.Err.size() - kFault.size()), kFault);
  // The routines that do not leak still run clean in that image.
  EXPECT_EQ(RunDevpath({"--image", Leaky, "from-text", "Pci(0x2,0x0)"}).Status, 0);
}

// A DeviceNodeToText that faults ends the tool as efirun ends a run: status 3 and one line
// naming the fault and the offset of the instruction, whatever converts before it.
TEST_F(ImageFlagTest, AFaultInTheImagesLibraryIsStatusThreeAndOneLine) {
  struct Case {
    int line;
    std::vector<UINT8> Code;
    UINT32 FaultAt;  // the faulting instruction's offset in the code
    std::string Fault;
  };
  const Case kCases[] = {
      {__LINE__, {0x0F, 0x0B}, 0, "an invalid instruction (SIGILL)"},  // ud2
      {__LINE__,
       {0xC6, 0x04, 0x25, 0x10, 0x00, 0x00, 0x00, 0x00},  // mov byte [0x10], 0
       0,
       "a write to address 0x10 in the null page (SIGSEGV)"},
      {__LINE__, {0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, 0,  // call itself
       "a write to the guard page below the image's stack (a stack overflow) (SIGSEGV)"},
      {__LINE__, {0xB8, 0x27, 0x00, 0x00, 0x00, 0x0F, 0x05}, 5,  // mov eax, getpid; syscall
       "a system call (number 39)"},
  };
  PatchedNodeToText Patch(Image);
  ASSERT_TRUE(Patch.Valid);
  TemporaryDirectory Directory;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Faulty = Patch.Write(Directory, "faulty-" + std::to_string(c.line) + ".efi", c.Code);
    Outcome Result = RunDevpath({"--image", Faulty, "to-text", "--node", kPci});
    EXPECT_EQ(Result.Status, 3);
    EXPECT_EQ(Result.Out, "");
    char Offset[32];
    std::snprintf(Offset, sizeof Offset, "0x%X", (unsigned)(Patch.Rva + c.FaultAt));
    EXPECT_EQ(Result.Err, "devpath: the image faulted: " + c.Fault + " at image offset " + Offset + "\n");
  }
}

// A DeviceNodeToText that never returns: each call has the limit of --image-timeout, past
// which the tool ends with status 3 and one line naming the instruction it stopped at.
TEST_F(ImageFlagTest, ACallIntoTheImagePastItsTimeLimitIsStatusThreeAndOneLine) {
  PatchedNodeToText Patch(Image);
  ASSERT_TRUE(Patch.Valid);
  TemporaryDirectory Directory;
  std::string Looping = Patch.Write(Directory, "looping.efi", {0xEB, 0xFE});  // jmp .
  auto Start = std::chrono::steady_clock::now();
  Outcome Result = RunDevpath({"--image", Looping, "--image-timeout", "1", "to-text", "--node", kPci});
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  EXPECT_EQ(Result.Status, 3);
  EXPECT_EQ(Result.Out, "");
  char Offset[32];
  std::snprintf(Offset, sizeof Offset, "0x%X", (unsigned)Patch.Rva);
  EXPECT_EQ(Result.Err, std::string("devpath: the image ran past the time limit of 1 s for one call; stopped at "
                                    "image offset ") + Offset + "\n");
  EXPECT_GE(Seconds, 1.0);
  EXPECT_LT(Seconds, 30.0);
  // The routines the loop is not in still run in that image, the limit given either way.
  Outcome Other = RunDevpath({"--image-timeout=1", "--image=" + Looping, "from-text", "Pci(0x2,0x0)"});
  EXPECT_EQ(Other.Status, 0) << Other.Err;
  EXPECT_EQ(Other.Out, "0101060000027FFF0400\n");
}

TEST_F(ImageFlagTest, TheTimeLimitIsOneToADayOfSecondsAndWantsAnImage) {
  const std::string kRange = "; give 1 to 86400 seconds\n";
  tool_process::ExpectUsageErrors({
      {__LINE__, {"--image", Image, "--image-timeout", "0", "to-text", kEnd}, "devpath: bad --image-timeout 0" + kRange},
      {__LINE__, {"--image", Image, "--image-timeout", "86401", "to-text", kEnd},
       "devpath: bad --image-timeout 86401" + kRange},
      {__LINE__, {"--image", Image, "--image-timeout=ten", "to-text", kEnd}, "devpath: bad --image-timeout ten" + kRange},
      {__LINE__, {"--image", Image, "--image-timeout", "1s", "to-text", kEnd}, "devpath: bad --image-timeout 1s" + kRange},
      {__LINE__, {"--image", Image, "--image-timeout", "-1", "to-text", kEnd}, "devpath: bad --image-timeout -1" + kRange},
      {__LINE__, {"--image", Image, "--image-timeout"}, "devpath: --image-timeout needs a number of seconds\n"},
      {__LINE__, {"--image", Image, "--image-timeout="}, "devpath: --image-timeout needs a number of seconds\n"},
      {__LINE__, {"--image-timeout", "5", "--image", Image, "--image-timeout", "5", "to-text", kEnd},
       "devpath: --image-timeout given twice\n"},
      {__LINE__, {"--image", Image, "--image", Image, "to-text", kEnd}, "devpath: --image given twice\n"},
      // A missing value is named before the repetition.
      {__LINE__, {"--image", Image, "--image"}, "devpath: --image needs an IMAGE\n"},
      {__LINE__, {"--image", Image, "--image", ""}, "devpath: --image needs an IMAGE\n"},
      {__LINE__, {"--image-timeout", "5", "to-text", kEnd}, "devpath: --image-timeout needs --image\n"},
      // The leading flags end at the command; after it the word is the command's.
      {__LINE__, {"--image", Image, "to-text", "--image-timeout", "5", kEnd}, "devpath: unknown flag --image-timeout\n"},
  });
  Outcome Longest = RunDevpath({"--image", Image, "--image-timeout", "86400", "to-text", kEnd});
  EXPECT_EQ(Longest.Status, 0) << Longest.Err;
  EXPECT_EQ(Longest.Out, "\n");
}

#if defined(__SANITIZE_ADDRESS__)
#define IMAGE_FLAG_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IMAGE_FLAG_TEST_ASAN 1
#endif
#endif

std::string HexOffset(UINT64 Offset) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%llX", (unsigned long long)Offset);
  return Text;
}

std::string FaultLine(const std::string& Fault, UINT64 Offset) {
  return "devpath: the image faulted: " + Fault + " at image offset " + HexOffset(Offset) + "\n";
}

// The line of a pool misuse: its buffer, allocated by the call at Allocated, found by the
// call at FoundBy or, when FoundBy is 0, as the function at Function returned.
std::string PoolLine(const POOL_MISUSE& Misuse, UINTN Number, UINT64 Allocated, UINT64 FoundBy, UINT64 Function) {
  std::string Found = FoundBy == 0 ? "found as the function at image offset " + HexOffset(Function) + " returned"
                                   : "found by FreePool at image offset " + HexOffset(FoundBy);
  return "devpath: the image faulted: pool buffer " + std::to_string(Number) + " (" + std::to_string(Misuse.Size) +
         " bytes, allocated at image offset " + HexOffset(Allocated) + ") " + Misuse.Misuse + "; " + Found + "\n";
}

// What escaped a run of the image in the tool's own process, written as efirun's tests write
// it: at the entry point, in an exported routine (DeviceNodeToText) or in the converter of a
// table row (Pci's), each ends the tool with one line and status 3, or with the entry point's
// failure as an image refused (status 2); never a signal, a hang, output of the tool's or an
// address of its own. The line is all of stderr in a sanitizer's build too, where a stop
// inside a service (FreePool finding a damaged block) must leave from a stack it knows.
TEST_F(ImageFlagTest, WhatAnImageDoesWrongEndsTheToolWithOneLine) {
  PatchedNodeToText Patch(Image);
  ASSERT_TRUE(Patch.Valid);
  UINT64 Services = MappedAddress("DriverBootServices");
  ASSERT_GT(Services, Patch.Layout.PreferredBase) << "DriverBootServices is not in the map";
  const UINT32 ServicesRva = (UINT32)(Services - Patch.Layout.PreferredBase);
  const UINT32 Pci = Patch.ConverterRva(0x01, 0x01);
  ASSERT_NE(Pci, 0u);
  const UINT32 Entry = EntryRva();
  enum PLACE { AT_ENTRY, IN_ROUTINE, IN_CONVERTER };
  struct Case {
    int line;
    std::string What;
    PLACE Where;
    std::vector<UINT8> Code;
    int Status;
    std::vector<std::string> Err;  // any of these; "" for none
    std::string Timeout = "10";    // --image-timeout
  };
  const std::string kOverflow = "a write to the guard page below the image's stack (a stack overflow) (SIGSEGV)";
  const std::string kProtected = "a write to protected memory outside the image (SIGSEGV)";
  std::vector<Case> Cases;
  PROGRAM Recursion = AllocatingRecursion();
  Cases.push_back({__LINE__, "a recursion that allocates", AT_ENTRY, Recursion.Bytes, 3,
                   {FaultLine(kOverflow, Recursion.Offsets[0]), FaultLine(kOverflow, Recursion.Offsets[1])}});
  PROGRAM InPci = AllocatingRecursion(RoutinePrologue(Pci, ServicesRva), Pci);
  Cases.push_back({__LINE__, "a converter's recursion that allocates", IN_CONVERTER, InPci.Bytes, 3,
                   {FaultLine(kOverflow, InPci.Offsets[0]), FaultLine(kOverflow, InPci.Offsets[1])}});
  for (UINT32 Left : {1024u, 2048u, 3072u}) {
    Cases.push_back({__LINE__, std::to_string(Left) + " bytes of stack left for a service", AT_ENTRY,
                     ServiceShortOfStack(Left, EFI_SUCCESS).Bytes, 0, {""}});
  }
  Cases.push_back({__LINE__, "writes around the tables", AT_ENTRY, WritesAroundTheTables(false).Bytes, 0, {""}});
  PROGRAM PastThePage = WritesAroundTheTables(true);
  Cases.push_back({__LINE__, "a write past the tables' page", AT_ENTRY, PastThePage.Bytes, 3,
                   {FaultLine(kProtected, PastThePage.Offsets[0])}});
  for (INT64 FromRsp : {(INT64)(128 + 4096 + 16), (INT64)(128 + 4096 + 512 * 1024), -(INT64)(256 * 1024 - 128) - 4096 - 16}) {
    PROGRAM Write = WriteFromStackPointer(FromRsp);
    Cases.push_back({__LINE__, "a write past a guard page of the stack, " + std::to_string(FromRsp), AT_ENTRY,
                     Write.Bytes, 3, {FaultLine(kProtected, Write.Offsets[0])}});
  }
  for (UINTN Index = 0; Index < kPoolMisuseCount; ++Index) {
    const POOL_MISUSE& Misuse = kPoolMisuses[Index];
    CODE AtEntry = Misuse.Program(ServicePrologue());
    UINT64 FoundAtEntry = Misuse.FoundBy < 0 ? 0 : CallOffset(AtEntry, (UINTN)Misuse.FoundBy);
    Cases.push_back({Misuse.line, std::string(Misuse.What) + ", at the entry point", AT_ENTRY, Finish(AtEntry), 3,
                     {PoolLine(Misuse, 1, CallOffset(AtEntry, 0), FoundAtEntry, Entry)}});
    CODE InRoutine = Misuse.Program(RoutinePrologue(Patch.Rva, ServicesRva));
    UINT64 FoundInRoutine = Misuse.FoundBy < 0 ? 0 : Patch.Rva + InRoutine.Calls.at((UINTN)Misuse.FoundBy);
    Cases.push_back({Misuse.line, std::string(Misuse.What) + ", in a routine", IN_ROUTINE, Finish(InRoutine), 3,
                     {PoolLine(Misuse, 1, Patch.Rva + InRoutine.Calls.at(0), FoundInRoutine, Patch.Rva)}});
  }
  for (UINT32 Size : {0u, 1u}) {
    Cases.push_back({__LINE__, std::to_string(Size) + "-byte allocations in a loop", AT_ENTRY,
                     SmallAllocationsInALoop(Size).Bytes, 2, {"entry point failed with status 9223372036854775817"}});
  }
  // 4 KiB written from the node the routine is given: a copy of the tool's, which ends where
  // inaccessible memory begins.
  const std::vector<UINT8> kPastTheNode = {
      0x48, 0x89, 0xCF,              // mov rdi, rcx
      0xB9, 0x00, 0x10, 0x00, 0x00,  // mov ecx, 4096
      0xB0, 0x41, 0xFC, 0xF3, 0xAA,  // mov al, 0x41; cld; rep stosb
      0x31, 0xC0, 0xC3,              // xor eax, eax; ret
  };
  Cases.push_back({__LINE__, "writes past the node it is given", IN_ROUTINE, kPastTheNode, 3,
                   {FaultLine(kProtected, Patch.Rva + 11)}});
  // Control sent into the tool's own code: its abort(), or sigprocmask() to block the
  // timer's signal and then a loop, which the watchdog ends two seconds past the limit.
  const std::string Tool = std::string(BIN_DIR) + "/devpath";
  Cases.push_back({__LINE__, "a jump to the tool's abort", AT_ENTRY, CallIntoHost(Tool, PltEntryOf(Tool, "abort"), 0, 0, 0),
                   3, {"devpath: the image faulted: control left the image for the tool's own code, which aborted; the "
                       "instruction is not known\n"}});
  const UINT64 kAlarm = 1ull << (SIGALRM - 1);
  Cases.push_back({__LINE__, "the timer's signal blocked", AT_ENTRY,
                   CallIntoHost(Tool, PltEntryOf(Tool, "sigprocmask"), SIG_BLOCK, kAlarm, 0), 3,
                   {"devpath: the image ran past the time limit of 1 s for one call; stopped at an image offset that "
                    "is not known\n"},
                   "1"});
  // Output of the tool's code that a jump reached: its main printing its usage into the
  // buffer of standard output, or a write(2) of a word of the image's stack.
  const std::string kLeft = "devpath: the image faulted: control left the image by a jump or a return to an address "
                            "outside it; the instruction is not known\n";
  const std::string kWrote = "devpath: the image faulted: control left the image for efirun's own code, which wrote "
                             "output; the instruction is not known\n";
  Cases.push_back({__LINE__, "a call of the tool's main", AT_ENTRY, CallMainOfHost(Tool, 0x0000706C65682D2Dull), 3,
                   {kLeft, kWrote}});
#if !defined(IMAGE_FLAG_TEST_ASAN)
  // A sanitizer's build, whose runtime writes to stderr itself, goes without the trap.
  Cases.push_back({__LINE__, "a jump to the tool's write", AT_ENTRY,
                   CallIntoHost(Tool, PltEntryOf(Tool, "write"), 1, 0x4142434445464748ull, 8), 3, {kLeft}});
#endif
  TemporaryDirectory Directory;
  PE_FILE File = LoadRealImage();
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    std::string Name = "escape-" + std::to_string(&c - Cases.data()) + ".efi";
    std::string Patched;
    if (c.Where == AT_ENTRY) {
      PE_FILE Copy = File;
      PatchEntryCode(&Copy, c.Code);
      Patched = Directory.Write(Name, AsString(Copy.Bytes));
    } else {
      Patched = Patch.WriteAt(Directory, Name, c.Where == IN_ROUTINE ? Patch.Rva : Pci, c.Code);
    }
    // The entry point's programs never set up the library, so they run a command that
    // needs none of it.
    std::vector<std::string> Command = {"--image", Patched, "to-text", "--node", kPci};
    if (c.Where == AT_ENTRY) Command = {"--image", Patched, "--image-timeout", c.Timeout, "--version"};
    if (c.Where == IN_CONVERTER) Command = {"--image", Patched, "to-text", std::string(kPci) + kEnd};
    Outcome Result = RunDevpath(Command);
    EXPECT_EQ(Result.Status, c.Status) << Result.Err;
    if (c.Status == 0) {
      EXPECT_EQ(Result.Err, "");
      continue;
    }
    EXPECT_EQ(Result.Out, "");
    if (c.Status == 2) {
      EXPECT_EQ(Result.Err.find("devpath: --image: " + Patched + ": "), 0u) << Result.Err;
      EXPECT_NE(Result.Err.find(c.Err[0]), std::string::npos) << Result.Err;
      EXPECT_EQ(Result.Err.find('\n'), Result.Err.size() - 1) << "one line";
      continue;
    }
    EXPECT_NE(std::find(c.Err.begin(), c.Err.end(), Result.Err), c.Err.end()) << Result.Err;
  }
}

}  // namespace
