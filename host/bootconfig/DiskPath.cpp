// devpath disk-path, and the disk flags boot-add takes: a partition's HD node text from the
// partition table, and the loader's file path after it.
#include "host/bootconfig/DiskPath.h"

#include <cstdio>

#include "host/bootconfig/BootCommandTable.h"
#include "host/devpath-tool/PathTextReading.h"
#include "host/devpath-tool/ToolCommand.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const char kCommand[] = "disk-path";

// (65535 - 4 header bytes) / 2, less the terminator.
const size_t MAX_LOADER_UNITS = 32764;

bool Fail(std::string* Why, const std::string& Reason) {
  *Why = Reason;
  return false;
}

// Decimal digits only, Low to High.
bool ParseDecimalFlag(const std::string& Text, UINT64 Low, UINT64 High, UINT64* Value) {
  if (Text.empty() || Text.size() > 10 || Text.find_first_not_of("0123456789") != std::string::npos) return false;
  UINT64 Parsed = std::stoull(Text);
  if (Parsed < Low || Parsed > High) return false;
  *Value = Parsed;
  return true;
}

bool IsPowerOfTwo(UINT64 Value) { return Value != 0 && (Value & (Value - 1)) == 0; }

std::string Hex64(UINT64 Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", (unsigned long long)Value);
  return Text;
}

}  // namespace

std::vector<TOOL_OPTION> DiskOptionRows(DISK_FLAGS* Flags, bool WithDisk) {
  std::vector<TOOL_OPTION> Rows = {
      {"--part", nullptr, &Flags->Part},
      {"--loader", nullptr, &Flags->Loader},
      {"--sector-size", nullptr, &Flags->SectorSize},
  };
  if (WithDisk) Rows.insert(Rows.begin(), {"--disk", nullptr, &Flags->Disk});
  return Rows;
}

bool AnyDiskFlag(const DISK_FLAGS& Flags) {
  return Flags.Disk.Given || Flags.Part.Given || Flags.Loader.Given || Flags.SectorSize.Given;
}

bool LoaderPathText(const std::string& Loader, std::string* Text, std::string* Why) {
  if (Loader.empty()) return Fail(Why, "--loader is empty");
  std::u16string Wide;
  size_t BadOffset = 0;
  if (!Utf8ToUtf16(Loader, &Wide, &BadOffset)) {
    return Fail(Why, "--loader is not UTF-8 at byte offset " + std::to_string(BadOffset));
  }
  std::string Path;
  for (size_t Index = 0; Index < Loader.size(); ++Index) {
    char Character = Loader[Index];
    std::string At = " at byte offset " + std::to_string(Index);
    if (Character == '/' || Character == '\\') {
      bool Empty = Index + 1 == Loader.size() || Loader[Index + 1] == '/' || Loader[Index + 1] == '\\';
      if (Empty) return Fail(Why, "--loader has an empty name after the separator" + At);
      Path += '\\';
      continue;
    }
    if ((unsigned char)Character < 0x20 || Character == 0x7F) return Fail(Why, "--loader has a control character" + At);
    // The path text would split at ',' and read '(' and ')' as a node's parameters.
    if (Character == ',' || Character == '(' || Character == ')') {
      return Fail(Why, std::string("--loader: '") + Character + "'" + At + " cannot stand in a path text");
    }
    Path += Character;
  }
  if (Path[0] != '\\') Path.insert(0, "\\");
  // A file path node holds its UTF-16 text and terminator within a 16-bit Length.
  size_t Units = Wide.size() + (Loader[0] == '/' || Loader[0] == '\\' ? 0 : 1);
  if (Units > MAX_LOADER_UNITS) {
    return Fail(Why, "--loader is " + std::to_string(Units) + " UTF-16 characters long; a file path node holds " +
                         std::to_string(MAX_LOADER_UNITS));
  }
  *Text = Path;
  return true;
}

