// Loading a PE32+ EFI image into this process: validation of the file, then mapping away
// from its preferred base with relocations applied and per-section page protections. An
// image without relocation data is mapped at its preferred base or refused.
#pragma once
#include <string>
#include <vector>

#include "host/efirun/PeFormat.h"

struct PE_SECTION {
  char Name[9];
  UINT32 Rva;
  UINT32 LoadedSize;  // bytes the section spans in memory
  UINT32 FileOffset;
  UINT32 CopySize;    // bytes taken from the file; the rest of LoadedSize is zero
  UINT32 Characteristics;
};

// What the validator proved about the file; every range in it lies inside the image or
// the file.
struct PE_LAYOUT {
  UINT16 Subsystem;
  UINT64 PreferredBase;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 SectionAlignment;
  UINT32 EntryRva;
  PE_DATA_DIRECTORY Relocations;
  PE_DATA_DIRECTORY Exports;  // zero when the image exports nothing
  bool RelocationsStripped;  // the file header says the image must stay at its base
  std::vector<PE_SECTION> Sections;
};

inline bool CarriesRelocations(const PE_LAYOUT& Layout) {
  return !Layout.RelocationsStripped && Layout.Relocations.Size != 0;
}

struct LOADED_IMAGE {
  UINT8* Base;
  PE_LAYOUT Layout;
  UINTN RelocationsApplied;
  UINT8* Mapping;  // the whole reservation, which may start below Base for alignment
  UINTN MappingSize;
};

// FALSE with a one-line reason for a file that is not a loadable x86-64 EFI image.
bool ValidatePeImage(const std::vector<UINT8>& File, PE_LAYOUT* Layout, std::string* Error);
// Maps a validated file; FALSE with a reason (bad relocation data, no room at the preferred
// base of an image without relocations, no memory), nothing mapped.
bool MapPeImage(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, LOADED_IMAGE* Image,
                std::string* Error);
VOID UnmapPeImage(LOADED_IMAGE* Image);

// "EFI boot service driver" for 11; NULL for a subsystem that is not an EFI one.
const char* EfiSubsystemName(UINT16 Subsystem);
