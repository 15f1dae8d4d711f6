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

// A load option of any family: Boot####, Driver####, SysPrep####, PlatformRecovery####.
struct BootEntry {
  std::string Variable;  // "Boot0003", "Driver0001"
  std::uint16_t Number = 0;
  bool InBootOrder = false;  // named by its family's order (BootOrder, DriverOrder, SysPrepOrder)
  // What could be read: a bad entry keeps the fields before its fault.
  std::uint32_t Attributes = 0;
  std::string Description;         // UTF-8
  std::vector<std::string> Paths;  // the text of each instance of each path, in list order
  Bytes OptionalData;
  // "" for a whole entry; else why it is bad, or "in BootOrder, but no such variable".
  std::string Error;
};

// A console variable (ConIn, ConOut, ErrOut, ConInDev, ConOutDev, ErrOutDev) present in the
// directory.
struct Console {
  std::string Variable;
  std::vector<std::string> Paths;  // the text of each instance, one per device
  std::string Error;               // "" when the whole list reads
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
  // The same for the drivers and the system preparation applications; PlatformRecovery####
  // has no order and comes by number.
  std::optional<std::vector<std::uint16_t>> DriverOrder;
  std::vector<BootEntry> Drivers;
  std::optional<std::vector<std::uint16_t>> SysPrepOrder;
  std::vector<BootEntry> SysPrep;
  std::vector<BootEntry> PlatformRecovery;
  // In the order ConIn, ConOut, ErrOut, ConInDev, ConOutDev, ErrOutDev; only those present.
  std::vector<Console> Consoles;
  // BootCurrent, BootNext, Timeout or an order present but unreadable or of a wrong size,
  // and names like an entry's without four upper-case hexadecimal digits (Boot00a1), which
  // are no entry: in the order boot-entries reports them.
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
