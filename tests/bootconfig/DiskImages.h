// Disk images the disk tests write themselves: a GPT (protective MBR, both headers and both
// entry arrays with their CRC32s) or an MBR with primary and logical partitions, at any
// sector size, as sparse files under ${TMPDIR:-/tmp}. Written from the on-disk layouts,
// sharing no code with the tool.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/common/HexText.h"
#include "tests/common/TemporaryPath.h"
#include "uefi/UefiBase.h"

namespace disk_images {

inline UINT32 Crc32(const std::vector<UINT8>& Bytes) {
  UINT32 Crc = 0xFFFFFFFFu;
  for (UINT8 Byte : Bytes) {
    Crc ^= Byte;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

inline void Put(std::vector<UINT8>* Bytes, size_t Offset, UINT64 Value, unsigned Width) {
  for (unsigned Index = 0; Index < Width; ++Index) (*Bytes)[Offset + Index] = (UINT8)(Value >> (8 * Index));
}

inline void PutBytes(std::vector<UINT8>* Bytes, size_t Offset, const std::vector<UINT8>& Piece) {
  for (size_t Index = 0; Index < Piece.size(); ++Index) (*Bytes)[Offset + Index] = Piece[Index];
}

const char kEspType[] = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";
const char kLinuxType[] = "0FC63DAF-8483-4772-8E79-3D69D8477DE4";

struct GptPartition {
  UINT32 Entry;  // the entry's number in the array, from 1: the partition number
  std::string Type;
  std::string Unique;
  UINT64 FirstLba;
  UINT64 LastLba;  // inclusive
};

struct GptDisk {
  UINT32 SectorSize;
  UINT64 Sectors;
  std::vector<GptPartition> Partitions;
};

struct MbrPartition {
  UINT8 Type;
  UINT32 FirstLba;
  UINT32 Sectors;
};

// One sparse file that the test owns; removed when it ends.
class DiskImage {
 public:
  explicit DiskImage(UINT64 Size) {
    Descriptor_ = testkit::MakeTemporaryFile("devpath-disk", &Path_);
    EXPECT_NE(Descriptor_, -1) << testkit::TemporaryRoot();
    EXPECT_EQ(ftruncate(Descriptor_, (off_t)Size), 0);
  }
  ~DiskImage() {
    close(Descriptor_);
    unlink(Path_.c_str());
  }
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  const std::string& Path() const { return Path_; }
  void Write(UINT64 Offset, const std::vector<UINT8>& Bytes) const {
    EXPECT_EQ(pwrite(Descriptor_, Bytes.data(), Bytes.size(), (off_t)Offset), (ssize_t)Bytes.size());
  }
  std::vector<UINT8> Read(UINT64 Offset, size_t Count) const {
    std::vector<UINT8> Bytes(Count);
    EXPECT_EQ(pread(Descriptor_, Bytes.data(), Count, (off_t)Offset), (ssize_t)Count);
    return Bytes;
  }

 private:
  std::string Path_;
  int Descriptor_;
};

// A boot sector: the 55AA mark, the disk signature and up to four entries.
inline std::vector<UINT8> BootSector(UINT32 SectorSize, UINT32 Signature, const std::vector<MbrPartition>& Entries) {
  std::vector<UINT8> Sector(SectorSize, 0);
  Put(&Sector, 440, Signature, 4);
  for (size_t Index = 0; Index < Entries.size() && Index < 4; ++Index) {
    size_t At = 446 + 16 * Index;
    Sector[At + 4] = Entries[Index].Type;
    Put(&Sector, At + 8, Entries[Index].FirstLba, 4);
    Put(&Sector, At + 12, Entries[Index].Sectors, 4);
  }
  Sector[510] = 0x55;
  Sector[511] = 0xAA;
  return Sector;
}

// The GPT of Disk with its protective MBR; the image holds Disk.Sectors sectors.
inline void WriteGpt(const DiskImage& Image, const GptDisk& Disk) {
  const UINT32 kEntries = 128;
  const UINT32 kEntrySize = 128;
  UINT64 ArraySectors = (kEntries * kEntrySize + Disk.SectorSize - 1) / Disk.SectorSize;
  UINT64 Last = Disk.Sectors - 1;
  UINT64 Protected = Last > 0xFFFFFFFFu ? 0xFFFFFFFFu : Last;
  Image.Write(0, BootSector(Disk.SectorSize, 0, {{0xEE, 1, (UINT32)Protected}}));

  std::vector<UINT8> Array(kEntries * kEntrySize, 0);
  for (const GptPartition& Partition : Disk.Partitions) {
    size_t At = (Partition.Entry - 1) * kEntrySize;
    PutBytes(&Array, At, testkit::GuidBytes(Partition.Type));
    PutBytes(&Array, At + 16, testkit::GuidBytes(Partition.Unique));
    Put(&Array, At + 32, Partition.FirstLba, 8);
    Put(&Array, At + 40, Partition.LastLba, 8);
    Put(&Array, At + 56, 'p', 2);  // the name "p"
  }
  // Each header names itself and the other one, and its own copy of the array.
  auto Header = [&](UINT64 Self, UINT64 Other, UINT64 ArrayLba) {
    std::vector<UINT8> Sector(Disk.SectorSize, 0);
    PutBytes(&Sector, 0, {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'});
    Put(&Sector, 8, 0x00010000, 4);
    Put(&Sector, 12, 92, 4);
    Put(&Sector, 24, Self, 8);
    Put(&Sector, 32, Other, 8);
    Put(&Sector, 40, 2 + ArraySectors, 8);
    Put(&Sector, 48, Last - 1 - ArraySectors, 8);
    PutBytes(&Sector, 56, testkit::GuidBytes("5A5A5A5A-1111-2222-3333-444455556666"));
    Put(&Sector, 72, ArrayLba, 8);
    Put(&Sector, 80, kEntries, 4);
    Put(&Sector, 84, kEntrySize, 4);
    Put(&Sector, 88, Crc32(Array), 4);
    Put(&Sector, 16, Crc32(std::vector<UINT8>(Sector.begin(), Sector.begin() + 92)), 4);
    return Sector;
  };
  Image.Write(1 * (UINT64)Disk.SectorSize, Header(1, Last, 2));
  Image.Write(2 * (UINT64)Disk.SectorSize, Array);
  Image.Write((Last - ArraySectors) * Disk.SectorSize, Array);
  Image.Write(Last * Disk.SectorSize, Header(Last, 1, Last - ArraySectors));
}

// An MBR disk: the primary entries, and when Logical is not empty an extended partition
// (the fourth entry) whose chain of boot records holds them, one sector before each.
inline void WriteMbr(const DiskImage& Image, UINT32 SectorSize, UINT32 Signature, std::vector<MbrPartition> Primary,
                     const std::vector<MbrPartition>& Logical = {}) {
  if (!Logical.empty()) {
    UINT32 Start = Logical.front().FirstLba - 1;
    UINT32 End = Logical.back().FirstLba + Logical.back().Sectors;
    Primary.push_back({0x05, Start, End - Start});
    for (size_t Index = 0; Index < Logical.size(); ++Index) {
      UINT32 Record = Logical[Index].FirstLba - 1;
      std::vector<MbrPartition> Entries = {{Logical[Index].Type, 1, Logical[Index].Sectors}};
      if (Index + 1 < Logical.size()) {
        UINT32 Next = Logical[Index + 1].FirstLba - 1;
        Entries.push_back({0x05, Next - Start, Logical[Index + 1].Sectors + 1});
      }
      Image.Write((UINT64)Record * SectorSize, BootSector(SectorSize, 0, Entries));
    }
  }
  Image.Write(0, BootSector(SectorSize, Signature, Primary));
}

}  // namespace disk_images