std::string HardDriveText(const DISK_PARTITION& Partition) {
  std::string Signature = Partition.Scheme == PartitionSchemeGpt ? "GPT," + Partition.Guid
                                                                  : "MBR," + Hex32(Partition.DiskSignature);
  return "HD(" + std::to_string(Partition.Number) + "," + Signature + "," + Hex64(Partition.FirstBlock) + "," +
         Hex64(Partition.Blocks) + ")";
}

int DiskPathText(const char* Command, const std::string& Device, const DISK_FLAGS& Flags, std::string* Text) {
  std::string Prefix = std::string(Command) + ": ";
  if (!Flags.Part.Given) return UsageError(Prefix + "a disk needs --part N");
  UINT64 Number = 0;
  if (!ParseDecimalFlag(Flags.Part.Text, 1, 0xFFFFFFFFu, &Number)) {
    return UsageError(Prefix + "--part takes a partition number from 1, not '" + Flags.Part.Text + "'");
  }
  UINT64 BlockSize = 0;
  if (Flags.SectorSize.Given && (!ParseDecimalFlag(Flags.SectorSize.Text, MIN_BLOCK_SIZE, MAX_BLOCK_SIZE, &BlockSize) ||
                                 !IsPowerOfTwo(BlockSize))) {
    return UsageError(Prefix + "--sector-size takes a power of two from " + std::to_string(MIN_BLOCK_SIZE) + " to " +
                      std::to_string(MAX_BLOCK_SIZE) + ", not '" + Flags.SectorSize.Text + "'");
  }
  std::string Loader;
  std::string Why;
  if (Flags.Loader.Given && !LoaderPathText(Flags.Loader.Text, &Loader, &Why)) return InputError(Command, Why);

  DISK_PARTITION Partition;
  std::vector<std::string> Warnings;
  bool Read = ReadDiskPartition(Device, (UINT32)Number, (UINT32)BlockSize, &Partition, &Warnings, &Why);
  std::fflush(stdout);
  for (const std::string& Warning : Warnings) std::fprintf(stderr, "devpath %s: warning: %s\n", Command, Warning.c_str());
  if (!Read) return InputError(Command, Why);
  *Text = HardDriveText(Partition) + (Loader.empty() ? "" : "/" + Loader);
  return EXIT_OK;
}

int PathTextOrDisk(const char* Command, const std::vector<std::string>& Positional, const DISK_FLAGS& Flags,
                   std::string* Text, bool* HasPath) {
  std::string Prefix = std::string(Command) + ": ";
  if (Positional.size() > 1) return UsageError(std::string(Command) + " takes one PATH-TEXT argument");
  *HasPath = !Positional.empty() || AnyDiskFlag(Flags);
  if (!AnyDiskFlag(Flags)) {
    if (!Positional.empty()) *Text = Positional[0];
    return EXIT_OK;
  }
  if (!Flags.Disk.Given) return UsageError(Prefix + "--part, --loader and --sector-size go with --disk DEVICE");
  if (!Positional.empty()) return UsageError(Prefix + "a PATH-TEXT argument or --disk DEVICE, not both");
  return DiskPathText(Command, Flags.Disk.Text, Flags, Text);
}

int RunDiskPath(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  DISK_FLAGS Flags = {};
  std::vector<TOOL_OPTION> Rows = DiskOptionRows(&Flags, false);
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(kCommand, CommandOptions(kBootCommands, kCommand), Arguments, Rows.data(), (unsigned)Rows.size(),
                    &Positional, &Reason)) {
    return UsageError(Reason);
  }
  if (Positional.size() != 1) return UsageError("disk-path takes one DEVICE argument");
  std::string Text;
  int Status = DiskPathText(kCommand, Positional[0], Flags, &Text);
  if (Status != EXIT_OK) return Status;
  // The text goes through the library as boot-add would read it, so what is printed is a
  // path the library stores as written.
  PATH_TEXT_READING Reading;
  if (!ReadPathText(Library, "the path text", Text, false, &Reading, &Reason)) return InputError(kCommand, Reason);
  if (!ReportPathTextWarnings(kCommand, Reading, true)) {
    return InputError(kCommand, "the path text " + Text + " is not read as written");
  }
  std::printf("%s\n", Text.c_str());
  return EXIT_OK;
}
