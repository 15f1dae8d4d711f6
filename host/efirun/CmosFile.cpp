#include "host/efirun/CmosFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool Refuse(std::string* Error, const std::string& Path, const std::string& Why) {
  *Error = "CMOS file " + Path + ": " + Why;
  return false;
}

std::string SystemError(const std::string& What) { return What + ": " + std::strerror(errno); }

std::string DirectoryOf(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string TemporaryBeside(const std::string& Path) { return Path + ".efirun-" + std::to_string(getpid()); }

// A new file with its name taken by nobody else, or -1 with errno set.
int CreateTemporary(const std::string& Path) {
  return open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

// Repeats Transfer (read or write) until Size bytes have moved; FALSE at an error or at
// the end of the file.
template <typename TRANSFER>
bool TransferAll(TRANSFER Transfer, int Descriptor, UINT8* Bytes, UINTN Size) {
  while (Size > 0) {
    ssize_t Moved = Transfer(Descriptor, Bytes, Size);
    if (Moved < 0 && errno == EINTR) continue;
    if (Moved <= 0) return false;
    Bytes += Moved;
    Size -= (UINTN)Moved;
  }
  return true;
}

// The directory must take the file the save will create: trying is the only sure test.
bool CheckDirectory(const std::string& Path, std::string* Error) {
  std::string Probe = TemporaryBeside(Path);
  int Descriptor = CreateTemporary(Probe);
  if (Descriptor < 0) return Refuse(Error, Path, SystemError("cannot create a file in " + DirectoryOf(Path)));
  close(Descriptor);
  unlink(Probe.c_str());
  return true;
}

}  // namespace

bool OpenCmosFile(const std::string& Path, CMOS_FILE* File, CMOS_STORE* Store, std::string* Error) {
  // Non-blocking, so that a FIFO is refused instead of waited on.
  int Descriptor = open(Path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Descriptor < 0 && errno != ENOENT) return Refuse(Error, Path, SystemError("cannot open for reading and writing"));
  if (Descriptor < 0) {
    if (!CheckDirectory(Path, Error)) return false;
    *File = CMOS_FILE{Path, false, 0};
    *Store = CMOS_STORE{};
    return true;
  }
  struct stat Status;
  std::string Why;
  CMOS_STORE Loaded = {};
  if (fstat(Descriptor, &Status) != 0) {
    Why = SystemError("cannot inspect");
  } else if (!S_ISREG(Status.st_mode)) {
    Why = "not a regular file";
  } else if (Status.st_size != CMOS_SIZE) {
    Why = "holds " + std::to_string((long long)Status.st_size) + " bytes, not exactly 128";
  } else if (!TransferAll(read, Descriptor, Loaded.Bytes, CMOS_SIZE)) {
    Why = "cannot read its 128 bytes";
  }
  close(Descriptor);
  if (!Why.empty()) return Refuse(Error, Path, Why);
  char Resolved[PATH_MAX];
  if (realpath(Path.c_str(), Resolved) == NULL) return Refuse(Error, Path, SystemError("cannot resolve"));
  if (!CheckDirectory(Resolved, Error)) return false;
  *File = CMOS_FILE{Resolved, true, Status.st_mode & 07777};
  *Store = Loaded;
  return true;
}

bool SaveCmosFile(const CMOS_FILE& File, const CMOS_STORE& Store, std::string* Error) {
  std::string Temporary = TemporaryBeside(File.Path);
  int Descriptor = CreateTemporary(Temporary);
  if (Descriptor < 0) return Refuse(Error, File.Path, SystemError("cannot create the new contents"));
  CMOS_STORE Copy = Store;
  bool Saved = TransferAll(write, Descriptor, Copy.Bytes, CMOS_SIZE) &&
               (!File.Existed || fchmod(Descriptor, File.Mode) == 0) && fsync(Descriptor) == 0;
  std::string Why = SystemError("cannot write the new contents");
  if (close(Descriptor) != 0 && Saved) {
    Saved = false;
    Why = SystemError("cannot write the new contents");
  }
  if (Saved && rename(Temporary.c_str(), File.Path.c_str()) != 0) {
    Saved = false;
    Why = SystemError("cannot replace the file");
  }
  if (Saved) return true;
  unlink(Temporary.c_str());
  return Refuse(Error, File.Path, Why + "; the old contents are kept");
}
