/*
 * Checks a PE file held in memory and, when it passes, describes in a PE_LAYOUT how it is to be
 * laid out in memory. ValidatePeImage works from the DOS header through the file and optional
 * headers, then hands the section table and the data directories to two helpers that fill the same
 * layout. Later checks rely on limits set by earlier ones, so their order matters. The first
 * failure ends the work with a message in Error.
 */
#include <cstdio>
#include <cstring>

#include "host/efirun/ImageSections.h"
#include "host/efirun/PeImage.h"

namespace {

// An image larger than this is refused rather than mapped.
constexpr UINT64 kMaxImageSize = 256ull << 20;

// Subtracting from the file size, after Offset is known not to exceed it, keeps the test free of
// overflow: Offset + Size could wrap for a huge Offset. Record is written only when the whole
// range lies in the file.
bool ReadAt(const std::vector<UINT8>& File, UINT64 Offset, VOID* Record, UINTN Size) {
  if (Offset > File.size() || Size > File.size() - Offset) return false;
  std::memcpy(Record, File.data() + Offset, Size);
  return true;
}

// Returns false in every case, so a caller can report and leave in one statement. Both numbers are
// widened to match %llu, and a format that uses fewer of them ignores the rest. Text beyond 199
// characters is cut.
bool Fail(std::string* Error, const char* Format, UINT64 A = 0, UINT64 B = 0) {
  char Text[200];
  std::snprintf(Text, sizeof Text, Format, (unsigned long long)A, (unsigned long long)B);
  *Error = Text;
  return false;
}

// Clearing the lowest set bit leaves zero only for a single-bit value: 0x1000 & 0xFFF is 0, but
// 0x1800 & 0x17FF is 0x1000. Zero would pass that test, so it is ruled out first.
bool IsPowerOfTwo(UINT32 Value) { return Value != 0 && (Value & (Value - 1)) == 0; }

bool IsElf(const std::vector<UINT8>& File) {
  return File.size() >= 4 && File[0] == 0x7F && File[1] == 'E' && File[2] == 'L' && File[3] == 'F';
}

// Sections must come in ascending address order without overlap. The modulo needs the nonzero
// SectionAlignment that ValidatePeImage has already checked.
bool ValidateSections(const std::vector<UINT8>& File, const PE_FILE_HEADER& Header, UINT64 TableOffset,
                      PE_LAYOUT* Layout, std::string* Error) {
  // Starting at the end of the headers makes the first section subject to the same overlap test as
  // the later ones.
  UINT64 PreviousEnd = Layout->SizeOfHeaders;
  for (UINT32 Index = 0; Index < Header.NumberOfSections; ++Index) {
    PE_SECTION_HEADER Raw;
    if (!ReadAt(File, TableOffset + Index * sizeof Raw, &Raw, sizeof Raw)) {
      return Fail(Error, "truncated: section table cut short at section %llu", Index);
    }
    PE_SECTION Section = {};
    std::memcpy(Section.Name, Raw.Name, 8);
    // A section without a virtual size spans its raw data, as linkers of old wrote it.
    UINT64 Loaded = Raw.VirtualSize != 0 ? Raw.VirtualSize : Raw.SizeOfRawData;
    if (Raw.VirtualAddress % Layout->SectionAlignment != 0 || Raw.VirtualAddress < PreviousEnd) {
      return Fail(Error, "section %llu at RVA 0x%llX overlaps the headers or the previous section", Index,
                  Raw.VirtualAddress);
    }
    // The sum is taken in 64 bits, since 0xFFFFF000 + 0x2000 would wrap to 0x1000 in 32 and pass.
    if ((UINT64)Raw.VirtualAddress + Loaded > Layout->SizeOfImage) {
      return Fail(Error, "section %llu at RVA 0x%llX extends beyond the image size", Index, Raw.VirtualAddress);
    }
    // A section without raw data may carry any file offset, because its CopySize comes out as 0.
    if (Raw.SizeOfRawData != 0 && (UINT64)Raw.PointerToRawData + Raw.SizeOfRawData > File.size()) {
      return Fail(Error, "truncated: section %llu data at file offset 0x%llX extends beyond the end of the file",
                  Index, Raw.PointerToRawData);
    }
    Section.Rva = Raw.VirtualAddress;
    Section.LoadedSize = (UINT32)Loaded;
    Section.FileOffset = Raw.PointerToRawData;
    // The smaller size wins: 0x400 raw bytes in a section of 0x3000 copy 0x400, while 0x2000 raw
    // bytes in one of 0x1800 copy only 0x1800, so file padding never runs past the section.
    Section.CopySize = Raw.SizeOfRawData < Loaded ? Raw.SizeOfRawData : (UINT32)Loaded;
    Section.Characteristics = Raw.Characteristics;
    Layout->Sections.push_back(Section);
    // The end is kept unrounded. With an alignment of 0x1000, a section at 0x1000 of 0x1800 bytes
    // ends at 0x2800, so the next can start no lower than 0x3000.
    PreviousEnd = (UINT64)Raw.VirtualAddress + Loaded;
  }
  return true;
}

bool ValidateDirectories(const std::vector<UINT8>& File, UINT64 Offset, UINT32 Count, PE_LAYOUT* Layout,
                         std::string* Error) {
  for (UINT32 Index = 0; Index < Count; ++Index) {
    PE_DATA_DIRECTORY Directory;
    if (!ReadAt(File, Offset + Index * sizeof Directory, &Directory, sizeof Directory)) {
      return Fail(Error, "truncated: data directory %llu beyond the end of the file", Index);
    }
    // An empty entry counts as absent, so an import slot of zeros is accepted and the layout's
    // Relocations and Exports stay zero.
    if (Directory.VirtualAddress == 0 && Directory.Size == 0) continue;
    if (Index == PE_DIRECTORY_IMPORT || Index == PE_DIRECTORY_DELAY_IMPORT) {
      return Fail(Error, "the image has an import table (directory %llu); EFI images import nothing", Index);
    }
    // The certificate table alone is addressed by file offset, not by RVA.
    UINT64 Limit = Index == PE_DIRECTORY_SECURITY ? File.size() : Layout->SizeOfImage;
    if ((UINT64)Directory.VirtualAddress + Directory.Size > Limit) {
      return Fail(Error, "data directory %llu at 0x%llX lies outside the image", Index, Directory.VirtualAddress);
    }
    if (Index == PE_DIRECTORY_BASE_RELOCATION) Layout->Relocations = Directory;
    if (Index == PE_DIRECTORY_EXPORT) Layout->Exports = Directory;
  }
  return true;
}

}  // namespace

