#include "host/efirun/PeLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool ReadPeFile(const std::string& Path, std::vector<UINT8>* Bytes, std::string* Error) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  int File = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (File < 0) {
    *Error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat Status;
  std::string Why;
  if (fstat(File, &Status) != 0) {
    Why = std::string("cannot inspect: ") + std::strerror(errno);
  } else if (!S_ISREG(Status.st_mode)) {
    Why = "not a regular file";
  } else if ((UINT64)Status.st_size > PE_MAX_FILE_SIZE) {
    Why = "larger than the 16 MiB an image may have";
  }
  std::vector<UINT8> Result(Why.empty() ? (size_t)Status.st_size : 0);
  size_t Done = 0;
  while (Why.empty() && Done < Result.size()) {
    ssize_t Read = read(File, Result.data() + Done, Result.size() - Done);
    if (Read < 0 && errno == EINTR) continue;
    if (Read <= 0) Why = Read < 0 ? std::string("cannot read: ") + std::strerror(errno) : "changed while read";
    if (Read > 0) Done += (size_t)Read;
  }
  close(File);
  if (!Why.empty()) {
    *Error = Why;
    return false;
  }
  *Bytes = std::move(Result);
  return true;
}

bool LoadPeImage(const std::vector<UINT8>& File, LOADED_IMAGE* Image, std::vector<PE_EXPORT>* Exports,
                 std::string* Error) {
  PE_LAYOUT Layout;
  if (!ValidatePeImage(File, &Layout, Error) || !ReadPeExports(File, Layout, Exports, Error)) return false;
  return MapPeImage(File, Layout, Image, Error);
}
