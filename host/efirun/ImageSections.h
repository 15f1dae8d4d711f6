// The sections of a loaded image as its pages see them: which section holds an address and
// what the mapping lets the image do there.
#pragma once
#include "host/efirun/PeImage.h"

// The mmap protection of a section: writable sections are readable too, and code stays
// readable, since the port emulation reads the faulting instruction.
int SectionProtection(UINT32 Characteristics);

bool IsCodeSection(const PE_SECTION& Section);

// The section whose loaded bytes hold Rva; NULL for the headers, a gap or past the end.
const PE_SECTION* SectionAt(const PE_LAYOUT& Layout, UINT64 Rva);

// Bytes of code from Rva to the end of its section, 0 when Rva is not in code.
UINTN CodeBytesAt(const PE_LAYOUT& Layout, UINT64 Rva);
