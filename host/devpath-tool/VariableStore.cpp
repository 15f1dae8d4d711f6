#include "host/devpath-tool/VariableStore.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "host/files/FileRead.h"

namespace {

const long kEfivarfsMagic = 0xde5e81e4;

ssize_t SystemWrite(int Descriptor, const void* Bytes, size_t Count) { return write(Descriptor, Bytes, Count); }
int SystemRename(const char* From, const char* To) { return rename(From, To); }
int SystemUnlink(const char* Path) { return unlink(Path); }
int SystemGetFlags(int Descriptor, int* Flags) { return ioctl(Descriptor, FS_IOC_GETFLAGS, Flags); }
int SystemSetFlags(int Descriptor, int Flags) { return ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags); }
bool SystemIsEfivarfs(const std::string& Directory) {
  struct statfs Info;
  return statfs(Directory.c_str(), &Info) == 0 && (long)Info.f_type == kEfivarfsMagic;
}

const STORE_CALLS kSystemCalls = {SystemWrite, SystemRename, SystemUnlink, SystemGetFlags, SystemSetFlags,
                                  SystemIsEfivarfs};

bool Exists(const std::string& Path) {
  struct stat Info;
  return lstat(Path.c_str(), &Info) == 0;
}

std::string Reason(int Error) { return std::strerror(Error); }

std::string DirectoryOf(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// The file's immutable flag, cleared while a guard stands and set again when it falls.
// efivarfs marks most variables immutable so that a stray rm cannot brick a machine.
struct IMMUTABLE_GUARD {
  const STORE_CALLS* Calls;
  int Descriptor;  // -1 when the file is not (or not yet) there
  int Flags;
  bool Cleared;
};

bool ClearImmutable(const STORE_CALLS* Calls, const std::string& Path, IMMUTABLE_GUARD* Guard, std::string* Why) {
  *Guard = IMMUTABLE_GUARD{Calls, open(Path.c_str(), O_RDONLY | O_CLOEXEC), 0, false};
  if (Guard->Descriptor < 0) return true;
  // A file system without the flags has no immutable files.
  if (Calls->GetFlags(Guard->Descriptor, &Guard->Flags) != 0 || (Guard->Flags & FS_IMMUTABLE_FL) == 0) return true;
  if (Calls->SetFlags(Guard->Descriptor, Guard->Flags & ~FS_IMMUTABLE_FL) != 0) {
    *Why = "cannot clear its immutable flag: " + Reason(errno);
    return false;
  }
  Guard->Cleared = true;
  return true;
}

void RestoreImmutable(IMMUTABLE_GUARD* Guard) {
  if (Guard->Descriptor < 0) return;
  if (Guard->Cleared) Guard->Calls->SetFlags(Guard->Descriptor, Guard->Flags);
  close(Guard->Descriptor);
}

// One write() of all the bytes; a short one is a fault, since efivarfs would take each
// write() as a variable of its own.
bool WriteOnce(const STORE_CALLS* Calls, int Descriptor, const std::vector<UINT8>& Bytes, std::string* Why) {
  ssize_t Written = Calls->Write(Descriptor, Bytes.data(), Bytes.size());
  if (Written < 0) {
    *Why = Reason(errno);
    return false;
  }
  if ((size_t)Written != Bytes.size()) {
    *Why = "only " + std::to_string(Written) + " of " + std::to_string(Bytes.size()) + " bytes written";
    return false;
  }
  return true;
}

// In place on efivarfs: no O_TRUNC (the write itself replaces the variable).
bool WriteEfivarfsFile(const STORE_CALLS* Calls, const std::string& Path, const std::vector<UINT8>& Bytes,
                       std::string* Why) {
  IMMUTABLE_GUARD Guard;
  if (!ClearImmutable(Calls, Path, &Guard, Why)) {
    RestoreImmutable(&Guard);
    return false;
  }
  bool Created = !Exists(Path);
  int Descriptor = open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  bool Written = Descriptor >= 0 && WriteOnce(Calls, Descriptor, Bytes, Why);
  if (Descriptor < 0) *Why = Reason(errno);
  if (Descriptor >= 0 && close(Descriptor) != 0 && Written) {
    *Why = Reason(errno);
    Written = false;
  }
  RestoreImmutable(&Guard);
  // A file created for a write that failed names no variable; it must not stay as one.
  if (!Written && Created) unlink(Path.c_str());
  return Written;
}

// Elsewhere the new bytes go to a temporary file beside the target, which a rename puts in
// its place: a reader sees the old variable or the new one, never a part.
bool ReplaceFile(const STORE_CALLS* Calls, const std::string& Path, const std::vector<UINT8>& Bytes,
                 std::string* Why) {
  size_t Slash = Path.rfind('/');
  std::string Temporary = Path.substr(0, Slash + 1) + "." + Path.substr(Slash + 1) + ".XXXXXX";
  int Descriptor = mkstemp(&Temporary[0]);
  if (Descriptor < 0) {
    *Why = Reason(errno);
    return false;
  }
  // Readable by anyone, as efivarfs shows variables.
  bool Done = fchmod(Descriptor, 0644) == 0;
  if (!Done) *Why = Reason(errno);
  Done = Done && WriteOnce(Calls, Descriptor, Bytes, Why);
  if (Done && fsync(Descriptor) != 0) {
    *Why = Reason(errno);
    Done = false;
  }
  if (close(Descriptor) != 0 && Done) {
    *Why = Reason(errno);
    Done = false;
  }
  if (Done && Calls->Rename(Temporary.c_str(), Path.c_str()) != 0) {
    *Why = Reason(errno);
    Done = false;
  }
  if (!Done) unlink(Temporary.c_str());
  return Done;
}

std::string SuffixedPath(const VARIABLE_STORE& Store, const std::string& Name) {
  return Store.Directory + "/" + Name + GLOBAL_VARIABLE_SUFFIX;
}
std::string PlainPath(const VARIABLE_STORE& Store, const std::string& Name) { return Store.Directory + "/" + Name; }

}  // namespace

