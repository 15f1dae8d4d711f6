#include "host/efirun/CmosFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kTemporaryAttempts = 100;
// A run that waited for the lock finds the file replaced by the run before it, and opens
// it again; this many replacements in a row would mean a stream of runs without end.
constexpr unsigned kOpenAttempts = 1000;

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

// A new file beside Path with a short name of its own: Path's own name may already be as
// long as a name can be. The descriptor, or -1 with errno set; Name is set on success.
int CreateTemporary(const std::string& Path, std::string* Name) {
  std::string Stem = DirectoryOf(Path) + "/.efirun-" + std::to_string(getpid());
  for (unsigned Attempt = 0; Attempt < kTemporaryAttempts; ++Attempt) {
    std::string Candidate = Attempt == 0 ? Stem : Stem + "-" + std::to_string(Attempt);
    int Descriptor = open(Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (Descriptor >= 0) {
      *Name = Candidate;
      return Descriptor;
    }
    if (errno != EEXIST) return -1;  // a name left by an efirun that was killed is skipped
  }
  return -1;
}

// Takes the lock on Descriptor, waiting for the run that holds it.
bool LockWhole(int Descriptor) {
  while (flock(Descriptor, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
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
  std::string Probe;
  int Descriptor = CreateTemporary(Path, &Probe);
  if (Descriptor < 0) return Refuse(Error, Path, SystemError("cannot create a file in " + DirectoryOf(Path)));
  close(Descriptor);
  unlink(Probe.c_str());
  return true;
}


// A missing file: the lock is on its directory until the save has created it, so that two
// runs that both find it missing do not both start from zero. FALSE with Retry when the
// file appeared while the lock was awaited.
bool OpenMissing(const std::string& Path, CMOS_FILE* File, CMOS_STORE* Store, bool* Retry, std::string* Error) {
  std::string Directory = DirectoryOf(Path);
  int Descriptor = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be written but not read takes no lock; the run goes on without
  // one, and the test of the directory below says whether the save can create the file.
  if (Descriptor < 0 && errno != EACCES) return Refuse(Error, Path, SystemError("cannot create a file in " + Directory));
  if (Descriptor >= 0 && !LockWhole(Descriptor)) {
    close(Descriptor);
    return Refuse(Error, Path, SystemError("cannot lock " + Directory));
  }
  struct stat Status;
  if (lstat(Path.c_str(), &Status) == 0) {
    if (Descriptor >= 0) close(Descriptor);
    *Retry = true;
    return false;
  }
  if (!CheckDirectory(Path, Error)) {
    if (Descriptor >= 0) close(Descriptor);
    return false;
  }
  *File = CMOS_FILE{Path, false, 0, Descriptor, false};
  *Store = CMOS_STORE{};
  return true;
}

// An existing file, locked and then read: the lock is on the file itself. When the run
// that held it replaced the file meanwhile, Path names another file now: Retry.
bool OpenExisting(const std::string& Path, int Descriptor, CMOS_FILE* File, CMOS_STORE* Store, bool* Retry,
                  std::string* Error) {
  struct stat Status;
  struct stat Named;
  std::string Why;
  CMOS_STORE Loaded = {};
  if (fstat(Descriptor, &Status) != 0) {
    Why = SystemError("cannot inspect");
  } else if (!S_ISREG(Status.st_mode)) {
    Why = "not a regular file";
  } else if (!LockWhole(Descriptor)) {
    Why = SystemError("cannot lock");
  } else if (stat(Path.c_str(), &Named) != 0 || Named.st_dev != Status.st_dev || Named.st_ino != Status.st_ino) {
    close(Descriptor);
    *Retry = true;
    return false;
  } else if (fstat(Descriptor, &Status) != 0) {
    Why = SystemError("cannot inspect");
  } else if (Status.st_size != CMOS_SIZE) {
    Why = "holds " + std::to_string((long long)Status.st_size) + " bytes, not exactly 128";
  } else if (!TransferAll(read, Descriptor, Loaded.Bytes, CMOS_SIZE)) {
    Why = "cannot read its 128 bytes";
  }
  if (!Why.empty()) {
    close(Descriptor);
    return Refuse(Error, Path, Why);
  }
  char Resolved[PATH_MAX];
  if (realpath(Path.c_str(), Resolved) == NULL) {
    close(Descriptor);
    return Refuse(Error, Path, SystemError("cannot resolve"));
  }
  if (!CheckDirectory(Resolved, Error)) {
    close(Descriptor);
    return false;
  }
  // A file with more names than one is written where it is, or its other names would keep
  // the old bytes.
  *File = CMOS_FILE{Resolved, true, Status.st_mode & 07777, Descriptor, Status.st_nlink > 1};
  *Store = Loaded;
  return true;
}

// Writes Store over the file's bytes; on a failure the old bytes are written back.
bool SaveInPlace(const CMOS_FILE& File, const CMOS_STORE& Store, std::string* Why) {
  CMOS_STORE Old = {};
  CMOS_STORE Copy = Store;
  // A file size limit below the file's size would cut the write short.
  struct rlimit Limit;
  if (getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < CMOS_SIZE) {
    errno = EFBIG;
    *Why = SystemError("cannot write the new contents");
    return false;
  }
  if (pread(File.Descriptor, Old.Bytes, CMOS_SIZE, 0) != CMOS_SIZE) {
    *Why = SystemError("cannot read the old contents");
    return false;
  }
  if (pwrite(File.Descriptor, Copy.Bytes, CMOS_SIZE, 0) == CMOS_SIZE && fsync(File.Descriptor) == 0) return true;
  *Why = SystemError("cannot write the new contents");
  if (pwrite(File.Descriptor, Old.Bytes, CMOS_SIZE, 0) != CMOS_SIZE) {
    *Why += "; writing the old contents back failed too";
  }
  return false;
}

}  // namespace

bool OpenCmosFile(const std::string& Path, CMOS_FILE* File, CMOS_STORE* Store, std::string* Error) {
  for (unsigned Attempt = 0; Attempt < kOpenAttempts; ++Attempt) {
    bool Retry = false;
    // Non-blocking, so that a FIFO is refused instead of waited on.
    int Descriptor = open(Path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Descriptor < 0 && errno != ENOENT) return Refuse(Error, Path, SystemError("cannot open for reading and writing"));
    bool Opened = Descriptor < 0 ? OpenMissing(Path, File, Store, &Retry, Error)
                                 : OpenExisting(Path, Descriptor, File, Store, &Retry, Error);
    if (Opened) return true;
    if (!Retry) return false;
  }
  return Refuse(Error, Path, "replaced by other runs more than 1000 times while efirun waited for it");
}

bool SaveCmosFile(const CMOS_FILE& File, const CMOS_STORE& Store, std::string* Error) {
  if (File.InPlace) {
    std::string Why;
    if (SaveInPlace(File, Store, &Why)) return true;
    return Refuse(Error, File.Path, Why + "; the old contents are kept");
  }
  std::string Temporary;
  int Descriptor = CreateTemporary(File.Path, &Temporary);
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

VOID ReleaseCmosFile(CMOS_FILE* File) {
  if (File->Descriptor >= 0) close(File->Descriptor);
  File->Descriptor = -1;
}
