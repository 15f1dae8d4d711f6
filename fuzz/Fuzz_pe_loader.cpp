// The loader on any file: validation, the export directory and mapping with relocations
// and protections never read outside the file or write outside the mapping, and what
// validation accepts stays inside the image (sections, exports, entry point).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/efirun/PeLoad.h"

namespace {

void Check(bool Holds, const char* What) {
  if (Holds) return;
  std::fprintf(stderr, "fuzz: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<UINT8> File(Data, Data + Size);
  File.shrink_to_fit();
  PE_LAYOUT Layout;
  std::string Error;
  if (!ValidatePeImage(File, &Layout, &Error)) {
    Check(!Error.empty(), "a refusal without a reason");
    return 0;
  }
  Check(Layout.EntryRva < Layout.SizeOfImage, "entry point outside the image");
  for (const PE_SECTION& Section : Layout.Sections) {
    Check((UINT64)Section.Rva + Section.LoadedSize <= Layout.SizeOfImage, "section outside the image");
    Check(Section.CopySize == 0 || (UINT64)Section.FileOffset + Section.CopySize <= Size, "section data past the file");
  }
  std::vector<PE_EXPORT> Exports;
  if (ReadPeExports(File, Layout, &Exports, &Error)) {
    for (const PE_EXPORT& Export : Exports) {
      Check(Export.Rva < Layout.SizeOfImage, "export outside the image");
      Check(Export.Name.size() < PE_MAX_EXPORT_NAME, "export name over the limit");
      Check(FindPeExport(Exports, Export.Name.c_str()) != NULL, "an export is not found by its name");
    }
  }
  LOADED_IMAGE Image;
  if (MapPeImage(File, Layout, &Image, &Error)) {
    // A relocatable image is always moved; one without relocation data never is.
    bool AtBase = (UINT64)(UINTN)Image.Base == Layout.PreferredBase;
    Check(Image.Base != NULL && AtBase != CarriesRelocations(Layout), "mapped where its relocation data does not allow");
    UnmapPeImage(&Image);
  }
  return 0;
}
