// The built CmosFlag.efi: small enough for the firmware volume, loadable as a relocatable
// boot-service driver, and still carrying the device-path library that nothing at start-up
// calls (its map file must list the library's entry points and converters).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/efirun/PeFormat.h"

namespace {

const size_t kImageLimit = 40 * 1024;

std::vector<UINT8> ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// A record read from the file only when it lies wholly inside it.
template <typename RECORD>
bool ReadRecord(const std::vector<UINT8>& File, size_t Offset, RECORD* Record) {
  if (Offset > File.size() || File.size() - Offset < sizeof(RECORD)) return false;
  std::memcpy(Record, File.data() + Offset, sizeof(RECORD));
  return true;
}

struct PE_HEADERS {
  PE_FILE_HEADER File;
  PE64_OPTIONAL_HEADER Optional;
  std::vector<PE_DATA_DIRECTORY> Directories;
  std::vector<PE_SECTION_HEADER> Sections;
};

// Every header record of the image, or FALSE with a message naming the first that is cut.
bool ReadHeaders(const std::vector<UINT8>& File, PE_HEADERS* Headers, std::string* Error) {
  PE_DOS_HEADER Dos;
  if (!ReadRecord(File, 0, &Dos) || Dos.Magic != PE_DOS_MAGIC) return *Error = "no DOS header", false;
  size_t Offset = Dos.NewHeaderOffset;
  if (!ReadRecord(File, Offset, &Headers->File)) return *Error = "PE header cut", false;
  Offset += sizeof(PE_FILE_HEADER);
  if (!ReadRecord(File, Offset, &Headers->Optional)) return *Error = "optional header cut", false;
  size_t SectionsAt = Offset + Headers->File.SizeOfOptionalHeader;
  Offset += sizeof(PE64_OPTIONAL_HEADER);
  UINT32 Count = Headers->Optional.NumberOfRvaAndSizes;
  if (Count > PE_DIRECTORY_COUNT) return *Error = "too many data directories", false;
  Headers->Directories.resize(PE_DIRECTORY_COUNT, PE_DATA_DIRECTORY{0, 0});
  for (UINT32 Index = 0; Index < Count; ++Index, Offset += sizeof(PE_DATA_DIRECTORY)) {
    if (!ReadRecord(File, Offset, &Headers->Directories[Index])) return *Error = "data directories cut", false;
  }
  Headers->Sections.resize(Headers->File.NumberOfSections);
  for (PE_SECTION_HEADER& Section : Headers->Sections) {
    if (!ReadRecord(File, SectionsAt, &Section)) return *Error = "section table cut", false;
    SectionsAt += sizeof(PE_SECTION_HEADER);
  }
  return true;
}

// The file offset of an RVA inside a section's raw data, or SIZE_MAX (which no record fits)
// for one outside all of them.
size_t FileOffsetOf(const PE_HEADERS& Headers, UINT32 Rva) {
  for (const PE_SECTION_HEADER& Section : Headers.Sections) {
    if (Rva >= Section.VirtualAddress && Rva - Section.VirtualAddress < Section.SizeOfRawData)
      return Section.PointerToRawData + (Rva - Section.VirtualAddress);
  }
  return SIZE_MAX;
}

std::string SectionName(const PE_SECTION_HEADER& Section) {
  return std::string((const char*)Section.Name, strnlen((const char*)Section.Name, sizeof(Section.Name)));
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image rules create this folder; without it the tree was configured with
    // FIRMWARE_IMAGE=OFF and there is no image to check.
    if (!std::filesystem::is_directory(std::string(BIN_DIR) + "/../image")) GTEST_SKIP() << "no image build";
    Image = ReadFile(std::string(BIN_DIR) + "/CmosFlag.efi");
    ASSERT_FALSE(Image.empty()) << "no image at " << BIN_DIR << "/CmosFlag.efi";
    std::string Error;
    ASSERT_TRUE(ReadHeaders(Image, &Headers, &Error)) << Error;
  }
  std::vector<UINT8> Image;
  PE_HEADERS Headers;
};

TEST_F(ImageTest, FitsInFortyKiB) {
  RecordProperty("ImageBytes", (int)Image.size());
  EXPECT_LE(Image.size(), kImageLimit) << "CmosFlag.efi grew past 40 KiB";
}

