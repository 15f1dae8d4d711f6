// The file that keeps the simulated CMOS between runs. It is checked whole before the image
// runs, so that a run never ends with nowhere to keep what the image wrote, and replaced
// whole after it, so that a failed save leaves the old contents as they were.
#pragma once
#include <sys/types.h>

#include <string>

#include "host/efirun/CmosStore.h"

struct CMOS_FILE {
  std::string Path;  // the file replaced at the save, a symbolic link resolved
  bool Existed;
  mode_t Mode;       // kept by the replacement of an existing file
  int Descriptor;    // holds the lock: the file's own, or its directory's while it is missing
  bool InPlace;      // the file has other names (hard links), which the save must keep
};

// A missing file whose directory takes a new file gives a zero-filled CMOS; an existing one
// must be a regular file of exactly 128 bytes that efirun may read and write. Runs on one
// file take turns: the file (or the directory of a missing one) is locked from here until
// ReleaseCmosFile, so a run reads what the run before it saved.
bool OpenCmosFile(const std::string& Path, CMOS_FILE* File, CMOS_STORE* Store, std::string* Error);

// Writes a temporary file beside the CMOS file, under a short name of efirun's own, and
// renames it over it; a file with other names is written in place instead, and its old
// bytes are written back when that fails.
bool SaveCmosFile(const CMOS_FILE& File, const CMOS_STORE& Store, std::string* Error);

// Gives the lock up, after the save.
VOID ReleaseCmosFile(CMOS_FILE* File);
