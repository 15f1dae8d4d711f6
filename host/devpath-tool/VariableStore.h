// A directory of UEFI global variables in the efivarfs layout (NAME-8be4df61-..., a 4-byte
// attribute word before the data), changed safely: each variable goes out in one write() of
// attributes and data; on efivarfs an immutable file loses the flag for that write only; in
// a plain directory each variable is replaced through a temporary file and a rename.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "host/devpath-tool/Variables.h"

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

// The variable (a suffixed efivarfs-layout file, else a plain one holding just the data);
// FALSE without a reason when there is none, with one when it cannot be read.
bool ReadStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, VARIABLE* Variable, std::string* Why);

// The Boot#### numbers present, ascending.
bool StoreBootNumbers(const VARIABLE_STORE& Store, std::vector<UINT16>* Numbers, std::string* Why);

// Writes the variable whole; FALSE with "cannot write NAME: reason" when refused.
bool WriteStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, UINT32 Attributes,
                        const std::vector<UINT8>& Data, std::string* Why);

// Removes the variable (both of its files, if both exist); an absent one is no fault.
bool DeleteStoreVariable(const VARIABLE_STORE& Store, const std::string& Name, std::string* Why);

// Writes Bytes to the file at Path ("-": standard output) in one write(): a file on
// efivarfs takes each write() as a whole variable. FALSE with the reason.
bool WriteFileInOneCall(const std::string& Path, const std::vector<UINT8>& Bytes, const STORE_CALLS* Calls,
                        std::string* Why);
