// Load options, the data of a Boot#### variable: read into a plain record with every bound
// checked, and built back to their bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmosflag/DevicePath.h"
#include "cmosflag/Result.h"

namespace cmosflag {

// Bits of LoadOption::Attributes.
constexpr std::uint32_t kLoadOptionActive = 0x00000001;
constexpr std::uint32_t kLoadOptionForceReconnect = 0x00000002;
constexpr std::uint32_t kLoadOptionHidden = 0x00000008;
constexpr std::uint32_t kLoadOptionCategory = 0x00001F00;  // 0: boot, 0x100: application

struct LoadOption {
  std::uint32_t Attributes = kLoadOptionActive;
  // UTF-8; a UTF-16 unit that stands for no character (a lone surrogate) reads as U+FFFD.
  std::string Description;
  // The file path list: one or more whole device paths, each with its end node (a path's
  // instances stay inside it, apart by end-of-instance nodes). The first names the image.
  std::vector<Bytes> Paths;
  Bytes OptionalData;
};

// The load option the bytes hold, whole; an error's offset counts bytes from its start.
CMOSFLAG_API Result<LoadOption> ParseLoadOption(const std::uint8_t* Data, std::size_t Size);
CMOSFLAG_API Result<LoadOption> ParseLoadOption(const Bytes& Data);

// The bytes of the load option. Refused: no path, a path that is not one whole device path
// (the offset counts bytes in that path, the reason names it: "path 2: ..."), a description
// that is not UTF-8 or holds a NUL (the offset counts its bytes), paths longer together
// than 65535 bytes.
CMOSFLAG_API Result<Bytes> BuildLoadOption(const LoadOption& Option);

}  // namespace cmosflag
