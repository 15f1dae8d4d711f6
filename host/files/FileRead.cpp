#include "host/files/FileRead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

std::string Failure(const char* What, const std::string& Path, int Reason) {
  return std::string("cannot ") + What + " " + (Path == "-" ? "standard input" : Path) + ": " +
         std::strerror(Reason);
}

const char* KindName(mode_t Mode) {
  if (S_ISLNK(Mode)) return "a symbolic link";
  if (S_ISDIR(Mode)) return "a directory";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "not a regular file";
}

// Opens Path without blocking (a FIFO with no writer would) and checks what it is; a
// symbolic link as the last name is refused, not followed, unless FollowLink.
int OpenRegular(const std::string& Path, bool FollowLink, std::string* Why) {
  struct stat Status;
  if ((FollowLink ? stat(Path.c_str(), &Status) : lstat(Path.c_str(), &Status)) != 0) {
    *Why = Failure("open", Path, errno);
    return -1;
  }
  if (!S_ISREG(Status.st_mode)) {
    *Why = Path + " is " + KindName(Status.st_mode) + ", not a regular file";
    return -1;
  }
  int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW));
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

// Lines are read in blocks this large and cut at each '\n' in them with one memchr.
const size_t kLineBlockSize = 64 * 1024;

// Adds [Start, Stop) to the line; FALSE when the memory for it runs out.
bool Gather(std::string* Line, const char* Start, const char* Stop) {
  try {
    Line->append(Start, Stop);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const std::string& WithoutCarriageReturn(std::string* Line) {
  if (!Line->empty() && Line->back() == '\r') Line->pop_back();
  return *Line;
}

}  // namespace

bool ReadWholeFile(const std::string& Path, size_t Limit, FILE_KIND Kind, std::vector<UINT8>* Bytes,
                   std::string* Why) {
  bool Standard = Path == "-";
  int Descriptor = 0;
  if (!Standard && Kind != AnyFile) {
    Descriptor = OpenRegular(Path, Kind == RegularFileOnly, Why);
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
  int Descriptor = Standard ? 0 : open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) {
    *Why = Failure("open", Path, errno);
    return false;
  }
  std::vector<char> Block(kLineBlockSize);
  // The line being read: what the blocks so far held of it. One string for every line,
  // so a line no longer than one before it costs no allocation.
  std::string Line;
  size_t Number = 0;
  int Reason = 0;
  bool Going = true;
  while (Going && Reason == 0) {
    ssize_t Got = read(Descriptor, Block.data(), Block.size());
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) Reason = errno;
    if (Got <= 0) break;
    const char* Start = Block.data();
    const char* End = Start + Got;
    while (Going && Start < End) {
      const char* Newline = (const char*)std::memchr(Start, '\n', (size_t)(End - Start));
      const char* Stop = Newline != NULL ? Newline : End;
      if (!Gather(&Line, Start, Stop)) {
        Reason = ENOMEM;
        break;
      }
      if (Newline == NULL) break;
      Start = Newline + 1;
      Going = Each(++Number, WithoutCarriageReturn(&Line));
      Line.clear();
    }
  }
  // A last line without '\n' counts, also when a read error cut it short.
  if (Going && Reason != ENOMEM && !Line.empty()) Each(++Number, WithoutCarriageReturn(&Line));
  if (!Standard) close(Descriptor);
  if (Reason != 0) {
    // A line too long for the memory left is no fault of the file.
    *Why = Reason == ENOMEM ? std::string("out of memory") : Failure("read", Path, Reason);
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
