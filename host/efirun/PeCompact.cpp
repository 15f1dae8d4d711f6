#include "host/efirun/PeCompact.h"

#include <cstring>

#include "host/efirun/PeFormat.h"
#include "host/efirun/PeImage.h"

namespace {

bool ReadAt(const std::vector<UINT8>& File, UINT64 Offset, VOID* Record, UINTN Size) {
  if (Offset > File.size() || Size > File.size() - Offset) return false;
  std::memcpy(Record, File.data() + Offset, Size);
  return true;
}

bool Refuse(std::string* Error, const char* Reason) {
  *Error = Reason;
  return false;
}

}  // namespace

bool CompactPeHeaders(std::vector<UINT8>* File, std::string* Error) {
  PE_LAYOUT Layout;
  if (!ValidatePeImage(*File, &Layout, Error)) return false;
  // Validation read these; they are read again here for the fields it does not keep.
  PE_DOS_HEADER Dos;
  PE_FILE_HEADER Header;
  PE64_OPTIONAL_HEADER Optional;
  if (!ReadAt(*File, 0, &Dos, sizeof Dos) || !ReadAt(*File, Dos.NewHeaderOffset, &Header, sizeof Header))
    return Refuse(Error, "truncated headers");
  UINT64 OptionalAt = (UINT64)Dos.NewHeaderOffset + sizeof Header;
  if (!ReadAt(*File, OptionalAt, &Optional, sizeof Optional)) return Refuse(Error, "truncated optional header");
  UINT64 TableAt = OptionalAt + Header.SizeOfOptionalHeader;
  UINT64 HeadersEnd = TableAt + (UINT64)Header.NumberOfSections * sizeof(PE_SECTION_HEADER);
  UINT64 OldSize = Optional.SizeOfHeaders;
  if (Dos.NewHeaderOffset < sizeof Dos || HeadersEnd > OldSize || OldSize > File->size())
    return Refuse(Error, "the headers do not lie inside SizeOfHeaders");
  if (OldSize % Optional.FileAlignment != 0) return Refuse(Error, "SizeOfHeaders is not file-aligned");
  if (Header.PointerToSymbolTable != 0) return Refuse(Error, "the image carries a symbol table");
  // The only directories addressed by file offset: certificates, and the raw data of
  // debug entries.
  for (UINT32 Index : {PE_DIRECTORY_SECURITY, PE_DIRECTORY_DEBUG}) {
    UINT64 DirectoryAt = OptionalAt + sizeof Optional + (UINT64)Index * sizeof(PE_DATA_DIRECTORY);
    PE_DATA_DIRECTORY Directory;
    if (Index >= Optional.NumberOfRvaAndSizes || !ReadAt(*File, DirectoryAt, &Directory, sizeof Directory)) continue;
    if (Directory.Size != 0) return Refuse(Error, "the image carries certificates or a debug directory");
  }
  for (UINT32 Index = 0; Index < Header.NumberOfSections; ++Index) {
    PE_SECTION_HEADER Section;
    if (!ReadAt(*File, TableAt + Index * sizeof Section, &Section, sizeof Section))
      return Refuse(Error, "truncated section table");
    if (Section.SizeOfRawData != 0 && Section.PointerToRawData < OldSize)
      return Refuse(Error, "a section's raw data starts inside the headers");
  }

  UINT64 Needed = sizeof Dos + (HeadersEnd - Dos.NewHeaderOffset);
  UINT64 NewSize = (Needed + Optional.FileAlignment - 1) / Optional.FileAlignment * Optional.FileAlignment;
  if (NewSize >= OldSize) return true;
  UINT32 Shift = (UINT32)(OldSize - NewSize);

  std::vector<UINT8> Result(File->begin(), File->begin() + sizeof Dos);
  Result.insert(Result.end(), File->begin() + Dos.NewHeaderOffset, File->begin() + HeadersEnd);
  Result.resize(NewSize, 0);
  Result.insert(Result.end(), File->begin() + OldSize, File->end());
  Dos.NewHeaderOffset = sizeof Dos;
  std::memcpy(Result.data(), &Dos, sizeof Dos);
  Optional.SizeOfHeaders = (UINT32)NewSize;
  std::memcpy(Result.data() + sizeof Dos + sizeof Header, &Optional, sizeof Optional);
  UINT64 NewTableAt = sizeof Dos + sizeof Header + Header.SizeOfOptionalHeader;
  for (UINT32 Index = 0; Index < Header.NumberOfSections; ++Index) {
    PE_SECTION_HEADER Section;
    UINT8* At = Result.data() + NewTableAt + Index * sizeof Section;
    std::memcpy(&Section, At, sizeof Section);
    if (Section.SizeOfRawData == 0) continue;
    Section.PointerToRawData -= Shift;
    std::memcpy(At, &Section, sizeof Section);
  }
  *File = std::move(Result);
  return true;
}
