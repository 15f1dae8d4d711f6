// efirun: loads a PE32+ EFI image into this process and runs it against simulated boot
// services and a simulated CMOS.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/efirun/CmosStore.h"
#include "host/efirun/CommandLine.h"
#include "host/efirun/ImageRun.h"
#include "host/efirun/PeImage.h"

#if defined(__SANITIZE_ADDRESS__)
#define EFIRUN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EFIRUN_ASAN 1
#endif
#endif

#if defined(EFIRUN_ASAN)
// The image's port instructions arrive as SIGSEGV; AddressSanitizer must let efirun's own
// handler, installed after start-up, take them.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }
#endif

namespace {

bool ReadWholeFile(const std::string& Path, std::vector<UINT8>* Bytes, std::string* Error) {
  FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == NULL) {
    *Error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  std::vector<UINT8> Result;
  UINT8 Chunk[65536];
  for (;;) {
    UINTN Read = std::fread(Chunk, 1, sizeof Chunk, File);
    Result.insert(Result.end(), Chunk, Chunk + Read);
    if (Read < sizeof Chunk) break;
  }
  bool Failed = std::ferror(File) != 0;
  std::fclose(File);
  if (Failed) {
    *Error = "cannot read the file";
    return false;
  }
  *Bytes = std::move(Result);
  return true;
}

const char* BaseName(const std::string& Path) {
  const char* Slash = std::strrchr(Path.c_str(), '/');
  return Slash != NULL ? Slash + 1 : Path.c_str();
}

}  // namespace

int main(int Count, char** Arguments) {
  COMMAND_LINE Line;
  std::string Error;
  if (!ParseCommandLine(Count, Arguments, &Line, &Error)) {
    std::fprintf(stderr, "efirun: %s\n%s", Error.c_str(), kUsage);
    return EXIT_USAGE_OR_IMAGE;
  }
  if (Line.Help) {
    std::fputs(kUsage, stdout);
    return EXIT_RUN_OK;
  }
  std::vector<UINT8> File;
  PE_LAYOUT Layout;
  if (!ReadWholeFile(Line.ImagePath, &File, &Error) || !ValidatePeImage(File, &Layout, &Error)) {
    std::fprintf(stderr, "efirun: %s: %s\n", Line.ImagePath.c_str(), Error.c_str());
    return EXIT_USAGE_OR_IMAGE;
  }
  CMOS_STORE Cmos = {};
  if (!Line.CmosPath.empty() && !LoadCmos(Line.CmosPath, &Cmos, &Error)) {
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    return EXIT_USAGE_OR_IMAGE;
  }
  LOADED_IMAGE Image;
  if (!MapPeImage(File, Layout, &Image, &Error)) {
    std::fprintf(stderr, "efirun: %s: %s\n", Line.ImagePath.c_str(), Error.c_str());
    return EXIT_USAGE_OR_IMAGE;
  }
  int Status = RunImage(BaseName(Line.ImagePath), Image, Line.Actions, &Cmos);
  UnmapPeImage(&Image);
  // The CMOS is battery-backed: it keeps what the image wrote, also after a crash.
  if (!Line.CmosPath.empty() && !SaveCmos(Line.CmosPath, Cmos, &Error)) {
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    if (Status == EXIT_RUN_OK) Status = EXIT_ENTRY_FAILED;
  }
  return Status;
}