TEST_F(ImageTest, HeadersDescribeARelocatableBootServiceDriver) {
  struct Case {
    int line;
    const char* Field;
    UINT64 Actual;
    UINT64 Expected;
  };
  const PE64_OPTIONAL_HEADER& Optional = Headers.Optional;
  const Case kCases[] = {
      {__LINE__, "signature", Headers.File.Signature, PE_SIGNATURE},
      {__LINE__, "machine", Headers.File.Machine, PE_MACHINE_X64},
      {__LINE__, "relocations stripped", (UINT64)(Headers.File.Characteristics & PE_FILE_RELOCS_STRIPPED), 0},
      {__LINE__, "executable", (UINT64)(Headers.File.Characteristics & PE_FILE_EXECUTABLE_IMAGE),
       PE_FILE_EXECUTABLE_IMAGE},
      {__LINE__, "optional magic", Optional.Magic, PE_OPTIONAL_MAGIC_PE32_PLUS},
      {__LINE__, "subsystem", Optional.Subsystem, PE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER},
      {__LINE__, "section alignment", Optional.SectionAlignment, 4096},
      {__LINE__, "file alignment", Optional.FileAlignment, 512},
      {__LINE__, "import directory", Headers.Directories[PE_DIRECTORY_IMPORT].Size, 0},
      {__LINE__, "delay import directory", Headers.Directories[PE_DIRECTORY_DELAY_IMPORT].Size, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.Actual, c.Expected) << c.Field;
  }
}

// A firmware loader may place the image anywhere, so it must carry 64-bit fixups, and
// pages are protected per section: none may be both writable and executable.
TEST_F(ImageTest, CarriesRelocationsAndKeepsCodeAndDataApart) {
  const PE_DATA_DIRECTORY& Relocations = Headers.Directories[PE_DIRECTORY_BASE_RELOCATION];
  ASSERT_GT(Relocations.Size, sizeof(PE_RELOCATION_BLOCK));
  const PE_SECTION_HEADER* Holder = NULL;
  for (const PE_SECTION_HEADER& Section : Headers.Sections) {
    SCOPED_TRACE(SectionName(Section));
    UINT32 Flags = Section.Characteristics;
    EXPECT_FALSE((Flags & PE_SECTION_WRITE) != 0 && (Flags & PE_SECTION_EXECUTE) != 0);
    EXPECT_LE((UINT64)Section.PointerToRawData + Section.SizeOfRawData, Image.size());
    if (Relocations.VirtualAddress >= Section.VirtualAddress &&
        Relocations.VirtualAddress + Relocations.Size <= Section.VirtualAddress + Section.SizeOfRawData)
      Holder = &Section;
  }
  ASSERT_NE(Holder, nullptr) << "the relocation directory lies in no section's raw data";

  size_t Offset = Holder->PointerToRawData + (Relocations.VirtualAddress - Holder->VirtualAddress);
  PE_RELOCATION_BLOCK Block;
  ASSERT_TRUE(ReadRecord(Image, Offset, &Block));
  ASSERT_GT(Block.BlockSize, sizeof(PE_RELOCATION_BLOCK));
  UINT16 Entry;
  ASSERT_TRUE(ReadRecord(Image, Offset + sizeof(PE_RELOCATION_BLOCK), &Entry));
  EXPECT_EQ(Entry >> 12, PE_RELOCATION_DIR64);
}

TEST_F(ImageTest, EntryPointLiesInExecutableCode) {
  UINT32 Entry = Headers.Optional.AddressOfEntryPoint;
  bool Found = false;
  for (const PE_SECTION_HEADER& Section : Headers.Sections) {
    if (Entry < Section.VirtualAddress || Entry >= Section.VirtualAddress + Section.VirtualSize) continue;
    Found = true;
    EXPECT_NE(Section.Characteristics & PE_SECTION_EXECUTE, 0u) << SectionName(Section);
  }
  EXPECT_TRUE(Found) << "entry point " << Entry << " lies in no section";
}

