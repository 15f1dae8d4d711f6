#include "host/bootconfig/DiskPartitions.h"

#include <blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// One partition as libblkid gives it: start and size in 512-byte units, whatever the
// block size the table was read at.
struct PROBED_ENTRY {
  int Number;
  UINT64 Start;
  UINT64 Size;
  std::string Uuid;
  bool Extended;
  bool Logical;
};

// What one probe found, copied out of libblkid's records.
struct PROBED_TABLE {
  std::string Type;  // "gpt", "dos", "PMBR" (a protective MBR and no valid GPT header), another, "" for none
  std::string Id;    // GPT: the disk GUID; MBR: the disk signature, eight hexadecimal digits
  UINT64 Offset;     // of the table in bytes; for a GPT, of the header that was read
  std::vector<PROBED_ENTRY> Entries;
};

enum PROBE_RESULT { ProbeFound, ProbeNothing, ProbeUnreadable, ProbeAmbivalent };

bool Fail(std::string* Why, const std::string& Reason) {
  *Why = Reason;
  return false;
}

std::string SystemReason(int Error) { return Error != 0 ? std::string(": ") + std::strerror(Error) : ""; }

void CopyTable(blkid_probe Probe, PROBED_TABLE* Table) {
  const char* Type = NULL;
  if (blkid_probe_lookup_value(Probe, "PTTYPE", &Type, NULL) == 0) Table->Type = Type;
  blkid_partlist List = blkid_probe_get_partitions(Probe);
  blkid_parttable Root = List != NULL ? blkid_partlist_get_table(List) : NULL;
  if (Root == NULL) return;
  const char* Id = blkid_parttable_get_id(Root);
  Table->Id = Id != NULL ? Id : "";
  Table->Offset = (UINT64)blkid_parttable_get_offset(Root);
  int Count = blkid_partlist_numof_partitions(List);
  for (int Index = 0; Index < Count; ++Index) {
    blkid_partition Entry = blkid_partlist_get_partition(List, Index);
    // A table nested in a partition (a BSD label in an MBR slot) is not the disk's table.
    if (Entry == NULL || blkid_partition_get_table(Entry) != Root) continue;
    const char* Uuid = blkid_partition_get_uuid(Entry);
    Table->Entries.push_back({blkid_partition_get_partno(Entry), (UINT64)blkid_partition_get_start(Entry),
                              (UINT64)blkid_partition_get_size(Entry), Uuid != NULL ? Uuid : "",
                              blkid_partition_is_extended(Entry) != 0, blkid_partition_is_logical(Entry) != 0});
  }
}

// The partition table libblkid finds reading the device at BlockSize.
PROBE_RESULT ProbeTable(int Descriptor, UINT32 BlockSize, PROBED_TABLE* Table, int* Error) {
  *Table = PROBED_TABLE{"", "", 0, {}};
  blkid_probe Probe = blkid_new_probe();
  if (Probe == NULL) {
    *Error = ENOMEM;
    return ProbeUnreadable;
  }
  PROBE_RESULT Result = ProbeUnreadable;
  errno = 0;
  if (blkid_probe_set_device(Probe, Descriptor, 0, 0) == 0 && blkid_probe_set_sectorsize(Probe, BlockSize) == 0 &&
      blkid_probe_enable_superblocks(Probe, 0) == 0 && blkid_probe_enable_partitions(Probe, 1) == 0) {
    int Found = blkid_do_safeprobe(Probe);
    if (Found == 0) CopyTable(Probe, Table);
    Result = Found == 0 ? ProbeFound : Found == 1 ? ProbeNothing : Found == -2 ? ProbeAmbivalent : ProbeUnreadable;
  }
  *Error = errno;
  blkid_free_probe(Probe);
  return Result;
}

std::string BlockSizeText(UINT32 BlockSize) { return std::to_string(BlockSize) + "-byte sectors"; }

