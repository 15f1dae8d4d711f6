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
};

// A missing file whose directory takes a new file gives a zero-filled CMOS; an existing one
// must be a regular file of exactly 128 bytes that efirun may read and write.
bool OpenCmosFile(const std::string& Path, CMOS_FILE* File, CMOS_STORE* Store, std::string* Error);

// Writes a temporary file beside the CMOS file and renames it over it.
bool SaveCmosFile(const CMOS_FILE& File, const CMOS_STORE& Store, std::string* Error);