const STORE_CALLS* SystemStoreCalls() { return &kSystemCalls; }

bool OpenVariableStore(const std::string& Directory, const STORE_CALLS* Calls, VARIABLE_STORE* Store,
                       std::string* Why) {
  struct stat Info;
  bool Found = stat(Directory.c_str(), &Info) == 0;
  if (!Found || !S_ISDIR(Info.st_mode)) {
    *Why = "cannot use variable directory " + Directory + ": " + (Found ? "not a directory" : Reason(errno));
    return false;
  }
  *Store = VARIABLE_STORE{Directory, Calls->IsEfivarfs(Directory), Calls};
  return true;
}

STORE_LOCK::~STORE_LOCK() {
  if (Descriptor >= 0) close(Descriptor);
}

namespace {

double SecondsSince(const struct timespec& Start) {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return (double)(Now.tv_sec - Start.tv_sec) + (double)(Now.tv_nsec - Start.tv_nsec) / 1e9;
}

}  // namespace

bool LockVariableStore(const VARIABLE_STORE& Store, UINT32 WaitSeconds, STORE_LOCK* Lock, std::string* Why) {
  const std::string& Directory = Store.Directory;
  int Descriptor = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Descriptor < 0) {
    *Why = "cannot open variable directory " + Directory + " to lock it: " + Reason(errno);
    return false;
  }
  // Tried again and again rather than waited for in one flock(): the wait then ends on
  // time without a signal, and a pause of at most 20 ms costs a waiter little.
  struct timespec Start;
  clock_gettime(CLOCK_MONOTONIC, &Start);
  long PauseNanoseconds = 1000000;
  while (flock(Descriptor, LOCK_EX | LOCK_NB) != 0) {
    int Error = errno;
    if (Error == EINTR) continue;
    double Waited = SecondsSince(Start);
    if (Error != EWOULDBLOCK || Waited >= WaitSeconds) {
      close(Descriptor);
      *Why = Error != EWOULDBLOCK ? "cannot lock variable directory " + Directory + ": " + Reason(Error)
                                  : "another command holds the lock on variable directory " + Directory +
                                        " (a flock of the directory); gave up after " + std::to_string(WaitSeconds) +
                                        " s (--wait SECONDS to wait longer)";
      return false;
    }
    double Left = WaitSeconds - Waited;
    long Pause = Left * 1e9 < PauseNanoseconds ? (long)(Left * 1e9) + 1 : PauseNanoseconds;
    struct timespec Sleep = {0, Pause};
    nanosleep(&Sleep, NULL);
    PauseNanoseconds = PauseNanoseconds * 2 > 20000000 ? 20000000 : PauseNanoseconds * 2;
  }
  if (Lock->Descriptor >= 0) close(Lock->Descriptor);
  Lock->Descriptor = Descriptor;
  return true;
}

