// UEFI device paths for Linux programs: binary paths to UTF-8 text and back, and the
// report of a text that is not read as its writer meant it. No set-up; every call may run
// in any thread at the same time as any other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmosflag/Result.h"

namespace cmosflag {

using Bytes = std::vector<std::uint8_t>;

struct ToTextOptions {
  bool DisplayOnly = false;     // the shorter forms of the nodes that have one
  bool AllowShortcuts = false;  // the named forms of well-known vendor nodes
  bool Node = false;            // the bytes are one node of exactly its Length
};

// The text of a whole device path (up to and including its end node, and nothing after it),
// or of one node. An error's offset counts bytes.
CMOSFLAG_API Result<std::string> ToText(const std::uint8_t* Data, std::size_t Size, const ToTextOptions& Options = {});
CMOSFLAG_API Result<std::string> ToText(const Bytes& Path, const ToTextOptions& Options = {});

struct FromTextOptions {
  bool Node = false;    // the text is one node's
  bool Strict = false;  // refuse a text with findings (see ReadText), at the first of them
};

// The path a UTF-8 text names, with its end node, or the one node. Besides the node texts
// of the tables, File(...) and FvVol(...) of Linux boot listings are read as the file path
// and Fv nodes they stand for. An error's offset counts characters.
CMOSFLAG_API Result<Bytes> FromText(std::string_view Text, const FromTextOptions& Options = {});

// A place in the text that was not read as written.
struct Finding {
  std::size_t Offset = 0;  // characters, as Error::Offset counts them
  std::string Message;     // "Pci parameter 1 \"0x1G\" is stored as 0x1"
};

// What devpath from-text --strict reports beside the path.
struct TextReading {
  Bytes Path;
  // Parameters not stored as written and texts that read as something else (a file path
  // written with '/', an HD node without its partition's start and size, ...), in text
  // order: the findings that make a strict reading fail.
  std::vector<Finding> Findings;
  // Pasted forms (File(...), FvVol(...)) read as standard nodes: never a failure. Each
  // Message is a whole sentence that names its offset.
  std::vector<Finding> Rewritten;
};

// The path and the findings; an error only for a text the library refuses (Options.Strict
// is ignored here: the findings are the report).
CMOSFLAG_API Result<TextReading> ReadText(std::string_view Text, const FromTextOptions& Options = {});

}  // namespace cmosflag
