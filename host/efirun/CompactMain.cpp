// pe-compact IN OUT: the image build's last step (cmake/FirmwareImage.cmake). Writes IN
// to OUT with its headers moved to the front of the file (see PeCompact.h).
#include <cstdio>
#include <string>
#include <vector>

#include "host/efirun/PeCompact.h"
#include "host/efirun/PeLoad.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pe-compact IN OUT\n");
    return 2;
  }
  std::vector<UINT8> File;
  std::string Error;
  if (!ReadPeFile(argv[1], &File, &Error) || !CompactPeHeaders(&File, &Error)) {
    std::fprintf(stderr, "pe-compact: %s: %s\n", argv[1], Error.c_str());
    return 1;
  }
  std::FILE* Out = std::fopen(argv[2], "wb");
  bool Written = Out != NULL && std::fwrite(File.data(), 1, File.size(), Out) == File.size();
  if (Out != NULL && std::fclose(Out) != 0) Written = false;
  if (!Written) {
    std::fprintf(stderr, "pe-compact: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