bool ReadStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, VARIABLE* Variable, std::string* Why) {
  Why->clear();
  bool Suffixed = Exists(SuffixedPath(Store, Name));
  std::string Path = Suffixed ? SuffixedPath(Store, Name) : PlainPath(Store, Name);
  if (!Suffixed && !Exists(Path)) return false;
  std::vector<UINT8> Bytes;
  return ReadWholeFile(Path, MAX_VARIABLE_FILE_SIZE, RegularFileNoLink, &Bytes, Why) &&
         SplitVariableFile(Bytes, Suffixed, Variable, Why);
}

bool StoreBootNumbers(const VARIABLE_STORE& Store, std::vector<UINT16>* Numbers, std::string* Why) {
  std::set<UINT16> Found;
  auto Each = [&Found](const std::string& Name) {
    UINT16 Number = 0;
    bool Suffixed = false;
    if (ParseBootEntryName(Name, &Number, &Suffixed)) Found.insert(Number);
  };
  if (!ForEachDirectoryName(Store.Directory, Each, Why)) return false;
  Numbers->assign(Found.begin(), Found.end());
  return true;
}

bool WriteStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, UINT32 Attributes,
                        const std::vector<UINT8>& Data, std::string* Why) {
  std::vector<UINT8> Bytes = EfivarfsFile(Attributes, Data);
  std::string Path = SuffixedPath(Store, Name);
  std::string Reason;
  bool Written = Store.Efivarfs ? WriteEfivarfsFile(Store.Calls, Path, Bytes, &Reason)
                                : ReplaceFile(Store.Calls, Path, Bytes, &Reason);
  if (!Written) *Why = "cannot write " + Name + ": " + Reason;
  return Written;
}

bool DeleteStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, std::string* Why) {
  for (const std::string& Path : {SuffixedPath(Store, Name), PlainPath(Store, Name)}) {
    if (!Exists(Path)) continue;
    IMMUTABLE_GUARD Guard = {Store.Calls, -1, 0, false};
    std::string Reason;
    bool Deleted = (!Store.Efivarfs || ClearImmutable(Store.Calls, Path, &Guard, &Reason)) &&
                   Store.Calls->Unlink(Path.c_str()) == 0;
    if (!Deleted && Reason.empty()) Reason = std::strerror(errno);
    RestoreImmutable(&Guard);
    if (!Deleted) {
      *Why = "cannot delete " + Name + ": " + Reason;
      return false;
    }
  }
  return true;
}

bool WriteFileInOneCall(const std::string& Path, const std::vector<UINT8>& Bytes, const STORE_CALLS* Calls,
                        std::string* Why) {
  if (Path != "-" && Calls->IsEfivarfs(DirectoryOf(Path))) {
    if (WriteEfivarfsFile(Calls, Path, Bytes, Why)) return true;
    *Why = "cannot write " + Path + ": " + *Why;
    return false;
  }
  bool Standard = Path == "-";
  if (Standard) std::fflush(stdout);
  int Descriptor = Standard ? 1 : open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Descriptor < 0) {
    *Why = "cannot open " + Path + " for writing: " + Reason(errno);
    return false;
  }
  // A pipe may take fewer bytes than asked; a file given by redirection takes them at once.
  size_t Done = 0;
  int Error = 0;
  while (Done < Bytes.size()) {
    ssize_t Written = Calls->Write(Descriptor, Bytes.data() + Done, Bytes.size() - Done);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) {
      Error = Written < 0 ? errno : EIO;
      break;
    }
    Done += (size_t)Written;
  }
  if (!Standard && close(Descriptor) != 0 && Error == 0) Error = errno;
  // A reader of standard output that closed the pipe wants no more; that is no fault.
  if (Standard && Error == EPIPE) return true;
  if (Error != 0) {
    *Why = "cannot write " + (Standard ? std::string("standard output") : Path) + ": " + Reason(Error);
    return false;
  }
  return true;
}
