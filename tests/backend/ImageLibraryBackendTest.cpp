// The image backend: the built image loads once per process, converts through its own
// exports, takes the pool's failure injection, and reports misuse of its pool; images
// that lack what the backend needs are refused with the reason.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/efirun/PeFormat.h"
#include "host/efirun/PeLoad.h"
#include "tests/backend/ImageBackend.h"
#include "tests/common/TemporaryPath.h"

namespace {

const CHAR16 kText[] = u"PciRoot(0x0)/Pci(0x1F,0x2)";

TEST_F(ImageBackendTest, ConvertsThroughTheImagesOwnCode) {
  EXPECT_STREQ(Image->Name, "image");
  EFI_DEVICE_PATH_PROTOCOL* Path = Image->TextToDevicePath(kText);
  ASSERT_NE(Path, nullptr);
  UINTN Size = CheckDevicePath(Path, (UINTN)-1, NULL);
  EXPECT_EQ(Size, 22u);
  CHAR16* Text = Image->DevicePathToText(Path, Size, FALSE, FALSE);
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(std::u16string(Text), std::u16string(kText));
  Image->FreeResult(Text);
  Image->FreeResult(Path);
  // The routines and tables are the image's, not this program's.
  EXPECT_NE((VOID*)Image->DevicePathToText, (VOID*)HostLibraryBackend()->DevicePathToText);
  EXPECT_NE((const VOID*)Image->NodeToTextTable, (const VOID*)HostLibraryBackend()->NodeToTextTable);
  CHAR16 Buffer[32];
  EXPECT_EQ(Image->FormatUnicode(Buffer, sizeof Buffer, u"%d-%s", 42, u"x"), 4u);
  EXPECT_EQ(std::u16string(Buffer), u"42-x");
}

TEST_F(ImageBackendTest, LoadsOncePerProcess) {
  std::string Error;
  EXPECT_EQ(LoadImageLibraryBackend(BuiltImagePath(), &Error), Image);
  EXPECT_EQ(LoadImageLibraryBackend(BuiltImagePath() + ".other", &Error), nullptr);
  EXPECT_NE(Error.find("another image"), std::string::npos) << Error;
}

TEST_F(ImageBackendTest, TheArmedAllocationFailsInTheImagesPool) {
  Image->FailAllocation(1);
  EXPECT_EQ(Image->TextToDevicePath(kText), nullptr);
  EXPECT_TRUE(Image->AllocationFailed());
  Image->FailAllocation(0);
  EXPECT_FALSE(Image->AllocationFailed());
}

// A misuse of the pool is sticky, so each runs in a child process of its own.
TEST_F(ImageBackendTest, FreeingAResultTwiceOrAForeignPointerIsReported) {
  EXPECT_EXIT(
      {
        EFI_DEVICE_PATH_PROTOCOL* Path = Image->TextToDevicePath(kText);
        Image->FreeResult(Path);
        Image->FreeResult(Path);
        std::fputs(Image->PoolFault(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "image pool: FreeResult freed a block a second time");
  EXPECT_EXIT(
      {
        static UINT8 Foreign[8];
        Image->FreeResult(Foreign);
        std::fputs(Image->PoolFault(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "image pool: FreeResult freed a pointer the pool never gave");
}

// The backend measures each text it copies for the image, and checks that each text the
// image returns ends inside its block, several characters a test from an aligned address
// on. A file path of every length from every alignment, its terminator the last character
// before an inaccessible page, goes in whole, reads as the host build reads it, and comes
// back as it went in.
TEST_F(ImageBackendTest, TextsOfEveryLengthAndAlignmentPassWhole) {
  const UINTN kPage = (UINTN)sysconf(_SC_PAGESIZE);
  UINT8* Pages = (UINT8*)mmap(NULL, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Pages, MAP_FAILED);
  ASSERT_EQ(mprotect(Pages + kPage, kPage, PROT_NONE), 0);
  std::string Error;
  const LIBRARY_BACKEND* Host = testkit::TestBackend("host", &Error);
  ASSERT_NE(Host, nullptr) << Error;
  for (UINTN Length = 1; Length <= 40; ++Length) {
    std::u16string Wanted = u"\\" + std::u16string(Length - 1, u'a' + (char16_t)(Length % 26));
    // Ends at the page's end for one alignment, and 2 to 14 bytes before it for the others.
    for (UINTN Shift = 0; Shift < 8; ++Shift) {
      SCOPED_TRACE("length " + std::to_string(Length) + ", shift " + std::to_string(Shift));
      CHAR16* Text = (CHAR16*)(VOID*)(Pages + kPage - (Length + 1 + Shift) * sizeof(CHAR16));
      std::memcpy(Text, Wanted.c_str(), (Length + 1) * sizeof(CHAR16));
      EFI_DEVICE_PATH_PROTOCOL* Path = Image->TextToDevicePath(Text);
      EFI_DEVICE_PATH_PROTOCOL* Expected = Host->TextToDevicePath(Text);
      ASSERT_NE(Path, nullptr);
      ASSERT_NE(Expected, nullptr);
      UINTN Size = CheckDevicePath(Path, (UINTN)-1, NULL);
      ASSERT_EQ(Size, CheckDevicePath(Expected, (UINTN)-1, NULL));
      EXPECT_EQ(std::memcmp(Path, Expected, Size), 0);
      CHAR16* Back = Image->DevicePathToText(Path, Size, FALSE, FALSE);
      ASSERT_NE(Back, nullptr);
      EXPECT_EQ(std::u16string(Back), Wanted);
      Image->FreeResult(Back);
      Image->FreeResult(Path);
      Host->FreeResult(Expected);
    }
  }
  munmap(Pages, 2 * kPage);
}

std::vector<UINT8> ReadImage() {
  std::ifstream File(BuiltImagePath(), std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// The file offset of RVA in a section's file data.
UINTN FileOffset(const PE_LAYOUT& Layout, UINT32 Rva) {
  for (const PE_SECTION& Section : Layout.Sections) {
    if (Rva >= Section.Rva && Rva - Section.Rva < Section.CopySize) return Section.FileOffset + (Rva - Section.Rva);
  }
  ADD_FAILURE() << "RVA " << Rva << " has no file data";
  return 0;
}

class PatchedImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ImageBuilt()) GTEST_SKIP() << "no image build";
    // Each load runs in a freshly started child: this process may hold the built image.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    File = ReadImage();
    std::string Error;
    ASSERT_TRUE(ValidatePeImage(File, &Layout, &Error)) << Error;
    ASSERT_TRUE(ReadPeExports(File, Layout, &Exports, &Error)) << Error;
    Directory = testkit::MakeTemporaryDirectory("image-backend");
    ASSERT_NE(Directory, "");
  }
  void TearDown() override { RemoveDirectory(); }
  void RemoveDirectory() {
    if (Directory.empty()) return;
    std::remove((Directory + "/patched.efi").c_str());
    rmdir(Directory.c_str());
    Directory.clear();
  }
  // The load error of the patched copy.
  void ExpectRefused(const std::vector<UINT8>& Bytes, const std::string& Reason) {
    std::string Path = Directory + "/patched.efi";
    std::ofstream(Path, std::ios::binary).write((const char*)Bytes.data(), (std::streamsize)Bytes.size());
    EXPECT_EXIT(
        {
          std::string Error;
          bool Loaded = LoadImageLibraryBackend(Path, &Error) != NULL;
          std::fputs(Error.c_str(), stderr);
          // The child ran SetUp again and made a directory of its own; no TearDown follows.
          RemoveDirectory();
          std::exit(Loaded ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), Reason);
  }
  std::vector<UINT8> File;
  PE_LAYOUT Layout;
  std::vector<PE_EXPORT> Exports;
  std::string Directory;
};

TEST_F(PatchedImageTest, AnImageWithoutARootIsRefusedNamingIt) {
  std::vector<UINT8> Bytes = File;
  // Renamed in place: "FormatUnicode" becomes "FormatUnicodE".
  const char kName[] = "FormatUnicode";
  auto Found = std::search(Bytes.begin(), Bytes.end(), kName, kName + sizeof kName);
  ASSERT_NE(Found, Bytes.end());
  Found[sizeof kName - 2] = 'E';
  ExpectRefused(Bytes, "the image exports no FormatUnicode");
}

TEST_F(PatchedImageTest, ARoutineOutsideCodeIsRefused) {
  std::vector<UINT8> Bytes = File;
  const PE_EXPORT* Table = FindPeExport(Exports, "NodeToTextTable");
  ASSERT_NE(Table, nullptr);
  // The address-table slot of DeviceNodeToText now holds the table.
  UINT32 Routine = FindPeExport(Exports, "DeviceNodeToText")->Rva;
  PE_EXPORT_DIRECTORY Directory;
  std::memcpy(&Directory, Bytes.data() + FileOffset(Layout, Layout.Exports.VirtualAddress), sizeof Directory);
  UINTN Addresses = FileOffset(Layout, Directory.AddressOfFunctions);
  UINTN Patched = 0;
  for (UINTN Index = 0; Index < Directory.NumberOfFunctions; ++Index) {
    UINT32 Value;
    std::memcpy(&Value, Bytes.data() + Addresses + 4 * Index, 4);
    if (Value != Routine) continue;
    std::memcpy(Bytes.data() + Addresses + 4 * Index, &Table->Rva, 4);
    ++Patched;
  }
  ASSERT_EQ(Patched, 1u);
  ExpectRefused(Bytes, "the image's DeviceNodeToText is not in executable code");
}

TEST_F(PatchedImageTest, AnEntryPointThatFailsIsRefused) {
  std::vector<UINT8> Bytes = File;
  // mov rax, 0x8000000000000003 (EFI_UNSUPPORTED); ret
  const UINT8 kCode[] = {0x48, 0xB8, 0x03, 0, 0, 0, 0, 0, 0, 0x80, 0xC3};
  std::memcpy(Bytes.data() + FileOffset(Layout, Layout.EntryRva), kCode, sizeof kCode);
  ExpectRefused(Bytes, "entry point failed");
}


// Patched copies whose entry point keeps the boot services in the first bytes of the
// writable section, and one of whose routines is Program: what the routine returns is
// checked before anything reads it, and a result that is not what the routine claims ends
// the process with status 3 and one line.
class PatchedResultTest : public PatchedImageTest {
 protected:
  UINT32 WritableRva() {
    for (const PE_SECTION& Section : Layout.Sections) {
      if ((Section.Characteristics & PE_SECTION_WRITE) != 0) return Section.Rva;
    }
    ADD_FAILURE() << "no writable section";
    return 0;
  }
  // A rip-relative displacement from the instruction that ends at End to the kept pointer.
  UINT32 ToSlot(UINT32 End) { return WritableRva() - End; }
  std::vector<UINT8> Patched(const char* Routine, const std::vector<UINT8>& Program) {
    std::vector<UINT8> Bytes = File;
    UINT32 Entry = Layout.EntryRva;
    std::vector<UINT8> Keep = {0x48, 0x8B, 0x42, 0x60, 0x48, 0x89, 0x05};  // mov rax, [rdx+0x60]; mov [rip+d], rax
    UINT32 Displacement = ToSlot(Entry + 11);
    Keep.insert(Keep.end(), (const UINT8*)&Displacement, (const UINT8*)&Displacement + 4);
    Keep.insert(Keep.end(), {0x31, 0xC0, 0xC3});  // xor eax, eax; ret
    std::memcpy(Bytes.data() + FileOffset(Layout, Entry), Keep.data(), Keep.size());
    UINT32 At = FindPeExport(Exports, Routine)->Rva;
    std::memcpy(Bytes.data() + FileOffset(Layout, At), Program.data(), Program.size());
    return Bytes;
  }
  // A routine that allocates Size bytes, writes Words into them, frees them when Free is
  // set, and returns them, or NULL when ReturnNull is set.
  std::vector<UINT8> Allocating(const char* Routine, UINT32 Size, std::vector<UINT32> Words, bool Free,
                                bool ReturnNull = false) {
    UINT32 At = FindPeExport(Exports, Routine)->Rva;
    std::vector<UINT8> Code = {0x48, 0x83, 0xEC, 0x38};  // sub rsp, 0x38
    auto Put32 = [&Code](UINT32 Value) { Code.insert(Code.end(), (const UINT8*)&Value, (const UINT8*)&Value + 4); };
    auto LoadServices = [&]() {
      Code.insert(Code.end(), {0x48, 0x8B, 0x05});  // mov rax, [rip+slot]
      Put32(ToSlot(At + (UINT32)Code.size() + 4));
    };
    LoadServices();
    Code.insert(Code.end(), {0xB9, 0x04, 0x00, 0x00, 0x00, 0xBA});  // mov ecx, EfiBootServicesData; mov edx, Size
    Put32(Size);
    Code.insert(Code.end(), {0x4C, 0x8D, 0x44, 0x24, 0x28});  // lea r8, [rsp+0x28]
    AllocateCall = At + (UINT32)Code.size();
    Code.insert(Code.end(), {0xFF, 0x50, 0x40});              // call AllocatePool
    Code.insert(Code.end(), {0x48, 0x8B, 0x44, 0x24, 0x28});                    // mov rax, [rsp+0x28]
    for (UINTN Index = 0; Index < Words.size(); ++Index) {
      Code.insert(Code.end(), {0xC7, 0x40, (UINT8)(4 * Index)});  // mov dword [rax+4*Index], Word
      Put32(Words[Index]);
    }
    if (Free) {
      Code.insert(Code.end(), {0x48, 0x89, 0xC1});  // mov rcx, rax
      LoadServices();
      Code.insert(Code.end(), {0xFF, 0x50, 0x48, 0x48, 0x8B, 0x44, 0x24, 0x28});  // call FreePool; mov rax, [rsp+0x28]
    }
    if (ReturnNull) Code.insert(Code.end(), {0x31, 0xC0});  // xor eax, eax
    Code.insert(Code.end(), {0x48, 0x83, 0xC4, 0x38, 0xC3});  // add rsp, 0x38; ret
    return Patched(Routine, Code);
  }
  UINT32 AllocateCall = 0;  // the image offset of the last Allocating program's AllocatePool call
  // Loads Bytes and calls Routine on a path or a text; the process must end with status 3
  // and Line.
  void ExpectFault(const std::vector<UINT8>& Bytes, bool ToText, const std::string& Line) {
    std::string Path = Directory + "/patched.efi";
    std::ofstream(Path, std::ios::binary).write((const char*)Bytes.data(), (std::streamsize)Bytes.size());
    EXPECT_EXIT(LoadAndCall(Path, ToText), ::testing::ExitedWithCode(3), Line);
  }
  // Runs in the child, which made a directory of its own in SetUp and ends without TearDown:
  // the directory goes once the image is loaded.
  void LoadAndCall(const std::string& Path, bool ToText) {
    std::string Error;
    const LIBRARY_BACKEND* Library = LoadImageLibraryBackend(Path, &Error);
    RemoveDirectory();
    if (Library == NULL) std::exit(1);
    static const UINT8 kEnd[] = {0x7F, 0xFF, 0x04, 0x00};
    if (ToText) Library->DevicePathToText((const EFI_DEVICE_PATH_PROTOCOL*)kEnd, sizeof kEnd, FALSE, FALSE);
    if (!ToText) Library->TextToDevicePath(u"Pci(0x1,0x2)");
    std::exit(0);
  }
};

TEST_F(PatchedResultTest, AResultThatIsNotWhatTheRoutineClaimsIsAFault) {
  struct Case {
    int line;
    const char* Routine;
    UINT32 Size;                // 0: the routine returns 0x1000 instead
    std::vector<UINT32> Words;  // written into the block
    bool Free;
    const char* Line;
  };
  const Case kCases[] = {
      {__LINE__, "DevicePathToText", 0, {}, false,
       "the image faulted: DevicePathToText returned a pointer that is no block of its pool\n"},
      {__LINE__, "DevicePathToText", 4, {0x00410041}, false,
       "the image faulted: DevicePathToText returned a text without a terminator inside its block of 4 bytes\n"},
      {__LINE__, "DevicePathToText", 8, {0x00000041}, true,
       "the image faulted: DevicePathToText returned a block of its pool it had freed\n"},
      {__LINE__, "TextToDevicePath", 4, {0xFFFF0101}, false,
       "the image faulted: TextToDevicePath returned a node at byte 0 that claims 65535 bytes, in a block of 4\n"},
      {__LINE__, "TextToDevicePath", 8, {0x00080101, 0}, false,
       "the image faulted: TextToDevicePath returned a path without an end node inside its block of 8 bytes\n"},
      {__LINE__, "TextToDevicePath", 12, {0x00080101, 0, 0x00037FFF}, false,
       "the image faulted: TextToDevicePath returned a node at byte 8 that claims 3 bytes, in a block of 12\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    bool ToText = std::string(c.Routine) == "DevicePathToText";
    std::vector<UINT8> Bytes =
        c.Size == 0 ? Patched(c.Routine, {0xB8, 0x00, 0x10, 0x00, 0x00, 0xC3})  // mov eax, 0x1000; ret
                    : Allocating(c.Routine, c.Size, c.Words, c.Free);
    ExpectFault(Bytes, ToText, c.Line);
  }
}

// A block the image writes past its end before it frees it is caught by the guard bytes of
// the pool's arena, which keep the tool's heap out of reach: the FreePool that finds it
// stops the tool at once, naming the block with its call.
TEST_F(PatchedResultTest, AnOverrunOfAPoolBlockStopsAtTheFreeWithItsAllocationSite) {
  // Five words into a block of 16 bytes, freed; the routine returns NULL.
  std::vector<UINT8> Bytes = Allocating("DevicePathToText", 16, {1, 2, 3, 4, 5}, true, true);
  char Expected[200];
  std::snprintf(Expected, sizeof Expected,
                "the image faulted: pool buffer 1 \\(16 bytes, allocated at image offset 0x%X\\) was written past "
                "its end; found by FreePool at image offset 0x",
                AllocateCall);
  ExpectFault(Bytes, true, Expected);
}

// A converter of a table row must lie in the image's code: the image is refused before any
// row is read.
TEST_F(PatchedImageTest, ATableRowWhoseConverterIsNotCodeIsRefused) {
  std::vector<UINT8> Bytes = File;
  const PE_EXPORT* Table = FindPeExport(Exports, "NodeToTextTable");
  ASSERT_NE(Table, nullptr);
  // The first row's converter, an address the relocations move, now names the table itself.
  UINT64 Address = Layout.PreferredBase + Table->Rva;
  std::memcpy(Bytes.data() + FileOffset(Layout, Table->Rva) + offsetof(NODE_TO_TEXT_ROW, Converter), &Address,
              sizeof Address);
  ExpectRefused(Bytes, "the image's NodeToTextTable row 0 has a converter that is not in executable code");
}

}  // namespace
