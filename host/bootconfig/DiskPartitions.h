// One partition of the partition table of a block device or a disk image file, read with
// libblkid: what a hard drive node holds of it.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

enum PARTITION_SCHEME { PartitionSchemeMbr, PartitionSchemeGpt };

struct DISK_PARTITION {
  PARTITION_SCHEME Scheme;
  UINT32 Number;        // the entry's number in its table, from 1
  UINT64 FirstBlock;    // in the disk's logical blocks
  UINT64 Blocks;
  std::string Guid;     // GPT: the partition's unique GUID, 8-4-4-4-12 in upper case
  UINT32 DiskSignature; // MBR: the disk signature
  UINT32 BlockSize;     // the logical block size the table was read at
};

// An image file has no block size of its own; --sector-size gives another.
#define DEFAULT_IMAGE_BLOCK_SIZE 512
#define MIN_BLOCK_SIZE 512
#define MAX_BLOCK_SIZE 65536

// Partition Number of Device. BlockSize 0 takes the device's own (BLKSSZGET) for a block
// device and DEFAULT_IMAGE_BLOCK_SIZE for an image file; a block device refuses any other.
// FALSE with the one-line reason when the device cannot be read, holds no GPT or MBR, its
// GPT has no valid header, or Number is not a partition an HD node can name. Warnings get
// what the caller should say while going on: the backup GPT header serving for a damaged
// primary one, an MBR disk without a signature.
bool ReadDiskPartition(const std::string& Device, UINT32 Number, UINT32 BlockSize, DISK_PARTITION* Partition,
                       std::vector<std::string>* Warnings, std::string* Why);
