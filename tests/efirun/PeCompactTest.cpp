// pe-compact, the image build's last step: the linked image with its headers moved to the
// front of the file maps as the linked one does, and a file whose other file offsets would
// go stale is refused unchanged.
#include <filesystem>

#include "EfirunHarness.h"
#include "host/efirun/PeCompact.h"
#include "host/efirun/PeImage.h"

namespace {

std::string LinkedImagePath() { return std::string(BIN_DIR) + "/../image/CmosFlag.linked.efi"; }

// The offsets of File's headers, as LoadRealImage finds them in the built image.
PE_FILE Describe(const std::vector<UINT8>& Bytes) {
  PE_FILE File = {};
  File.Bytes = Bytes;
  File.HeaderOffset = GetAt<UINT32>(Bytes, __builtin_offsetof(PE_DOS_HEADER, NewHeaderOffset));
  File.OptionalOffset = File.HeaderOffset + sizeof(PE_FILE_HEADER);
  File.SectionTableOffset =
      File.OptionalOffset +
      GetAt<UINT16>(Bytes, File.HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, SizeOfOptionalHeader));
  File.SectionCount = GetAt<UINT16>(Bytes, File.HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, NumberOfSections));
  return File;
}

class PeCompactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(LinkedImagePath())) GTEST_SKIP() << "no image build";
    Linked = Describe(ReadBytes(LinkedImagePath()));
    ASSERT_GT(Linked.Bytes.size(), 0x400u);
  }
  PE_FILE Linked;
};

TEST_F(PeCompactTest, MovesTheHeadersAndKeepsEverySectionsBytes) {
  std::vector<UINT8> Bytes = Linked.Bytes;
  std::string Error;
  ASSERT_TRUE(CompactPeHeaders(&Bytes, &Error)) << Error;
  PE_FILE Compact = Describe(Bytes);
  UINT32 OldHeaders = OptionalHeader(Linked).SizeOfHeaders;
  UINT32 NewHeaders = OptionalHeader(Compact).SizeOfHeaders;
  EXPECT_EQ(Compact.HeaderOffset, sizeof(PE_DOS_HEADER));
  // lld-link's headers end past 512 bytes only by its DOS program.
  EXPECT_EQ(OldHeaders, 0x400u);
  EXPECT_EQ(NewHeaders, 0x200u);
  EXPECT_EQ(Bytes.size(), Linked.Bytes.size() - (OldHeaders - NewHeaders));

  // The PE headers and the section table are the linker's but for SizeOfHeaders and the
  // raw data pointers; every section's raw data is the same bytes at its new offset.
  std::vector<UINT8> Expected(Linked.Bytes.begin() + Linked.HeaderOffset,
                              Linked.Bytes.begin() + SectionHeaderOffset(Linked, Linked.SectionCount));
  std::vector<UINT8> Moved(Bytes.begin() + Compact.HeaderOffset,
                           Bytes.begin() + SectionHeaderOffset(Compact, Compact.SectionCount));
  ASSERT_EQ(Moved.size(), Expected.size());
  UINTN Delta = Linked.HeaderOffset - Compact.HeaderOffset;
  PutAt<UINT32>(&Expected,
                Linked.OptionalOffset - Linked.HeaderOffset + __builtin_offsetof(PE64_OPTIONAL_HEADER, SizeOfHeaders),
                NewHeaders);
  for (UINTN Index = 0; Index < Linked.SectionCount; ++Index) {
    SCOPED_TRACE(Index);
    PE_SECTION_HEADER Old = SectionHeader(Linked, Index);
    PE_SECTION_HEADER New = SectionHeader(Compact, Index);
    if (Old.SizeOfRawData == 0) {
      EXPECT_EQ(New.PointerToRawData, Old.PointerToRawData);
      continue;
    }
    EXPECT_EQ(New.PointerToRawData, Old.PointerToRawData - (OldHeaders - NewHeaders));
    PutAt<UINT32>(&Expected, SectionHeaderOffset(Linked, Index) - Delta - Compact.HeaderOffset +
                                 __builtin_offsetof(PE_SECTION_HEADER, PointerToRawData),
                  New.PointerToRawData);
    ASSERT_LE((UINT64)New.PointerToRawData + New.SizeOfRawData, Bytes.size());
    auto Data = Bytes.begin() + New.PointerToRawData;
    EXPECT_TRUE(std::equal(Data, Data + New.SizeOfRawData, Linked.Bytes.begin() + Old.PointerToRawData));
  }
  EXPECT_EQ(Moved, Expected);

  PE_LAYOUT Layout;
  EXPECT_TRUE(ValidatePeImage(Bytes, &Layout, &Error)) << Error;
  // The build wrote this file, and compacting it again has nothing to gain.
  EXPECT_EQ(Bytes, ReadBytes(ImagePath()));
  std::vector<UINT8> Again = Bytes;
  EXPECT_TRUE(CompactPeHeaders(&Again, &Error)) << Error;
  EXPECT_EQ(Again, Bytes);
}

typedef VOID (*MUTATION)(PE_FILE* File);

struct Case {
  int line;
  const char* What;
  MUTATION Mutate;
  const char* Reason;  // part of the error
};

TEST_F(PeCompactTest, RefusesWhatItCannotMoveAndLeavesItUnchanged) {
  const Case kCases[] = {
      {__LINE__, "no image", [](PE_FILE* F) { F->Bytes.resize(100); }, "truncated"},
      {__LINE__, "a symbol table",
       [](PE_FILE* F) {
         PutAt<UINT32>(&F->Bytes, F->HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, PointerToSymbolTable), 0x9000);
       },
       "symbol table"},
      {__LINE__, "certificates, addressed by file offset",
       [](PE_FILE* F) {
         PutAt<PE_DATA_DIRECTORY>(&F->Bytes, DirectoryOffset(*F, PE_DIRECTORY_SECURITY),
                                  PE_DATA_DIRECTORY{0x9000, 0x10});
       },
       "certificates"},
      {__LINE__, "a debug directory, whose entries hold file offsets",
       [](PE_FILE* F) {
         PutAt<PE_DATA_DIRECTORY>(&F->Bytes, DirectoryOffset(*F, PE_DIRECTORY_DEBUG), PE_DATA_DIRECTORY{0x8000, 0x1C});
       },
       "debug directory"},
      {__LINE__, "a section's raw data inside the headers",
       [](PE_FILE* F) {
         UINTN Pointer = SectionHeaderOffset(*F, 0) + __builtin_offsetof(PE_SECTION_HEADER, PointerToRawData);
         PutAt<UINT32>(&F->Bytes, Pointer, 0x200);
       },
       "inside the headers"},
      {__LINE__, "SizeOfHeaders between two file-alignment steps",
       [](PE_FILE* F) {
         PutAt<UINT32>(&F->Bytes, F->OptionalOffset + __builtin_offsetof(PE64_OPTIONAL_HEADER, SizeOfHeaders), 0x300);
       },
       "file-aligned"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    PE_FILE File = Linked;
    c.Mutate(&File);
    std::vector<UINT8> Bytes = File.Bytes;
    std::string Error;
    EXPECT_FALSE(CompactPeHeaders(&Bytes, &Error)) << c.What;
    EXPECT_NE(Error.find(c.Reason), std::string::npos) << c.What << ": " << Error;
    EXPECT_EQ(Bytes, File.Bytes) << c.What;
  }
}

}  // namespace
