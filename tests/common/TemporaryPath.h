// Where the test and benchmark programs put their temporary files and directories:
// under $TMPDIR when it is set and not empty, else under /tmp, as mktemp(1) chooses. No
// GoogleTest here, so the benchmarks use it too.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace testkit {

inline std::string TemporaryRoot() {
  const char* Directory = std::getenv("TMPDIR");
  return Directory != nullptr && *Directory != 0 ? Directory : "/tmp";
}

// A fresh directory ROOT/PREFIX-XXXXXX, made for this caller alone; "" when it cannot be
// made.
inline std::string MakeTemporaryDirectory(const std::string& Prefix) {
  std::string Name = TemporaryRoot() + "/" + Prefix + "-XXXXXX";
  return mkdtemp(&Name[0]) != nullptr ? Name : std::string();
}

// A fresh file ROOT/PREFIX-XXXXXX, open for reading and writing: its descriptor, and its
// name in *Path; -1 when it cannot be made.
inline int MakeTemporaryFile(const std::string& Prefix, std::string* Path) {
  std::string Name = TemporaryRoot() + "/" + Prefix + "-XXXXXX";
  int Descriptor = mkstemp(&Name[0]);
  *Path = Descriptor >= 0 ? Name : std::string();
  return Descriptor;
}

}  // namespace testkit
