// The image backend: the built image loads once per process, converts through its own
// exports, takes the pool's failure injection, and reports misuse of its pool; images
// that lack what the backend needs are refused with the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/efirun/PeLoad.h"
#include "tests/backend/ImageBackend.h"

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
    char Name[] = "/tmp/image-backend-XXXXXX";
    ASSERT_NE(mkdtemp(Name), nullptr);
    Directory = Name;
  }
  void TearDown() override {
    if (Directory.empty()) return;
    std::remove((Directory + "/patched.efi").c_str());
    rmdir(Directory.c_str());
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

}  // namespace
