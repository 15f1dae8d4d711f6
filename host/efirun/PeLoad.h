// Loading an image in-process in one call, for programs that run its code themselves (the
// image library backend): the file read, validated, its exports read, and mapped.
#pragma once
#include <string>
#include <vector>

#include "host/efirun/PeExports.h"
#include "host/efirun/PeImage.h"

// An image file is at most this large; the size is checked before anything is read.
#define PE_MAX_FILE_SIZE (16u << 20)

// The bytes of a regular file of at most PE_MAX_FILE_SIZE bytes; FALSE with a reason for
// anything else (a FIFO or device is refused without waiting on it).
bool ReadPeFile(const std::string& Path, std::vector<UINT8>* Bytes, std::string* Error);

// Validation, exports and mapping of File; FALSE with a reason, nothing mapped.
bool LoadPeImage(const std::vector<UINT8>& File, LOADED_IMAGE* Image, std::vector<PE_EXPORT>* Exports,
                 std::string* Error);
