// The names an image exports and the RVAs they stand for, read from its export directory.
#pragma once
#include <string>
#include <vector>

#include "host/efirun/PeImage.h"

struct PE_EXPORT {
  std::string Name;
  UINT32 Rva;
  UINT32 SectionCharacteristics;  // of the section the RVA lies in
};

// The named exports of a validated file; none when it has no export directory. FALSE with
// a one-line reason when the directory, its tables or a name lie outside the file data of
// the headers or of one section, a name runs on past PE_MAX_EXPORT_NAME, an ordinal lies
// past the address table, or an address lies in no section or forwards to another image.
#define PE_MAX_EXPORT_NAME 256
#define PE_MAX_EXPORTS 65536
bool ReadPeExports(const std::vector<UINT8>& File, const PE_LAYOUT& Layout, std::vector<PE_EXPORT>* Exports,
                   std::string* Error);

// The export named Name, or NULL.
const PE_EXPORT* FindPeExport(const std::vector<PE_EXPORT>& Exports, const char* Name);
