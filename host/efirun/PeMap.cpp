#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/efirun/ImageSections.h"
#include "host/efirun/PeImage.h"

namespace {

UINTN PageSize() { return (UINTN)sysconf(_SC_PAGESIZE); }

UINTN RoundUp(UINTN Value, UINTN Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }

// Reserves SizeOfImage bytes aligned to the section alignment, never at the preferred base,
// so that the relocations are always exercised.
bool ReserveAway(const PE_LAYOUT& Layout, LOADED_IMAGE* Image) {
  UINTN Page = PageSize();
  UINTN Alignment = Layout.SectionAlignment > Page ? Layout.SectionAlignment : Page;
  UINTN Size = RoundUp(Layout.SizeOfImage, Page) + (Alignment - Page);
  VOID* Rejected = NULL;
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    VOID* Mapping = mmap(NULL, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapping == MAP_FAILED) break;
    UINT8* Base = (UINT8*)RoundUp((UINTN)Mapping, Alignment);
    if ((UINT64)(UINTN)Base == Layout.PreferredBase) {
      Rejected = Mapping;  // kept until the second attempt has somewhere else
      continue;
    }
    if (Rejected != NULL) munmap(Rejected, Size);
    Image->Mapping = (UINT8*)Mapping;
    Image->MappingSize = Size;
    Image->Base = Base;
    return true;
  }
  if (Rejected != NULL) munmap(Rejected, Size);
  return false;
}

