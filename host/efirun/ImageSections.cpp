#include "host/efirun/ImageSections.h"

#include <sys/mman.h>

int SectionProtection(UINT32 Characteristics) {
  int Protection = PROT_NONE;
  if (Characteristics & PE_SECTION_READ) Protection |= PROT_READ;
  if (Characteristics & PE_SECTION_WRITE) Protection |= PROT_READ | PROT_WRITE;
  if (Characteristics & (PE_SECTION_EXECUTE | PE_SECTION_CODE)) Protection |= PROT_READ | PROT_EXEC;
  return Protection;
}

bool IsCodeSection(const PE_SECTION& Section) {
  return (Section.Characteristics & (PE_SECTION_EXECUTE | PE_SECTION_CODE)) != 0;
}

const PE_SECTION* SectionAt(const PE_LAYOUT& Layout, UINT64 Rva) {
  for (const PE_SECTION& Section : Layout.Sections) {
    if (Rva >= Section.Rva && Rva - Section.Rva < Section.LoadedSize) return &Section;
  }
  return NULL;
}

UINTN CodeBytesAt(const PE_LAYOUT& Layout, UINT64 Rva) {
  const PE_SECTION* Section = SectionAt(Layout, Rva);
  if (Section == NULL || !IsCodeSection(*Section)) return 0;
  return (UINTN)(Section->Rva + Section->LoadedSize - Rva);
}
