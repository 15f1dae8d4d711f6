// The export directory read from patched copies of the real image: the roots are found by
// name in code or data, and every table, name and address that leaves the image's file
// data or its sections is refused with a reason, not read.
#include "host/efirun/PeExports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EfirunHarness.h"

namespace {

struct EXPORTS_FILE {
  PE_FILE File;
  UINTN DirectoryAt;  // file offset of the export directory record
  PE_EXPORT_DIRECTORY Directory;
};

EXPORTS_FILE RealExports() {
  EXPORTS_FILE Result = {LoadRealImage(), 0, {}};
  PE_DATA_DIRECTORY Entry = GetAt<PE_DATA_DIRECTORY>(Result.File.Bytes, DirectoryOffset(Result.File, PE_DIRECTORY_EXPORT));
  Result.DirectoryAt = FileOffsetOfRva(Result.File, Entry.VirtualAddress);
  Result.Directory = GetAt<PE_EXPORT_DIRECTORY>(Result.File.Bytes, Result.DirectoryAt);
  return Result;
}

bool Read(const std::vector<UINT8>& Bytes, std::vector<PE_EXPORT>* Exports, std::string* Error) {
  PE_LAYOUT Layout;
  if (!ValidatePeImage(Bytes, &Layout, Error)) {
    ADD_FAILURE() << "the patched image no longer validates: " << *Error;
    return false;
  }
  return ReadPeExports(Bytes, Layout, Exports, Error);
}

TEST(PeExportsTest, TheRealImageNamesItsRootsInCodeAndData) {
  EXPORTS_FILE Real = RealExports();
  std::vector<PE_EXPORT> Exports;
  std::string Error;
  ASSERT_TRUE(Read(Real.File.Bytes, &Exports, &Error)) << Error;
  EXPECT_EQ(Exports.size(), Real.Directory.NumberOfNames);
  const PE_EXPORT* Routine = FindPeExport(Exports, "DevicePathToTextWithError");
  const PE_EXPORT* Table = FindPeExport(Exports, "NodeToTextTable");
  ASSERT_NE(Routine, nullptr);
  ASSERT_NE(Table, nullptr);
  EXPECT_NE(Routine->SectionCharacteristics & PE_SECTION_EXECUTE, 0u);
  EXPECT_EQ(Table->SectionCharacteristics & PE_SECTION_EXECUTE, 0u);
  EXPECT_EQ(FindPeExport(Exports, "DevicePathToText")->Name, "DevicePathToText");
  EXPECT_EQ(FindPeExport(Exports, "DevicePathToTex"), nullptr);
  EXPECT_EQ(FindPeExport(Exports, ""), nullptr);
}

TEST(PeExportsTest, AnImageWithoutExportsHasNone) {
  EXPORTS_FILE Real = RealExports();
  PutAt(&Real.File.Bytes, DirectoryOffset(Real.File, PE_DIRECTORY_EXPORT), PE_DATA_DIRECTORY{0, 0});
  std::vector<PE_EXPORT> Exports(1);
  std::string Error;
  EXPECT_TRUE(Read(Real.File.Bytes, &Exports, &Error)) << Error;
  EXPECT_TRUE(Exports.empty());
}

TEST(PeExportsTest, EveryReferenceOutsideTheImageIsRefused) {
  EXPORTS_FILE Real = RealExports();
  const PE_EXPORT_DIRECTORY& D = Real.Directory;
  PE_DATA_DIRECTORY Entry = GetAt<PE_DATA_DIRECTORY>(Real.File.Bytes, DirectoryOffset(Real.File, PE_DIRECTORY_EXPORT));
  UINTN Names = FileOffsetOfRva(Real.File, D.AddressOfNames);
  UINTN Ordinals = FileOffsetOfRva(Real.File, D.AddressOfNameOrdinals);
  UINTN Addresses = FileOffsetOfRva(Real.File, D.AddressOfFunctions);
  // Between the headers and the first section: inside the image, but no file data.
  const UINT32 kGap = OptionalHeader(Real.File).SizeOfHeaders + 0x10;
  ASSERT_LT(kGap, SectionHeader(Real.File, 0).VirtualAddress);
  auto Field = [&](UINTN Offset) { return Real.DirectoryAt + Offset; };
  struct Case {
    int line;
    std::function<void(std::vector<UINT8>*)> Patch;
    const char* Reason;
  };
  const Case kCases[] = {
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt(B, DirectoryOffset(Real.File, PE_DIRECTORY_EXPORT), PE_DATA_DIRECTORY{kGap, 40}); },
       "export directory at RVA"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt(B, DirectoryOffset(Real.File, PE_DIRECTORY_EXPORT), PE_DATA_DIRECTORY{Entry.VirtualAddress, 8}); },
       "export directory at RVA"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Field(__builtin_offsetof(PE_EXPORT_DIRECTORY, NumberOfFunctions)), 0x10001); },
       "export directory counts"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Field(__builtin_offsetof(PE_EXPORT_DIRECTORY, NumberOfNames)), D.NumberOfFunctions + 1); },
       "export directory counts"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Field(__builtin_offsetof(PE_EXPORT_DIRECTORY, AddressOfNames)), kGap); },
       "export tables"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Field(__builtin_offsetof(PE_EXPORT_DIRECTORY, AddressOfFunctions)), 0xFFFFFFF0u); },
       "export tables"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Field(__builtin_offsetof(PE_EXPORT_DIRECTORY, AddressOfNameOrdinals)), kGap); },
       "export tables"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Names + 4, kGap); }, "export name 1 at RVA"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT16>(B, Ordinals + 2, (UINT16)D.NumberOfFunctions); },
       "past the address table"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Addresses + 4 * GetAt<UINT16>(*B, Ordinals), Entry.VirtualAddress + 4); },
       "forwards to another image"},
      {__LINE__, [&](std::vector<UINT8>* B) { PutAt<UINT32>(B, Addresses + 4 * GetAt<UINT16>(*B, Ordinals), kGap); },
       "lies in no section"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes = Real.File.Bytes;
    c.Patch(&Bytes);
    std::vector<PE_EXPORT> Exports;
    std::string Error;
    EXPECT_FALSE(Read(Bytes, &Exports, &Error));
    EXPECT_NE(Error.find(c.Reason), std::string::npos) << Error;
  }
}

}  // namespace