// An image without relocation data runs at its preferred base or not at all; memory that
// is already in use there is never replaced.
bool ReserveAtPreferredBase(const PE_LAYOUT& Layout, LOADED_IMAGE* Image) {
  UINTN Page = PageSize();
  UINT64 Wanted = Layout.PreferredBase;
  if (Wanted == 0 || Wanted % Page != 0 || Wanted % Layout.SectionAlignment != 0) return false;
  UINTN Size = RoundUp(Layout.SizeOfImage, Page);
  VOID* Mapping = mmap((VOID*)(UINTN)Wanted, Size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (Mapping == MAP_FAILED) return false;
  // A kernel that does not know the flag takes the address as a hint only.
  if ((UINT64)(UINTN)Mapping != Wanted) {
    munmap(Mapping, Size);
    return false;
  }
  Image->Mapping = (UINT8*)Mapping;
  Image->MappingSize = Size;
  Image->Base = (UINT8*)Mapping;
  return true;
}

bool Reserve(const PE_LAYOUT& Layout, LOADED_IMAGE* Image, std::string* Error) {
  char Text[160];
  if (!CarriesRelocations(Layout)) {
    if (ReserveAtPreferredBase(Layout, Image)) return true;
    std::snprintf(Text, sizeof Text,
                  "the image carries no relocation data and cannot be placed at its preferred base 0x%llX",
                  (unsigned long long)Layout.PreferredBase);
    *Error = Text;
    return false;
  }
  if (ReserveAway(Layout, Image)) return true;
  *Error = "cannot reserve memory for the image";
  return false;
}

bool Relocate(LOADED_IMAGE* Image, std::string* Error) {
  const PE_LAYOUT& Layout = Image->Layout;
  UINT64 Delta = (UINT64)(UINTN)Image->Base - Layout.PreferredBase;
  const UINT8* Directory = Image->Base + Layout.Relocations.VirtualAddress;
  UINT32 Offset = 0;
  char Text[160];
  while (Offset < Layout.Relocations.Size) {
    PE_RELOCATION_BLOCK Block;
    if (Layout.Relocations.Size - Offset < sizeof Block) {
      std::snprintf(Text, sizeof Text, "relocation block at directory offset 0x%X cut short", Offset);
      *Error = Text;
      return false;
    }
    std::memcpy(&Block, Directory + Offset, sizeof Block);
    if (Block.BlockSize < sizeof Block || Block.BlockSize > Layout.Relocations.Size - Offset ||
        Block.BlockSize % 2 != 0) {
      std::snprintf(Text, sizeof Text, "relocation block at directory offset 0x%X has a bad size 0x%X", Offset,
                    Block.BlockSize);
      *Error = Text;
      return false;
    }
    for (UINT32 Entry = sizeof Block; Entry < Block.BlockSize; Entry += 2) {
      UINT16 Value;
      std::memcpy(&Value, Directory + Offset + Entry, sizeof Value);
      UINT32 Type = Value >> 12;
      UINT64 Target = (UINT64)Block.PageRva + (Value & 0xFFF);
      if (Type == PE_RELOCATION_ABSOLUTE) continue;
      if (Type != PE_RELOCATION_DIR64) {
        std::snprintf(Text, sizeof Text, "relocation type %u at RVA 0x%llX is not supported", Type,
                      (unsigned long long)Target);
        *Error = Text;
        return false;
      }
      if (Target + sizeof(UINT64) > Layout.SizeOfImage) {
        std::snprintf(Text, sizeof Text, "relocation at RVA 0x%llX lies outside the image of 0x%X bytes",
                      (unsigned long long)Target, Layout.SizeOfImage);
        *Error = Text;
        return false;
      }
      UINT64 Address;
      std::memcpy(&Address, Image->Base + Target, sizeof Address);
      Address += Delta;
      std::memcpy(Image->Base + Target, &Address, sizeof Address);
      ++Image->RelocationsApplied;
    }
    Offset += Block.BlockSize;
  }
  return true;
}

// Pages shared by sections of a small section alignment get the union of their rights;
// gaps between sections stay inaccessible.
bool Protect(LOADED_IMAGE* Image, std::string* Error) {
  UINTN Page = PageSize();
  const PE_LAYOUT& Layout = Image->Layout;
  std::vector<int> Pages(RoundUp(Layout.SizeOfImage, Page) / Page, PROT_NONE);
  for (UINTN Index = 0; Index < RoundUp(Layout.SizeOfHeaders, Page) / Page; ++Index) Pages[Index] |= PROT_READ;
  for (const PE_SECTION& Section : Layout.Sections) {
    if (Section.LoadedSize == 0) continue;
    UINTN First = Section.Rva / Page;
    UINTN Last = ((UINTN)Section.Rva + Section.LoadedSize - 1) / Page;
    for (UINTN Index = First; Index <= Last; ++Index) Pages[Index] |= SectionProtection(Section.Characteristics);
  }
  bool Protected = true;
  if (Image->Base != Image->Mapping) {
    Protected = mprotect(Image->Mapping, Image->Base - Image->Mapping, PROT_NONE) == 0;
  }
  UINTN Tail = (Image->Mapping + Image->MappingSize) - (Image->Base + Pages.size() * Page);
  if (Protected && Tail != 0) Protected = mprotect(Image->Base + Pages.size() * Page, Tail, PROT_NONE) == 0;
  for (UINTN Start = 0; Protected && Start < Pages.size();) {
    UINTN End = Start;
    while (End < Pages.size() && Pages[End] == Pages[Start]) ++End;
    Protected = mprotect(Image->Base + Start * Page, (End - Start) * Page, Pages[Start]) == 0;
    Start = End;
  }
  if (!Protected) *Error = std::string("cannot set the page protections of the image: ") + std::strerror(errno);
  return Protected;
}

}  // namespace

bool MapPeImage(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, LOADED_IMAGE* Image,
                std::string* Error) {
  LOADED_IMAGE Result = {};
  Result.Layout = Layout;
  if (!Reserve(Layout, &Result, Error)) return false;
  std::memcpy(Result.Base, File.data(), Layout.SizeOfHeaders);
  for (const PE_SECTION& Section : Layout.Sections) {
    if (Section.CopySize == 0) continue;
    std::memcpy(Result.Base + Section.Rva, File.data() + Section.FileOffset, Section.CopySize);
  }
  if ((CarriesRelocations(Layout) && !Relocate(&Result, Error)) || !Protect(&Result, Error)) {
    UnmapPeImage(&Result);
    return false;
  }
  *Image = std::move(Result);
  return true;
}

VOID UnmapPeImage(LOADED_IMAGE* Image) {
  if (Image->Mapping != NULL) munmap(Image->Mapping, Image->MappingSize);
  Image->Mapping = NULL;
  Image->Base = NULL;
}
