// A directory of UEFI global variables in the efivarfs layout (NAME-8be4df61-..., a 4-byte
// attribute word before the data), changed safely: each variable goes out in one write() of
// attributes and data; on efivarfs an immutable file loses the flag for that write only; in
// a plain directory each variable is replaced through a temporary file and a rename. The
// temporary file has no name until it is whole where the file system allows it (O_TMPFILE),
// so a command killed mid-write leaves nothing; one killed between the naming and the
// rename, or on a file system without unnamed files, leaves a temporary that the next
// command to take the lock clears.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "host/bootconfig/Variables.h"

// The system calls through which the store changes files; tests put a shim in their place.
struct STORE_CALLS {
  ssize_t (*Write)(int Descriptor, const void* Bytes, size_t Count);
  int (*Rename)(const char* From, const char* To);
  int (*Unlink)(const char* Path);
  // FS_IOC_GETFLAGS and FS_IOC_SETFLAGS on an open file.
  int (*GetFlags)(int Descriptor, int* Flags);
  int (*SetFlags)(int Descriptor, int Flags);
  // Whether the directory is an efivarfs mount.
  bool (*IsEfivarfs)(const std::string& Directory);
  // An unnamed file in the directory (O_TMPFILE), open for writing; -1 with errno when the
  // file system has none.
  int (*OpenUnnamed)(const char* Directory);
  // Gives the unnamed file behind Descriptor the name Path; -1 with errno.
  int (*Link)(int Descriptor, const char* Path);
  // fsync of a file or a directory.
  int (*Sync)(int Descriptor);
};

// The calls of the running system.
const STORE_CALLS* SystemStoreCalls();

struct VARIABLE_STORE {
  std::string Directory;
  bool Efivarfs;
  const STORE_CALLS* Calls;
};

// FALSE with the reason when the directory cannot be read.
bool OpenVariableStore(const std::string& Directory, const STORE_CALLS* Calls, VARIABLE_STORE* Store,
                       std::string* Why);

// The exclusive lock that a command changing the directory holds from its first read to
// its last write, so that two commands run at once never work from the same reading. It
// is a flock of the directory itself: on efivarfs every new file is a new variable, so no
// lock file can stand beside them. The lock falls when the object goes, or with the
// process.
struct STORE_LOCK {
  STORE_LOCK() = default;
  ~STORE_LOCK();
  STORE_LOCK(const STORE_LOCK&) = delete;
  STORE_LOCK& operator=(const STORE_LOCK&) = delete;
  int Descriptor = -1;  // the directory, opened O_RDONLY | O_DIRECTORY; -1 while not held
};

#define STORE_LOCK_WAIT_SECONDS 10
// Takes the lock, waiting up to WaitSeconds (0: not at all) for a command that holds it.
// FALSE with a reason that names the lock when it stays held, or when the directory cannot
// be opened or locked.
bool LockVariableStore(const VARIABLE_STORE& Store, UINT32 WaitSeconds, STORE_LOCK* Lock, std::string* Why);

// The variable (a suffixed efivarfs-layout file, else a plain one holding just the data);
// FALSE without a reason when there is none, with one when it cannot be read.
bool ReadStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, VARIABLE* Variable, std::string* Why);

// The Boot#### numbers present, ascending.
bool StoreBootNumbers(const VARIABLE_STORE& Store, std::vector<UINT16>* Numbers, std::string* Why);

// Removes the temporary files that a command killed mid-write left in a plain directory
// (efivarfs has none). Only for the holder of the lock: nobody else's write is under way.
// A file that cannot be removed stays; it does no harm.
void ClearStaleTemporaries(const VARIABLE_STORE& Store);

// Writes the variable whole; FALSE with "cannot write NAME: reason" when refused. In a plain
// directory the new file takes the mode and owner of the one it replaces, and the directory
// is synced after the rename, so that a later write never reaches the disk before it.
bool WriteStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, UINT32 Attributes,
                        const std::vector<UINT8>& Data, std::string* Why);

// Removes the variable (both of its files, if both exist; in a plain directory the
// directory is synced after); an absent one is no fault.
bool DeleteStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, std::string* Why);

// Writes Bytes to the file at Path ("-": standard output) in one write(): a file on
// efivarfs takes each write() as a whole variable. FALSE with the reason.
bool WriteFileInOneCall(const std::string& Path, const std::vector<UINT8>& Bytes, const STORE_CALLS* Calls,
                        std::string* Why);
// Puts Bytes at Path as one whole file. A regular file of one name, or a new one, is
// replaced through a temporary file and a rename, so that the file it replaces stays whole
// until the new one is; anything else (standard output "-", a device, a FIFO, a symbolic
// link, a file with other names, efivarfs) is written as WriteFileInOneCall writes it.
// FALSE with the reason.
bool ReplaceWholeFile(const std::string& Path, const std::vector<UINT8>& Bytes, const STORE_CALLS* Calls,
                      std::string* Why);
