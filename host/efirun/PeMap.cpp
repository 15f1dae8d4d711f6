#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/efirun/PeImage.h"

namespace {

UINTN PageSize() { return (UINTN)sysconf(_SC_PAGESIZE); }

UINTN RoundUp(UINTN Value, UINTN Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }

// Reserves SizeOfImage bytes aligned to the section alignment, never at the preferred base,
// so that the relocations are always exercised.
bool Reserve(const PE_LAYOUT& Layout, LOADED_IMAGE* Image) {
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

int SectionProtection(UINT32 Characteristics) {
  int Protection = PROT_NONE;
  if (Characteristics & PE_SECTION_READ) Protection |= PROT_READ;
  if (Characteristics & PE_SECTION_WRITE) Protection |= PROT_READ | PROT_WRITE;
  // Code stays readable: the port emulation reads the faulting instruction.
  if (Characteristics & (PE_SECTION_EXECUTE | PE_SECTION_CODE)) Protection |= PROT_READ | PROT_EXEC;
  return Protection;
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
  if (Image->Base != Image->Mapping) mprotect(Image->Mapping, Image->Base - Image->Mapping, PROT_NONE);
  UINTN Tail = (Image->Mapping + Image->MappingSize) - (Image->Base + Pages.size() * Page);
  if (Tail != 0) mprotect(Image->Base + Pages.size() * Page, Tail, PROT_NONE);
  for (UINTN Start = 0; Start < Pages.size();) {
    UINTN End = Start;
    while (End < Pages.size() && Pages[End] == Pages[Start]) ++End;
    if (mprotect(Image->Base + Start * Page, (End - Start) * Page, Pages[Start]) != 0) {
      *Error = "cannot set the page protections of the image";
      return false;
    }
    Start = End;
  }
  return true;
}

}  // namespace

bool MapPeImage(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, LOADED_IMAGE* Image,
                std::string* Error) {
  LOADED_IMAGE Result = {};
  Result.Layout = Layout;
  if (!Reserve(Layout, &Result)) {
    *Error = "cannot reserve memory for the image";
    return false;
  }
  std::memcpy(Result.Base, File.data(), Layout.SizeOfHeaders);
  for (const PE_SECTION& Section : Layout.Sections) {
    if (Section.CopySize == 0) continue;
    std::memcpy(Result.Base + Section.Rva, File.data() + Section.FileOffset, Section.CopySize);
  }
  if (!Relocate(&Result, Error) || !Protect(&Result, Error)) {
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
