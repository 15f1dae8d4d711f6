// A path to a loader on a disk's partition, made from the partition table instead of typed:
// the flags --disk, --part, --loader and --sector-size that disk-path and boot-add share,
// and the short-form path text they give, HD(...)/\LOADER, which firmware completes with
// the disk's own path.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/DiskPartitions.h"
#include "host/devpath-tool/ToolOptions.h"

struct DISK_FLAGS {
  TOOL_VALUE Disk;
  TOOL_VALUE Part;
  TOOL_VALUE Loader;
  TOOL_VALUE SectorSize;
};

// The option rows of the flags; without WithDisk, DEVICE is the command's argument.
std::vector<TOOL_OPTION> DiskOptionRows(DISK_FLAGS* Flags, bool WithDisk);
bool AnyDiskFlag(const DISK_FLAGS& Flags);

// "EFI/debian/grubx64.efi" and "\EFI\debian\grubx64.efi" alike: "\EFI\debian\grubx64.efi".
// FALSE with the reason for an empty name (a doubled or final separator), text that is not
// UTF-8, a control character, and ',', '(' or ')', which a path text cannot hold.
bool LoaderPathText(const std::string& Loader, std::string* Text, std::string* Why);

// HD(N,GPT,GUID,0xSTART,0xSIZE) or HD(N,MBR,0xSIGNATURE,0xSTART,0xSIZE).
std::string HardDriveText(const DISK_PARTITION& Partition);

// The path text of the flags, with Device the disk (--disk, or the command's argument).
// EXIT_OK, or a usage error for a flag's value, or a bad input with its line on stderr; the
// warnings of the reading go to stderr either way.
int DiskPathText(const char* Command, const std::string& Device, const DISK_FLAGS& Flags, std::string* Text);

// The path of a command that takes PATH-TEXT or --disk and its flags: the one argument, or
// the disk's path text. HasPath FALSE when Positional is empty and no disk flag is given;
// a usage error for both, for more than one argument, or for disk flags without --disk.
int PathTextOrDisk(const char* Command, const std::vector<std::string>& Positional, const DISK_FLAGS& Flags,
                   std::string* Text, bool* HasPath);

int RunDiskPath(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
