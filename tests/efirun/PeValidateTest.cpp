// efirun refuses every file that is not a loadable x86-64 EFI image, with one error line,
// exit status 2, and nothing of a run.
#include "EfirunHarness.h"

namespace {

typedef VOID (*MUTATION)(PE_FILE* File);

struct Case {
  int line;
  const char* What;
  MUTATION Mutate;
  const char* Reason;  // part of the one error line
};

VOID Truncate(PE_FILE* File, UINTN Size) { File->Bytes.resize(Size); }

UINTN OptionalField(const PE_FILE& File, UINTN Offset) { return File.OptionalOffset + Offset; }

const Case kCases[] = {
    {__LINE__, "empty file", [](PE_FILE* F) { Truncate(F, 0); }, "truncated"},
    {__LINE__, "cut inside the DOS header", [](PE_FILE* F) { Truncate(F, 40); }, "too short for a DOS header"},
    {__LINE__, "cut inside the PE header", [](PE_FILE* F) { Truncate(F, F->HeaderOffset + 10); }, "truncated: PE header"},
    {__LINE__, "cut inside the optional header", [](PE_FILE* F) { Truncate(F, F->OptionalOffset + 60); },
     "truncated: optional header"},
    {__LINE__, "cut inside the section table", [](PE_FILE* F) { Truncate(F, F->SectionTableOffset + 50); },
     "truncated"},
    {__LINE__, "cut before the last section's data",
     [](PE_FILE* F) {
       PE_SECTION_HEADER Last = SectionHeader(*F, F->SectionCount - 1);
       Truncate(F, Last.PointerToRawData + Last.SizeOfRawData - 1);
     },
     "beyond the end of the file"},
    {__LINE__, "bad DOS magic", [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, 0, 0x5A4E); }, "no MZ signature"},
    {__LINE__, "PE header offset far beyond the file",
     [](PE_FILE* F) { PutAt<UINT32>(&F->Bytes, __builtin_offsetof(PE_DOS_HEADER, NewHeaderOffset), 0xFFFFFFF0u); },
     "truncated: PE header at 0xFFFFFFF0"},
    {__LINE__, "bad PE signature", [](PE_FILE* F) { PutAt<UINT32>(&F->Bytes, F->HeaderOffset, 0x00004551); },
     "bad PE signature"},
    {__LINE__, "32-bit PE32 magic",
     [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, F->OptionalOffset, PE_OPTIONAL_MAGIC_PE32); }, "32-bit PE32 image"},
    {__LINE__, "ROM image magic", [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, F->OptionalOffset, 0x0107); },
     "unknown optional header magic 0x107"},
    {__LINE__, "i386 machine",
     [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, F->HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, Machine), 0x014C); },
     "machine 0x14C is not x86-64"},
    {__LINE__, "AArch64 machine",
     [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, F->HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, Machine), 0xAA64); },
     "machine 0xAA64 is not x86-64"},
    {__LINE__, "Windows console subsystem",
     [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, Subsystem)), 3); },
     "subsystem 3 is not an EFI subsystem"},
    {__LINE__, "EFI ROM subsystem",
     [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, Subsystem)), 13); },
     "subsystem 13 is not an EFI subsystem"},
    {__LINE__, "relocations stripped, preferred base in kernel space",
     [](PE_FILE* F) {
       UINTN Offset = F->HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, Characteristics);
       PutAt<UINT16>(&F->Bytes, Offset, GetAt<UINT16>(F->Bytes, Offset) | PE_FILE_RELOCS_STRIPPED);
       PutAt<UINT64>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, ImageBase)),
                     0xFFFF800000000000ull);
     },
     "the image carries no relocation data and cannot be placed at its preferred base 0xFFFF800000000000"},
    {__LINE__, "no relocation directory, preferred base 0",
     [](PE_FILE* F) {
       PutAt(&F->Bytes, DirectoryOffset(*F, PE_DIRECTORY_BASE_RELOCATION), PE_DATA_DIRECTORY{0, 0});
       PutAt<UINT64>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, ImageBase)), 0);
     },
     "the image carries no relocation data and cannot be placed at its preferred base 0x0"},
    {__LINE__, "section data beyond the file",
     [](PE_FILE* F) {
       UINTN Offset = SectionHeaderOffset(*F, 0) + __builtin_offsetof(PE_SECTION_HEADER, PointerToRawData);
       PutAt<UINT32>(&F->Bytes, Offset, (UINT32)F->Bytes.size());
     },
     "section 0 data at file offset"},
    {__LINE__, "section raw size wrapping the file offset",
     [](PE_FILE* F) {
       UINTN Offset = SectionHeaderOffset(*F, 1) + __builtin_offsetof(PE_SECTION_HEADER, SizeOfRawData);
       PutAt<UINT32>(&F->Bytes, Offset, 0xFFFFFE00u);
     },
     "section 1 data at file offset"},
    {__LINE__, "section beyond the image size",
     [](PE_FILE* F) {
       UINTN Offset = SectionHeaderOffset(*F, F->SectionCount - 1) + __builtin_offsetof(PE_SECTION_HEADER, VirtualAddress);
       PutAt<UINT32>(&F->Bytes, Offset, OptionalHeader(*F).SizeOfImage);
     },
     "extends beyond the image size"},
    {__LINE__, "sections overlapping",
     [](PE_FILE* F) {
       UINTN Offset = SectionHeaderOffset(*F, 1) + __builtin_offsetof(PE_SECTION_HEADER, VirtualAddress);
       PutAt<UINT32>(&F->Bytes, Offset, SectionHeader(*F, 0).VirtualAddress);
     },
     "overlaps the headers or the previous section"},
    {__LINE__, "import directory set",
     [](PE_FILE* F) {
       PutAt(&F->Bytes, DirectoryOffset(*F, PE_DIRECTORY_IMPORT),
             PE_DATA_DIRECTORY{SectionHeader(*F, FindSection(*F, PE_SECTION_READ, PE_SECTION_EXECUTE)).VirtualAddress, 40});
     },
     "has an import table"},
    {__LINE__, "delay-import directory set",
     [](PE_FILE* F) {
       PutAt(&F->Bytes, DirectoryOffset(*F, PE_DIRECTORY_DELAY_IMPORT),
             PE_DATA_DIRECTORY{SectionHeader(*F, FindSection(*F, PE_SECTION_READ, PE_SECTION_EXECUTE)).VirtualAddress, 32});
     },
     "has an import table"},
    {__LINE__, "relocation directory beyond the image",
     [](PE_FILE* F) {
       UINTN Offset = DirectoryOffset(*F, PE_DIRECTORY_BASE_RELOCATION);
       PE_DATA_DIRECTORY Directory = GetAt<PE_DATA_DIRECTORY>(F->Bytes, Offset);
       Directory.Size = OptionalHeader(*F).SizeOfImage;
       PutAt(&F->Bytes, Offset, Directory);
     },
     "data directory 5"},
    {__LINE__, "entry point in a data section",
     [](PE_FILE* F) {
       UINT32 Data = SectionHeader(*F, FindSection(*F, PE_SECTION_READ, PE_SECTION_EXECUTE)).VirtualAddress;
       PutAt<UINT32>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, AddressOfEntryPoint)), Data);
     },
     "is not inside an executable section"},
    {__LINE__, "header size past the file",
     [](PE_FILE* F) {
       PutAt<UINT32>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, SizeOfHeaders)),
                     SectionHeader(*F, 0).VirtualAddress);
       Truncate(F, SectionHeader(*F, 0).VirtualAddress - 1);
     },
     "truncated: headers"},
    {__LINE__, "no sections",
     [](PE_FILE* F) { PutAt<UINT16>(&F->Bytes, F->HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, NumberOfSections), 0); },
     "0 sections"},
    {__LINE__, "more directories than the optional header holds",
     [](PE_FILE* F) {
       PutAt<UINT32>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, NumberOfRvaAndSizes)), 17);
     },
     "17 data directories do not fit"},
    {__LINE__, "section alignment not a power of two",
     [](PE_FILE* F) {
       PutAt<UINT32>(&F->Bytes, OptionalField(*F, __builtin_offsetof(PE64_OPTIONAL_HEADER, SectionAlignment)), 0x1800);
     },
     "bad alignment"},
};