// A loader finds the library by name: each root is exported, at an address inside a
// section of the image (code for a routine, data outside code for a table), and the image
// gains no import for it.
TEST_F(ImageTest, ExportsTheLibraryRootsByName) {
  const PE_DATA_DIRECTORY& Directory = Headers.Directories[PE_DIRECTORY_EXPORT];
  PE_EXPORT_DIRECTORY Exports;
  ASSERT_TRUE(ReadRecord(Image, FileOffsetOf(Headers, Directory.VirtualAddress), &Exports));
  ASSERT_LE(Exports.NumberOfNames, Exports.NumberOfFunctions);
  std::map<std::string, UINT32> Named;
  for (UINT32 Index = 0; Index < Exports.NumberOfNames; ++Index) {
    UINT32 NameRva = 0;
    UINT16 Ordinal = 0;
    UINT32 Rva = 0;
    ASSERT_TRUE(ReadRecord(Image, FileOffsetOf(Headers, Exports.AddressOfNames + 4 * Index), &NameRva));
    ASSERT_TRUE(ReadRecord(Image, FileOffsetOf(Headers, Exports.AddressOfNameOrdinals + 2 * Index), &Ordinal));
    ASSERT_LT(Ordinal, Exports.NumberOfFunctions);
    ASSERT_TRUE(ReadRecord(Image, FileOffsetOf(Headers, Exports.AddressOfFunctions + 4 * Ordinal), &Rva));
    size_t NameAt = FileOffsetOf(Headers, NameRva);
    ASSERT_LT(NameAt, Image.size());
    const char* Name = (const char*)Image.data() + NameAt;
    Named[std::string(Name, strnlen(Name, Image.size() - NameAt))] = Rva;
  }
  struct Case {
    int line;
    const char* Name;
    bool Code;
  };
  const Case kCases[] = {
      {__LINE__, "DeviceNodeToText", true},           {__LINE__, "DevicePathToText", true},
      {__LINE__, "DevicePathToTextWithError", true},  {__LINE__, "TextToDeviceNode", true},
      {__LINE__, "TextToDeviceNodeWithError", true},  {__LINE__, "TextToDevicePath", true},
      {__LINE__, "TextToDevicePathWithError", true},  {__LINE__, "FormatUnicode", true},
      {__LINE__, "FormatWithFlags", true},            {__LINE__, "NodeToTextTable", false},
      {__LINE__, "TextToNodeTable", false},           {__LINE__, "NodeTypeNameTable", false},
      {__LINE__, "EndDevicePath", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    auto Found = Named.find(c.Name);
    ASSERT_NE(Found, Named.end()) << c.Name << " is not exported";
    const PE_SECTION_HEADER* Holder = NULL;
    for (const PE_SECTION_HEADER& Section : Headers.Sections) {
      if (Found->second >= Section.VirtualAddress && Found->second - Section.VirtualAddress < Section.VirtualSize)
        Holder = &Section;
    }
    ASSERT_NE(Holder, nullptr) << c.Name << " at RVA " << Found->second << " lies in no section";
    EXPECT_LT(Found->second, Headers.Optional.SizeOfImage);
    EXPECT_EQ((Holder->Characteristics & PE_SECTION_EXECUTE) != 0, c.Code) << c.Name << " in " << SectionName(*Holder);
  }
}

// The linker names in the map every routine and table it kept. A C++ name is matched
// decorated ("?FormatCore@@"), an exported root (C linkage) between blanks: either way
// DevicePathToText is not found in DevicePathToTextWithError.
TEST_F(ImageTest, MapListsTheLibrary) {
  std::vector<UINT8> MapBytes = ReadFile(std::string(BIN_DIR) + "/../image/CmosFlag.map");
  ASSERT_FALSE(MapBytes.empty()) << "no map file next to the image objects";
  std::string Map(MapBytes.begin(), MapBytes.end());

  // The map belongs to this image: both carry the link's timestamp.
  char Stamp[32];
  std::snprintf(Stamp, sizeof(Stamp), "Timestamp is %08x", Headers.File.TimeDateStamp);
  EXPECT_NE(Map.find(Stamp), std::string::npos) << "the map file is from another link";

  struct Case {
    int line;
    const char* Symbol;
  };
  const Case kCases[] = {
      // The entry points and the tables.
      {__LINE__, "DevicePathToText"},
      {__LINE__, "TextToDevicePath"},
      {__LINE__, "DeviceNodeToText"},
      {__LINE__, "TextToDeviceNode"},
      {__LINE__, "NodeToTextTable"},
      {__LINE__, "TextToNodeTable"},
      {__LINE__, "NodeTypeNameTable"},
      // The print engine and the text buffer.
      {__LINE__, "FormatCore"},
      {__LINE__, "FormatUnicode"},
      {__LINE__, "AppendText"},
      // A converter of every node family, reached only through the tables.
      {__LINE__, "AcpiExToText"},
      {__LINE__, "PathFromText"},
      {__LINE__, "VendorToText"},
      {__LINE__, "SasExFromText"},
      {__LINE__, "UsbWwidToText"},
      {__LINE__, "DnsFromText"},
      {__LINE__, "HardDriveToText"},
      // The driver itself.
      {__LINE__, "DriverEntry"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // A converter is a routine of its family's unnamed namespace: ?Name@?A0x...@@.
    std::string Decorated = std::string("?") + c.Symbol + "@";
    bool Listed = Map.find(Decorated) != std::string::npos || Map.find(std::string(" ") + c.Symbol + " ") != std::string::npos;
    EXPECT_TRUE(Listed) << c.Symbol << " is missing from the image";
  }
}

}  // namespace
