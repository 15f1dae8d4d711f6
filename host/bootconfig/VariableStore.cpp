#include "host/bootconfig/VariableStore.h"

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

#include "host/backend/ImageApart.h"
#include "host/files/FileRead.h"

namespace {

const long kEfivarfsMagic = 0xde5e81e4;

// Standard output and error go through the gate that --image sets on them.
ssize_t SystemWrite(int Descriptor, const void* Bytes, size_t Count) {
  if (Descriptor == STDOUT_FILENO || Descriptor == STDERR_FILENO) return GatedStandardWrite(Descriptor, Bytes, Count);
  return write(Descriptor, Bytes, Count);
}
int SystemRename(const char* From, const char* To) { return rename(From, To); }
int SystemUnlink(const char* Path) { return unlink(Path); }
int SystemGetFlags(int Descriptor, int* Flags) { return ioctl(Descriptor, FS_IOC_GETFLAGS, Flags); }
int SystemSetFlags(int Descriptor, int Flags) { return ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags); }
bool SystemIsEfivarfs(const std::string& Directory) {
  struct statfs Info;
  return statfs(Directory.c_str(), &Info) == 0 && (long)Info.f_type == kEfivarfsMagic;
}

int SystemOpenUnnamed(const char* Directory) { return open(Directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }
int SystemLink(int Descriptor, const char* Path) {
  // The descriptor's /proc link names the unnamed file; linkat with AT_EMPTY_PATH would need
  // CAP_DAC_READ_SEARCH.
  std::string Self = "/proc/self/fd/" + std::to_string(Descriptor);
  return linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Path, AT_SYMLINK_FOLLOW);
}
int SystemSync(int Descriptor) { return fsync(Descriptor); }

const STORE_CALLS kSystemCalls = {SystemWrite,      SystemRename,   SystemUnlink, SystemGetFlags, SystemSetFlags,
                                  SystemIsEfivarfs, SystemOpenUnnamed, SystemLink, SystemSync};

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

// ".NAME.XXXXXX" beside the variable's file NAME: the temporaries of a plain directory.
std::string TemporaryPattern(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  return Path.substr(0, Slash + 1) + "." + Path.substr(Slash + 1) + ".XXXXXX";
}
const size_t kTemporaryTail = 7;  // ".XXXXXX"

// Whether a file name is one of those temporaries: a dot, a global variable's name, a dot
// and six characters.
bool IsTemporaryName(const std::string& Name) {
  std::string Stem;
  return Name.size() > 1 + kTemporaryTail && Name[0] == '.' && Name[Name.size() - kTemporaryTail] == '.' &&
         HasGlobalVariableSuffix(Name.substr(1, Name.size() - 1 - kTemporaryTail), &Stem);
}

// The pattern's X's replaced with letters and digits: a name for linking an unnamed file in.
std::string FillPattern(const std::string& Pattern, unsigned Round) {
  static const char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec Now;
  clock_gettime(CLOCK_REALTIME, &Now);
  unsigned long long Seed = (unsigned long long)Now.tv_nsec * 2654435761u ^ (unsigned long long)getpid() << 20 ^ Round;
  std::string Name = Pattern;
  for (size_t At = Name.size() - 6; At < Name.size(); ++At) {
    Seed = Seed * 6364136223846793005ull + 1442695040888963407ull;
    Name[At] = kCharacters[(Seed >> 33) % (sizeof(kCharacters) - 1)];
  }
  return Name;
}

// The new file takes the mode and owner of the one it replaces; a new variable is readable
// by anyone, as efivarfs shows variables.
bool TakeModeAndOwner(int Descriptor, const struct stat* Old, std::string* Why) {
  if (fchmod(Descriptor, Old != NULL ? Old->st_mode & 07777 : 0644) != 0) {
    *Why = "cannot set its mode: " + Reason(errno);
    return false;
  }
  struct stat New;
  if (Old == NULL || (fstat(Descriptor, &New) == 0 && New.st_uid == Old->st_uid && New.st_gid == Old->st_gid)) {
    return true;
  }
  if (fchown(Descriptor, Old->st_uid, Old->st_gid) != 0) {
    *Why = "cannot keep its owner " + std::to_string(Old->st_uid) + ":" + std::to_string(Old->st_gid) + ": " +
           Reason(errno);
    return false;
  }
  // A change of owner clears the set-user and set-group bits; the mode is set again after it.
  if (fchmod(Descriptor, Old->st_mode & 07777) != 0) {
    *Why = "cannot set its mode: " + Reason(errno);
    return false;
  }
  return true;
}

