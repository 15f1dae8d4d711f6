// efirun: loads a PE32+ EFI image into this process and runs it against simulated boot
// services and a simulated CMOS.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/efirun/CmosFile.h"
#include "host/efirun/CmosStore.h"
#include "host/efirun/CommandLine.h"
#include "host/efirun/ExitStatus.h"
#include "host/efirun/PeImage.h"
#include "host/efirun/PeLoad.h"
#include "host/efirun/RunApart.h"
#include "host/options/UsageError.h"

static_assert(EXIT_USAGE_OR_IMAGE == EXIT_USAGE_ERROR, "efirun reports usage errors with the shared status");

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

const char* BaseName(const std::string& Path) {
  const char* Slash = std::strrchr(Path.c_str(), '/');
  return Slash != NULL ? Slash + 1 : Path.c_str();
}

}  // namespace

int main(int Count, char** Arguments) {
  // A file size limit then shows as a write error, not as the end of the process.
  signal(SIGXFSZ, SIG_IGN);
  COMMAND_LINE Line;
  std::string Error;
  if (!ParseCommandLine(Count, Arguments, &Line, &Error)) {
    return ReportUsageError("efirun", Error);
  }
  if (Line.Help) {
    std::fputs(EfirunUsage().c_str(), stdout);
    return EXIT_RUN_OK;
  }
  if (Line.Version) {
    std::printf("efirun %s\n", EFIRUN_VERSION);
    return EXIT_RUN_OK;
  }
  std::vector<UINT8> File;
  PE_LAYOUT Layout;
  if (!ReadPeFile(Line.ImagePath, &File, &Error) || !ValidatePeImage(File, &Layout, &Error)) {
    std::fprintf(stderr, "efirun: %s: %s\n", Line.ImagePath.c_str(), Error.c_str());
    return EXIT_USAGE_OR_IMAGE;
  }
  CMOS_STORE Cmos = {};
  CMOS_FILE CmosFile = {};
  CmosFile.Descriptor = -1;
  if (!Line.CmosPath.empty() && !OpenCmosFile(Line.CmosPath, &CmosFile, &Cmos, &Error)) {
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    return EXIT_USAGE_OR_IMAGE;
  }
  LOADED_IMAGE Image;
  if (!MapPeImage(File, Layout, &Image, &Error)) {
    std::fprintf(stderr, "efirun: %s: %s\n", Line.ImagePath.c_str(), Error.c_str());
    return EXIT_USAGE_OR_IMAGE;
  }
  int Status =
      RunImageApart(BaseName(Line.ImagePath), Image, Line.Actions, Line.TimeoutSeconds, &Cmos, Line.Options);
  UnmapPeImage(&Image);
  // The CMOS is battery-backed: it keeps what the image wrote, also after a fault. A fault
  // or the time limit stays the status, being what the run came to.
  if (!Line.CmosPath.empty() && !SaveCmosFile(CmosFile, Cmos, &Error)) {
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    if (Status == EXIT_RUN_OK || Status == EXIT_ENTRY_FAILED) Status = EXIT_CMOS_NOT_SAVED;
  }
  // Only after the save: a run waiting for the lock must find the new contents.
  ReleaseCmosFile(&CmosFile);
  return Status;
}
