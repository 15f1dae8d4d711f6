// Reading a host tool's input: whole files with a bound, and files line by line. Every read
// error is reported; none is taken for the end of the input.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

enum FILE_KIND {
  AnyFile,          // whatever the user named: a pipe or a device may be meant
  RegularFileOnly,  // anything else is refused before it is opened for reading
  // A regular file itself, never through a symbolic link: the files of a variable
  // directory, which on efivarfs holds no links, so a link there is no variable.
  RegularFileNoLink,
};

// All of the file at Path ("-": standard input), at most Limit bytes. FALSE with the reason
// when it cannot be opened or read, holds more than Limit bytes, or is not of its kind.
bool ReadWholeFile(const std::string& Path, size_t Limit, FILE_KIND Kind, std::vector<UINT8>* Bytes,
                   std::string* Why);

// Calls Each with every line of the file ("-": standard input), numbered from 1, without
// its '\n' or "\r\n", until Each returns FALSE; a last line without '\n' counts. FALSE with
// the reason when the file cannot be opened or read.
bool ForEachLine(const std::string& Path, const std::function<bool(size_t Number, const std::string& Line)>& Each,
                 std::string* Why);

// Calls Each with the name of every entry of the directory, "." and ".." included. FALSE
// with the reason when it cannot be opened or a read of it fails part way: a listing cut
// short is never taken for the whole directory.
bool ForEachDirectoryName(const std::string& Directory, const std::function<void(const std::string& Name)>& Each,
                          std::string* Why);

// Texts read whole (a path's hexadecimal, a path text) are refused past this size.
#define MAX_TEXT_INPUT_SIZE (64u * 1024 * 1024)