// Nothing of a refused image may run: no report on stdout, and the CMOS file that a run
// would write back is never created.
VOID ExpectRefused(const RUN_OUTPUT& Run, const std::string& Image, const std::string& Cmos, const char* Reason) {
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Signal, 0);
  EXPECT_EQ(Run.Out, "");
  std::vector<std::string> ErrLines = Lines(Run.Err);
  ASSERT_EQ(ErrLines.size(), 1u) << Run.Err;
  EXPECT_EQ(ErrLines[0].rfind("efirun: " + Image + ": ", 0), 0u) << ErrLines[0];
  EXPECT_NE(ErrLines[0].find(Reason), std::string::npos) << ErrLines[0];
  EXPECT_FALSE(FileExists(Cmos));
}

class PeValidateTest : public EfirunTest {};

TEST_F(PeValidateTest, RefusesMalformedVariantsOfTheRealImage) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    PE_FILE File = LoadRealImage();
    c.Mutate(&File);
    std::string Image = Path("variant.efi");
    std::string Cmos = Path("cmos.bin");
    WriteBytes(Image, File.Bytes);
    ExpectRefused(RunEfirun({Image, "--cmos", Cmos, "set", "0x1"}), Image, Cmos, c.Reason);
  }
}

TEST_F(PeValidateTest, RefusesAnElfExecutable) {
  std::string Cmos = Path("cmos.bin");
  ExpectRefused(RunEfirun({EfirunPath(), "--cmos", Cmos, "get", "1"}), EfirunPath(), Cmos, "an ELF file");
}