// NULL for any other subsystem, which ValidatePeImage uses as its test for an EFI image.
const char* EfiSubsystemName(UINT16 Subsystem) {
  switch (Subsystem) {
    case PE_SUBSYSTEM_EFI_APPLICATION: return "EFI application";
    case PE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER: return "EFI boot service driver";
    case PE_SUBSYSTEM_EFI_RUNTIME_DRIVER: return "EFI runtime driver";
    default: return NULL;
  }
}

// Error is written only on failure and Layout only on success.
bool ValidatePeImage(const std::vector<UINT8>& File, PE_LAYOUT* Layout, std::string* Error) {
  if (IsElf(File)) return Fail(Error, "an ELF file, not a PE image");
  PE_DOS_HEADER Dos;
  if (!ReadAt(File, 0, &Dos, sizeof Dos)) return Fail(Error, "truncated: %llu bytes, too short for a DOS header", File.size());
  if (Dos.Magic != PE_DOS_MAGIC) return Fail(Error, "not a PE image: no MZ signature");
  PE_FILE_HEADER Header;
  if (!ReadAt(File, Dos.NewHeaderOffset, &Header, sizeof Header)) {
    return Fail(Error, "truncated: PE header at 0x%llX beyond the end of the file", Dos.NewHeaderOffset);
  }
  if (Header.Signature != PE_SIGNATURE) return Fail(Error, "bad PE signature at 0x%llX", Dos.NewHeaderOffset);
  if (Header.Machine != PE_MACHINE_X64) return Fail(Error, "machine 0x%llX is not x86-64", Header.Machine);
  UINT64 OptionalOffset = (UINT64)Dos.NewHeaderOffset + sizeof Header;
  // The magic is read by itself first, because it decides which optional header layout applies; a
  // 32-bit image thus gets its own message before any 64-bit field is read.
  UINT16 Magic = 0;
  if (Header.SizeOfOptionalHeader < sizeof Magic || !ReadAt(File, OptionalOffset, &Magic, sizeof Magic)) {
    return Fail(Error, "truncated: no optional header");
  }
  if (Magic == PE_OPTIONAL_MAGIC_PE32) return Fail(Error, "a 32-bit PE32 image; only PE32+ images run");
  if (Magic != PE_OPTIONAL_MAGIC_PE32_PLUS) return Fail(Error, "unknown optional header magic 0x%llX", Magic);
  PE64_OPTIONAL_HEADER Optional;
  if (Header.SizeOfOptionalHeader < sizeof Optional) {
    return Fail(Error, "optional header of %llu bytes is too short", Header.SizeOfOptionalHeader);
  }
  if (!ReadAt(File, OptionalOffset, &Optional, sizeof Optional)) return Fail(Error, "truncated: optional header cut short");
  if (EfiSubsystemName(Optional.Subsystem) == NULL) {
    return Fail(Error, "subsystem %llu is not an EFI subsystem (10, 11 or 12)", Optional.Subsystem);
  }
  if ((Header.Characteristics & PE_FILE_EXECUTABLE_IMAGE) == 0) return Fail(Error, "not marked as an executable image");
  // The directories follow the fixed part inside the optional header. With the standard 112 bytes
  // and 8 per entry, 16 directories need a SizeOfOptionalHeader of at least 240.
  if (Optional.NumberOfRvaAndSizes > PE_DIRECTORY_COUNT ||
      sizeof Optional + Optional.NumberOfRvaAndSizes * sizeof(PE_DATA_DIRECTORY) > Header.SizeOfOptionalHeader) {
    return Fail(Error, "%llu data directories do not fit the optional header", Optional.NumberOfRvaAndSizes);
  }
  if (!IsPowerOfTwo(Optional.SectionAlignment) || !IsPowerOfTwo(Optional.FileAlignment) ||
      Optional.SectionAlignment < Optional.FileAlignment) {
    return Fail(Error, "bad alignment: sections 0x%llX, file 0x%llX", Optional.SectionAlignment, Optional.FileAlignment);
  }
  if (Optional.SizeOfImage == 0 || Optional.SizeOfImage > kMaxImageSize) {
    return Fail(Error, "image size 0x%llX out of range", Optional.SizeOfImage);
  }
  // The section table follows the optional header at its declared size, which may exceed what the
  // fixed part and the directories take up.
  UINT64 TableOffset = OptionalOffset + Header.SizeOfOptionalHeader;
  UINT64 TableEnd = TableOffset + (UINT64)Header.NumberOfSections * sizeof(PE_SECTION_HEADER);
  if (Header.NumberOfSections == 0 || Header.NumberOfSections > PE_MAX_SECTIONS) {
    return Fail(Error, "%llu sections; an image has 1 to 96", Header.NumberOfSections);
  }
  // With the next check this places the whole section table inside the file, and it keeps
  // sections, which start after the headers, clear of the table.
  if (Optional.SizeOfHeaders < TableEnd || Optional.SizeOfHeaders > Optional.SizeOfImage) {
    return Fail(Error, "header size 0x%llX does not cover the section table or exceeds the image",
                Optional.SizeOfHeaders);
  }
  if (Optional.SizeOfHeaders > File.size()) {
    return Fail(Error, "truncated: headers of 0x%llX bytes in a file of 0x%llX", Optional.SizeOfHeaders, File.size());
  }
  // Built in a local so that a failure in either helper or at the entry point leaves the caller's
  // layout untouched.
  PE_LAYOUT Result = {};
  Result.Subsystem = Optional.Subsystem;
  Result.PreferredBase = Optional.ImageBase;
  Result.SizeOfImage = Optional.SizeOfImage;
  Result.SizeOfHeaders = Optional.SizeOfHeaders;
  Result.SectionAlignment = Optional.SectionAlignment;
  Result.EntryRva = Optional.AddressOfEntryPoint;
  Result.RelocationsStripped = (Header.Characteristics & PE_FILE_RELOCS_STRIPPED) != 0;
  if (!ValidateSections(File, Header, TableOffset, &Result, Error)) return false;
  if (!ValidateDirectories(File, OptionalOffset + sizeof Optional, Optional.NumberOfRvaAndSizes, &Result, Error)) {
    return false;
  }
  // Comes after ValidateSections, which fills in the sections of Result. An image with an entry
  // RVA of 0 gets no exemption from this check.
  if (CodeBytesAt(Result, Result.EntryRva) == 0) {
    return Fail(Error, "entry point RVA 0x%llX is not inside an executable section", Result.EntryRva);
  }
  *Layout = std::move(Result);
  return true;
}
