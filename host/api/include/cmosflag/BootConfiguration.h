// A machine's boot configuration read from its variable directory (efivarfs, or a directory
// of files in its layout), as devpath boot-entries lists it, as data.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cmosflag/DevicePath.h"
#include "cmosflag/Result.h"

namespace cmosflag {

struct BootEntry {
  std::string Variable;  // "Boot0003"
  std::uint16_t Number = 0;
  bool InBootOrder = false;
  // What could be read: a bad entry keeps the fields before its fault.
  std::uint32_t Attributes = 0;
  std::string Description;         // UTF-8
  std::vector<std::string> Paths;  // the text of each instance of each path, in list order
  Bytes OptionalData;
  // "" for a whole entry; else why it is bad, or "in BootOrder, but no such variable".
  std::string Error;
};

// A variable of the configuration that could not be read, or whose value is not valid.
struct BadVariable {
  std::string Variable;
  std::string Reason;
};

struct BootConfiguration {
  std::optional<std::uint16_t> BootCurrent;
  std::optional<std::uint16_t> BootNext;
  std::optional<std::uint16_t> Timeout;  // seconds; 65535: the boot manager waits for a key
  std::optional<std::vector<std::uint16_t>> BootOrder;
  // The entries BootOrder names, in its order (a repeated number at each place), then the
  // other Boot#### variables by number.
  std::vector<BootEntry> Entries;
  // BootCurrent, BootNext, Timeout or BootOrder present but unreadable or of a wrong size.
  // (A name like an entry's but without four upper-case hexadecimal digits is no entry and
  // is passed over.)
  std::vector<BadVariable> Errors;
};

struct BootReadOptions {
  bool DisplayOnly = false;
  bool AllowShortcuts = false;
};

// An error only when the directory cannot be read (offset 0); a bad variable is part of
// the configuration. Only reads.
CMOSFLAG_API Result<BootConfiguration> ReadBootConfiguration(const std::string& Directory,
                                                             const BootReadOptions& Options = {});

}  // namespace cmosflag