TEST_F(PeValidateTest, RefusesAMissingFile) {
  std::string Missing = Path("missing.efi");
  std::string Cmos = Path("cmos.bin");
  ExpectRefused(RunEfirun({Missing, "--cmos", Cmos}), Missing, Cmos, "No such file or directory");
}

struct FileCase {
  int line;
  const char* What;
  std::string (*Make)(const std::string& Directory);  // returns the image path
  const char* Reason;
};

// A copy of the real image with zero bytes after it up to Size.
std::string PaddedImage(const std::string& Directory, UINTN Size) {
  std::vector<UINT8> Bytes = LoadRealImage().Bytes;
  Bytes.resize(Size, 0);
  std::string Image = Directory + "/padded.efi";
  WriteBytes(Image, Bytes);
  return Image;
}

const FileCase kFileCases[] = {
    {__LINE__, "a directory", [](const std::string& D) { return D; }, "not a regular file"},
    {__LINE__, "a FIFO without a writer", [](const std::string& D) { return MakeFifo(D + "/fifo.efi"); },
     "not a regular file"},
    {__LINE__, "a device that never ends", [](const std::string&) { return std::string("/dev/zero"); },
     "not a regular file"},
    {__LINE__, "one byte over 16 MiB", [](const std::string& D) { return PaddedImage(D, (16u << 20) + 1); },
     "larger than the 16 MiB an image may have"},
};

// Each is refused without a hang and without reading it whole; a file of exactly the
// limit still loads.
TEST_F(PeValidateTest, ReadsOnlyARegularFileOfAtMost16MiB) {
  for (const FileCase& c : kFileCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    std::string Image = c.Make(Directory);
    std::string Cmos = Path("cmos.bin");
    ExpectRefused(RunEfirun({Image, "--cmos", Cmos, "get", "1"}), Image, Cmos, c.Reason);
  }
  std::string Largest = PaddedImage(Directory, 16u << 20);
  RUN_OUTPUT Run = RunEfirun({Largest, "get", "1"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
}

TEST_F(PeValidateTest, TheUnchangedCopyLoads) {
  // Guards the table above: each refusal comes from its mutation, not from the copy.
  PE_FILE File = LoadRealImage();
  std::string Image = Path("copy.efi");
  WriteBytes(Image, File.Bytes);
  RUN_OUTPUT Run = RunEfirun({Image});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Err, "");
}

}  // namespace
