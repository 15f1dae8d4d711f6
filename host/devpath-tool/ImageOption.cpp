// --image IMAGE: the tool's global flag that runs a command through the library inside a
// CmosFlag.efi instead of the tool's own build, and the reports that only it can give.
#include <cstdio>
#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"

namespace {

const char kImageFlag[] = "--image";

}  // namespace

bool SplitImageOption(std::vector<std::string>* Arguments, std::string* ImagePath) {
  ImagePath->clear();
  if (Arguments->empty()) return true;
  const std::string& First = (*Arguments)[0];
  std::string Prefix = std::string(kImageFlag) + "=";
  if (First.compare(0, Prefix.size(), Prefix) == 0) {
    *ImagePath = First.substr(Prefix.size());
    Arguments->erase(Arguments->begin());
    return !ImagePath->empty();
  }
  if (First != kImageFlag) return true;
  if (Arguments->size() < 2 || (*Arguments)[1].empty()) return false;
  *ImagePath = (*Arguments)[1];
  Arguments->erase(Arguments->begin(), Arguments->begin() + 2);
  return true;
}

int ImageError(const std::string& Reason) {
  std::fprintf(stderr, "devpath: --image: %s\n", Reason.c_str());
  return EXIT_USAGE;
}

int PoolError(const std::string& Fault) {
  std::fprintf(stderr, "devpath: %s\n", Fault.c_str());
  return EXIT_POOL_FAULT;
}
