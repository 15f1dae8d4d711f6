#include "host/files/FileRead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Failure(const char* What, const std::string& Path, int Reason) {
  return std::string("cannot ") + What + " " + (Path == "-" ? "standard input" : Path) + ": " +
         std::strerror(Reason);
}

const char* KindName(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a directory";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "not a regular file";
}

// Opens Path without blocking (a FIFO with no writer would) and checks what it is.
int OpenRegular(const std::string& Path, std::string* Why) {
  struct stat Status;
  if (stat(Path.c_str(), &Status) != 0) {
    *Why = Failure("open", Path, errno);
    return -1;
  }
  if (!S_ISREG(Status.st_mode)) {
    *Why = Path + " is " + KindName(Status.st_mode) + ", not a regular file";
    return -1;
  }
  int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Descriptor < 0) {
    *Why = Failure("open", Path, errno);
    return -1;
  }
  // It may have been replaced between the two looks.
  if (fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    close(Descriptor);
    *Why = Path + " is not a regular file";
    return -1;
  }
  return Descriptor;
}

}  // namespace

bool ReadWholeFile(const std::string& Path, size_t Limit, FILE_KIND Kind, std::vector<UINT8>* Bytes,
                   std::string* Why) {
  bool Standard = Path == "-";
  int Descriptor = 0;
  if (!Standard && Kind == RegularFileOnly) {
    Descriptor = OpenRegular(Path, Why);
    if (Descriptor < 0) return false;
  } else if (!Standard) {
    Descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Descriptor < 0) {
      *Why = Failure("open", Path, errno);
      return false;
    }
  }
  std::vector<UINT8> Out;
  UINT8 Chunk[65536];
  int Reason = 0;
  for (;;) {
    ssize_t Got = read(Descriptor, Chunk, sizeof(Chunk));
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) {
      Reason = errno;
      break;
    }
    if (Got == 0 || Out.size() > Limit) break;
    Out.insert(Out.end(), Chunk, Chunk + Got);
  }
  if (!Standard) close(Descriptor);
  if (Reason != 0) {
    *Why = Failure("read", Path, Reason);
    return false;
  }
  if (Out.size() > Limit) {
    *Why = (Standard ? std::string("standard input") : Path) + " is larger than " + std::to_string(Limit) +
           " bytes";
    return false;
  }
  *Bytes = Out;
  return true;
}

bool ForEachLine(const std::string& Path, const std::function<bool(size_t Number, const std::string& Line)>& Each,
                 std::string* Why) {
  bool Standard = Path == "-";
  std::FILE* File = Standard ? stdin : std::fopen(Path.c_str(), "rb");
  if (File == NULL) {
    *Why = Failure("open", Path, errno);
    return false;
  }
  char* Buffer = NULL;
  size_t Size = 0;
  size_t Number = 0;
  for (;;) {
    errno = 0;
    ssize_t Got = getline(&Buffer, &Size, File);
    if (Got < 0) break;
    size_t Length = (size_t)Got;
    if (Length > 0 && Buffer[Length - 1] == '\n') --Length;
    if (Length > 0 && Buffer[Length - 1] == '\r') --Length;
    if (!Each(++Number, std::string(Buffer, Length))) break;
  }
  int Reason = errno;
  bool Failed = std::ferror(File) != 0 || Reason == ENOMEM;
  std::free(Buffer);
  if (!Standard) std::fclose(File);
  if (Failed) {
    // A line too long for the memory left is no fault of the file.
    *Why = Reason == ENOMEM ? std::string("out of memory") : Failure("read", Path, Reason != 0 ? Reason : EIO);
    return false;
  }
  return true;
}

bool ForEachDirectoryName(const std::string& Directory, const std::function<void(const std::string& Name)>& Each,
                          std::string* Why) {
  DIR* Handle = opendir(Directory.c_str());
  if (Handle == NULL) {
    *Why = "cannot read directory " + Directory + ": " + std::strerror(errno);
    return false;
  }
  for (;;) {
    errno = 0;
    struct dirent* Entry = readdir(Handle);
    if (Entry == NULL) break;
    Each(Entry->d_name);
  }
  int Reason = errno;
  closedir(Handle);
  if (Reason != 0) {
    *Why = "cannot read directory " + Directory + ": " + std::strerror(Reason);
    return false;
  }
  return true;
}