// For an image read at the wrong block size: the common other one at which it holds a GPT.
std::string OtherBlockSizeHint(int Descriptor, UINT32 BlockSize) {
  for (UINT32 Other : {512u, 4096u}) {
    PROBED_TABLE Table;
    int Error = 0;
    if (Other == BlockSize || ProbeTable(Descriptor, Other, &Table, &Error) != ProbeFound || Table.Type != "gpt") continue;
    return "; at " + BlockSizeText(Other) + " it holds a GPT (--sector-size " + std::to_string(Other) + ")";
  }
  return "";
}

// A block device that is a partition of another disk has its own "partition" in sysfs.
bool IsPartitionDevice(const struct stat& Status) {
  std::string Path = "/sys/dev/block/" + std::to_string(major(Status.st_rdev)) + ":" +
                     std::to_string(minor(Status.st_rdev)) + "/partition";
  return access(Path.c_str(), F_OK) == 0;
}

std::string NumberList(const std::vector<PROBED_ENTRY>& Entries) {
  std::string Text;
  for (const PROBED_ENTRY& Entry : Entries) Text += (Text.empty() ? "" : ", ") + std::to_string(Entry.Number);
  return Text.empty() ? "none" : Text;
}

std::string UpperCase(std::string Text) {
  for (char& Character : Text) Character = (char)std::toupper((unsigned char)Character);
  return Text;
}

// The partition of that number in a GPT or MBR libblkid found, as an HD node names it.
bool TakeEntry(const std::string& Device, const PROBED_TABLE& Table, UINT32 Number, UINT32 BlockSize,
               DISK_PARTITION* Partition, std::vector<std::string>* Warnings, std::string* Why) {
  bool Gpt = Table.Type == "gpt";
  const char* Name = Gpt ? "GPT" : "MBR";
  const PROBED_ENTRY* Found = NULL;
  for (const PROBED_ENTRY& Entry : Table.Entries) {
    if (Entry.Number >= 0 && (UINT32)Entry.Number == Number) Found = &Entry;
  }
  if (Found == NULL) {
    return Fail(Why, Device + ": its " + Name + " has no partition " + std::to_string(Number) + " (it has " +
                         NumberList(Table.Entries) + ")");
  }
  if (Found->Extended) {
    return Fail(Why, Device + ": partition " + std::to_string(Number) +
                         " is an extended partition, which holds logical partitions, not files");
  }
  if (Found->Logical) {
    return Fail(Why, Device + ": partition " + std::to_string(Number) +
                         " is a logical partition; an MBR HD node names the primary partitions 1 to 4 only");
  }
  UINT32 Units = BlockSize / 512;
  DISK_PARTITION Taken = {Gpt ? PartitionSchemeGpt : PartitionSchemeMbr, Number, Found->Start / Units,
                          Found->Size / Units, "", 0, BlockSize};
  if (Gpt) {
    if (Found->Uuid.size() != 36) return Fail(Why, Device + ": partition " + std::to_string(Number) + " has no unique GUID");
    Taken.Guid = UpperCase(Found->Uuid);
    // libblkid falls back on the backup header when the primary one is damaged; the
    // offset of the table is the header it read.
    if (Table.Offset != BlockSize) {
      Warnings->push_back(Device + ": the primary GPT header at LBA 1 is damaged; partition " + std::to_string(Number) +
                          " is read from the backup header at LBA " + std::to_string(Table.Offset / BlockSize));
    }
  } else {
    // libblkid gives no id for a signature of zero.
    char* End = NULL;
    unsigned long Signature = Table.Id.empty() ? 0 : std::strtoul(Table.Id.c_str(), &End, 16);
    if (!Table.Id.empty() && (Table.Id.size() != 8 || *End != 0)) {
      return Fail(Why, Device + ": the MBR's disk signature cannot be read");
    }
    Taken.DiskSignature = (UINT32)Signature;
    if (Signature == 0) {
      Warnings->push_back(Device + ": the MBR's disk signature is 0x00000000; firmware may take another disk without "
                                   "one for this one");
    }
  }
  *Partition = Taken;
  return true;
}

