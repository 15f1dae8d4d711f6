// The library inside CmosFlag.efi against the host build, in one process: each input as
// text to a path and a node, and as bytes to text under every flag setting, must give the
// same result from both (text, bytes, NULL or not, the reported error), and the image's
// calls must leave its pool as they found it. The image is FUZZ_IMAGE, or the one this
// tree built.
#include "fuzz/FuzzCommon.h"
#include "host/backend/BackendCompare.h"
#include "host/backend/ImageLibraryBackend.h"

namespace {

const LIBRARY_BACKEND* Image = NULL;

void CheckSame(const std::string& Difference) {
  if (Difference.empty()) return;
  std::fprintf(stderr, "fuzz: %s\n", Difference.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Image == NULL) {
    const char* Path = std::getenv("FUZZ_IMAGE");
    std::string Error;
    Image = LoadImageLibraryBackend(Path != NULL ? Path : FUZZ_BUILT_IMAGE, &Error);
    if (Image == NULL) fuzz::Fail(Error.c_str());
  }
  fuzz::PoolBalance Balance;
  UINTN ImageLive = Image->LiveAllocations();
  const LIBRARY_BACKEND* Host = HostLibraryBackend();
  CheckSame(CompareTextToPath(Host, Image, fuzz::TextOf(Data, Size).c_str()));
  // libFuzzer's input is an exactly sized heap block: a host read past Size is caught.
  CheckSame(ComparePathToText(Host, Image, (const EFI_DEVICE_PATH_PROTOCOL*)Data, Size));
  if (Image->PoolFault() != NULL) fuzz::Fail(Image->PoolFault());
  fuzz::Check(Image->LiveAllocations() == ImageLive, "image pool blocks leaked");
  return 0;
}
