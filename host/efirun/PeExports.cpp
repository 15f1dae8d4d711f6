#include "host/efirun/PeExports.h"

#include <cstdio>
#include <cstring>

#include "host/efirun/ImageSections.h"

namespace {

bool Fail(std::string* Error, const char* Format, UINT64 A = 0, UINT64 B = 0) {
  char Text[200];
  std::snprintf(Text, sizeof Text, Format, (unsigned long long)A, (unsigned long long)B);
  *Error = Text;
  return false;
}

// The file bytes that the image holds at Rva, and how many follow within the same region
// (the headers, or one section's data taken from the file); NULL when Rva is in neither.
const UINT8* FileDataAt(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, UINT32 Rva, UINT64* Available) {
  if (Rva < Layout.SizeOfHeaders) {
    *Available = Layout.SizeOfHeaders - Rva;
    return File.data() + Rva;
  }
  for (const PE_SECTION& Section : Layout.Sections) {
    if (Rva < Section.Rva || Rva - Section.Rva >= Section.CopySize) continue;
    *Available = Section.CopySize - (Rva - Section.Rva);
    return File.data() + Section.FileOffset + (Rva - Section.Rva);
  }
  return NULL;
}

// Size bytes at Rva, wholly inside one region.
const UINT8* FileRangeAt(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, UINT32 Rva, UINT64 Size) {
  UINT64 Available = 0;
  const UINT8* Data = FileDataAt(File, Layout, Rva, &Available);
  return Data != NULL && Size <= Available ? Data : NULL;
}

UINT32 Word32(const UINT8* Table, UINT64 Index) {
  UINT32 Value;
  std::memcpy(&Value, Table + Index * sizeof Value, sizeof Value);
  return Value;
}

UINT16 Word16(const UINT8* Table, UINT64 Index) {
  UINT16 Value;
  std::memcpy(&Value, Table + Index * sizeof Value, sizeof Value);
  return Value;
}

bool ReadName(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, UINT32 Rva, std::string* Name) {
  UINT64 Available = 0;
  const UINT8* Data = FileDataAt(File, Layout, Rva, &Available);
  if (Data == NULL) return false;
  UINT64 Limit = Available < PE_MAX_EXPORT_NAME ? Available : PE_MAX_EXPORT_NAME;
  const VOID* End = std::memchr(Data, 0, Limit);
  if (End == NULL) return false;
  Name->assign((const char*)Data, (const char*)End);
  return true;
}

}  // namespace

bool ReadPeExports(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, std::vector<PE_EXPORT>* Exports,
                   std::string* Error) {
  Exports->clear();
  const PE_DATA_DIRECTORY& Directory = Layout.Exports;
  if (Directory.VirtualAddress == 0 && Directory.Size == 0) return true;
  const UINT8* Raw = FileRangeAt(File, Layout, Directory.VirtualAddress, sizeof(PE_EXPORT_DIRECTORY));
  if (Directory.Size < sizeof(PE_EXPORT_DIRECTORY) || Raw == NULL) {
    return Fail(Error, "export directory at RVA 0x%llX lies outside the image's file data", Directory.VirtualAddress);
  }
  PE_EXPORT_DIRECTORY Header;
  std::memcpy(&Header, Raw, sizeof Header);
  if (Header.NumberOfFunctions > PE_MAX_EXPORTS || Header.NumberOfNames > Header.NumberOfFunctions) {
    return Fail(Error, "export directory counts %llu addresses and %llu names", Header.NumberOfFunctions,
                Header.NumberOfNames);
  }
  const UINT8* Addresses = FileRangeAt(File, Layout, Header.AddressOfFunctions, 4ull * Header.NumberOfFunctions);
  const UINT8* Names = FileRangeAt(File, Layout, Header.AddressOfNames, 4ull * Header.NumberOfNames);
  const UINT8* Ordinals = FileRangeAt(File, Layout, Header.AddressOfNameOrdinals, 2ull * Header.NumberOfNames);
  if (Header.NumberOfNames != 0 && (Addresses == NULL || Names == NULL || Ordinals == NULL)) {
    return Fail(Error, "export tables lie outside the image's file data");
  }
  std::vector<PE_EXPORT> Result;
  for (UINT64 Index = 0; Index < Header.NumberOfNames; ++Index) {
    PE_EXPORT Export = {};
    if (!ReadName(File, Layout, Word32(Names, Index), &Export.Name)) {
      return Fail(Error, "export name %llu at RVA 0x%llX is outside the file data or unterminated", Index,
                  Word32(Names, Index));
    }
    UINT16 Ordinal = Word16(Ordinals, Index);
    if (Ordinal >= Header.NumberOfFunctions) {
      return Fail(Error, "export %llu has ordinal %llu past the address table", Index, Ordinal);
    }
    Export.Rva = Word32(Addresses, Ordinal);
    // An address inside the directory is another image's name to forward to.
    if (Export.Rva >= Directory.VirtualAddress && Export.Rva - Directory.VirtualAddress < Directory.Size) {
      return Fail(Error, "export %llu forwards to another image", Index);
    }
    const PE_SECTION* Section = SectionAt(Layout, Export.Rva);
    if (Section == NULL) return Fail(Error, "export %llu at RVA 0x%llX lies in no section", Index, Export.Rva);
    Export.SectionCharacteristics = Section->Characteristics;
    Result.push_back(std::move(Export));
  }
  *Exports = std::move(Result);
  return true;
}

const PE_EXPORT* FindPeExport(const std::vector<PE_EXPORT>& Exports, const char* Name) {
  for (const PE_EXPORT& Export : Exports) {
    if (Export.Name == Name) return &Export;
  }
  return NULL;
}