bool ReadOpened(int Descriptor, const std::string& Device, UINT32 Number, UINT32 BlockSize, DISK_PARTITION* Partition,
                std::vector<std::string>* Warnings, std::string* Why) {
  struct stat Status;
  if (fstat(Descriptor, &Status) != 0) return Fail(Why, "cannot read " + Device + SystemReason(errno));
  bool Block = S_ISBLK(Status.st_mode);
  if (!Block && !S_ISREG(Status.st_mode)) return Fail(Why, Device + " is not a block device or a disk image file");
  if (Block) {
    int DeviceBlockSize = 0;
    if (ioctl(Descriptor, BLKSSZGET, &DeviceBlockSize) != 0 || DeviceBlockSize < MIN_BLOCK_SIZE) {
      return Fail(Why, "cannot read the sector size of " + Device + SystemReason(errno));
    }
    if (BlockSize != 0 && BlockSize != (UINT32)DeviceBlockSize) {
      return Fail(Why, Device + " is a block device of " + BlockSizeText((UINT32)DeviceBlockSize) +
                           "; --sector-size is for disk image files");
    }
    BlockSize = (UINT32)DeviceBlockSize;
  }
  if (BlockSize == 0) BlockSize = DEFAULT_IMAGE_BLOCK_SIZE;
  off_t Size = lseek(Descriptor, 0, SEEK_END);
  if (Size < 0) return Fail(Why, "cannot read " + Device + SystemReason(errno));
  UINT64 Blocks = (UINT64)Size / BlockSize;

  PROBED_TABLE Table;
  int Error = 0;
  PROBE_RESULT Result = ProbeTable(Descriptor, BlockSize, &Table, &Error);
  if (Result == ProbeUnreadable) return Fail(Why, "cannot read " + Device + SystemReason(Error));
  if (Result == ProbeAmbivalent) return Fail(Why, Device + " holds more than one kind of partition table");
  if (Table.Type == "gpt" || Table.Type == "dos") {
    return TakeEntry(Device, Table, Number, BlockSize, Partition, Warnings, Why);
  }
  std::string Hint = Block ? "" : OtherBlockSizeHint(Descriptor, BlockSize);
  if (Table.Type == "PMBR") {
    std::string Backup = Blocks > 1 ? " and the backup at LBA " + std::to_string(Blocks - 1) : "";
    return Fail(Why, Device + " has a protective MBR but no valid GPT header at " + BlockSizeText(BlockSize) +
                         " (the primary at LBA 1" + Backup + " are damaged or missing)" + Hint);
  }
  if (!Table.Type.empty()) {
    return Fail(Why, Device + " holds a partition table of type " + Table.Type +
                         "; an HD node names partitions of a GPT or an MBR only");
  }
  if (Block && IsPartitionDevice(Status)) {
    return Fail(Why, Device + " holds no partition table: it is a partition itself (name the whole disk)");
  }
  return Fail(Why, Device + " holds no partition table (GPT or MBR) at " + BlockSizeText(BlockSize) + Hint);
}

}  // namespace

bool ReadDiskPartition(const std::string& Device, UINT32 Number, UINT32 BlockSize, DISK_PARTITION* Partition,
                       std::vector<std::string>* Warnings, std::string* Why) {
  struct stat Status;
  if (stat(Device.c_str(), &Status) != 0) return Fail(Why, "cannot read " + Device + SystemReason(errno));
  // A FIFO or a terminal would block the open or the probe: refused before either.
  if (!S_ISBLK(Status.st_mode) && !S_ISREG(Status.st_mode)) {
    return Fail(Why, Device + " is not a block device or a disk image file");
  }
  int Descriptor = open(Device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Descriptor < 0) return Fail(Why, "cannot read " + Device + SystemReason(errno));
  bool Read = ReadOpened(Descriptor, Device, Number, BlockSize, Partition, Warnings, Why);
  close(Descriptor);
  return Read;
}