// The bytes in a new file beside Path, written once, synced and closed, standing under the
// name *Temporary. Unnamed says whether to try an unnamed file first; *Unsupported tells
// the caller to try again without when the file system or /proc refuses it.
bool WriteTemporary(const STORE_CALLS* Calls, const std::string& Path, const struct stat* Old,
                    const std::vector<UINT8>& Bytes, bool Unnamed, std::string* Temporary, bool* Unsupported,
                    std::string* Why) {
  *Unsupported = false;
  *Temporary = TemporaryPattern(Path);
  int Descriptor = Unnamed ? Calls->OpenUnnamed(DirectoryOf(Path).c_str()) : mkstemp(&(*Temporary)[0]);
  if (Descriptor < 0) {
    *Unsupported = Unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    *Why = Reason(errno);
    if (!Unnamed) Temporary->clear();
    return false;
  }
  bool Named = !Unnamed;
  bool Done = TakeModeAndOwner(Descriptor, Old, Why) && WriteOnce(Calls, Descriptor, Bytes, Why);
  if (Done && Calls->Sync(Descriptor) != 0) {
    *Why = Reason(errno);
    Done = false;
  }
  // Named only once whole: a kill before this point leaves nothing behind.
  for (unsigned Round = 0; Done && !Named; ++Round) {
    std::string Name = FillPattern(TemporaryPattern(Path), Round);
    if (Calls->Link(Descriptor, Name.c_str()) == 0) {
      *Temporary = Name;
      Named = true;
    } else if (errno != EEXIST || Round == 100) {
      *Unsupported = errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP;
      *Why = "cannot name the new file: " + Reason(errno);
      Done = false;
    }
  }
  if (close(Descriptor) != 0 && Done) {
    *Why = Reason(errno);
    Done = false;
  }
  if (!Named) Temporary->clear();
  return Done;
}

// fsync of the directory, so that a rename or unlink is on the disk before the next write:
// the order of the writes is what keeps every state of the configuration sound.
bool SyncDirectory(const STORE_CALLS* Calls, const std::string& Directory, std::string* Why) {
  int Descriptor = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A file system that cannot sync a directory (EINVAL) keeps its own order.
  bool Synced = Descriptor >= 0 && (Calls->Sync(Descriptor) == 0 || errno == EINVAL);
  if (!Synced) *Why = "cannot sync the directory: " + Reason(errno);
  if (Descriptor >= 0) close(Descriptor);
  return Synced;
}

// Elsewhere the new bytes go to a temporary file beside the target, which a rename puts in
// its place: a reader sees the old variable or the new one, never a part.
bool ReplaceFile(const STORE_CALLS* Calls, const std::string& Path, const std::vector<UINT8>& Bytes,
                 std::string* Why) {
  struct stat Old;
  bool Replacing = lstat(Path.c_str(), &Old) == 0 && S_ISREG(Old.st_mode);
  std::string Temporary;
  bool Unsupported = false;
  bool Done = WriteTemporary(Calls, Path, Replacing ? &Old : NULL, Bytes, true, &Temporary, &Unsupported, Why);
  if (!Done && Unsupported) {
    Done = WriteTemporary(Calls, Path, Replacing ? &Old : NULL, Bytes, false, &Temporary, &Unsupported, Why);
  }
  if (Done && Calls->Rename(Temporary.c_str(), Path.c_str()) != 0) {
    *Why = Reason(errno);
    Done = false;
  }
  if (!Done && !Temporary.empty()) unlink(Temporary.c_str());
  return Done && SyncDirectory(Calls, DirectoryOf(Path), Why);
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

void ClearStaleTemporaries(const VARIABLE_STORE& Store) {
  if (Store.Efivarfs) return;
  std::vector<std::string> Stale;
  std::string Why;
  ForEachDirectoryName(Store.Directory, [&Stale](const std::string& Name) {
    if (IsTemporaryName(Name)) Stale.push_back(Name);
  }, &Why);
  for (const std::string& Name : Stale) {
    std::string Path = Store.Directory + "/" + Name;
    struct stat Info;
    if (lstat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) unlink(Path.c_str());
  }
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
    if (!Deleted || (!Store.Efivarfs && !SyncDirectory(Store.Calls, Store.Directory, &Reason))) {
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

bool ReplaceWholeFile(const std::string& Path, const std::vector<UINT8>& Bytes, const STORE_CALLS* Calls,
                      std::string* Why) {
  struct stat Old;
  bool Found = lstat(Path.c_str(), &Old) == 0;
  bool Plain = Found ? S_ISREG(Old.st_mode) && Old.st_nlink == 1 : errno == ENOENT;
  if (Path == "-" || !Plain || Calls->IsEfivarfs(DirectoryOf(Path))) {
    return WriteFileInOneCall(Path, Bytes, Calls, Why);
  }
  if (ReplaceFile(Calls, Path, Bytes, Why)) return true;
  *Why = "cannot write " + Path + ": " + *Why;
  return false;
}
