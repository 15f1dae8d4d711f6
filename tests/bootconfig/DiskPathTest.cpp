/*
 * These tests run the devpath program on disk images they build, and check its exit status,
 * standard output and standard error together. Most build a DiskImage, fill it with WriteGpt or
 * WriteMbr, and compare the HD node text the tool prints with text worked out by hand from the
 * layout. Tables of cases drive them, with the word DEVICE standing for an image path that is
 * known only at run time; OnImage puts the path into the arguments and Named into the expected
 * messages. Other tests cover a scripted sample disk, unusable devices, flag checks, loader path
 * conversion, and the variables boot-add writes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/bootconfig/DiskPath.h"
#include "tests/bootconfig/DiskImages.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace disk_images;
using namespace load_option_bytes;
using namespace tool_process;

const char kGuid1[] = "0e3a1b2c-4d5e-4f60-8a7b-9c0d1e2f3a4b";  // lower case, as partitioning tools write it
const char kGuid2[] = "6B7C8D9E-0F1A-4B2C-9D3E-4F5A6B7C8D9E";
const char kGuid5[] = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678";
// This is kGuid1 in upper case, the form the tool prints whatever case the input had. The other
// two GUIDs are upper case already, so one constant serves as both input and expected text.
const char kGuid1Text[] = "0E3A1B2C-4D5E-4F60-8A7B-9C0D1E2F3A4B";

// Entries 1, 2 and 5 used, 3 and 4 left empty: the partition number is the entry's.
GptDisk ThreePartitions(UINT32 SectorSize) {
  // Both layouts describe a 32 MiB disk (65536 * 512 = 8192 * 4096), which is why reading one at
  // the other's sector size names LBA 65535 or 8191 as the place of the backup. Partition 5 ends
  // on the last usable sector: at 512 bytes the entry array takes 32 sectors, so 65535 - 1 - 32 =
  // 65502.
  if (SectorSize == 512) {
    return {512, 65536, {{1, kEspType, kGuid1, 2048, 4095}, {2, kLinuxType, kGuid2, 4096, 32767},
                         {5, kLinuxType, kGuid5, 32768, 65502}}};
  }
  // At 4096 bytes the entry array takes 4 sectors, so the last usable one is 8191 - 1 - 4 = 8186,
  // where partition 5 ends.
  return {SectorSize, 8192, {{1, kEspType, kGuid1, 256, 511}, {2, kLinuxType, kGuid2, 512, 4095},
                             {5, kLinuxType, kGuid5, 4096, 8186}}};
}

// Start and Size are the expected hexadecimal texts, passed as literals so that no arithmetic here
// can mirror a mistake in the tool. Size is a count of sectors, while GptPartition holds an
// inclusive last LBA: 32768 to 65502 gives 65502 - 32768 + 1 = 32735, or 0x7FDF.
std::string HdGpt(unsigned Number, const std::string& Guid, const std::string& Start, const std::string& Size) {
  return "HD(" + std::to_string(Number) + ",GPT," + Guid + "," + Start + "," + Size + ")";
}

// The whole outcome of devpath on the image, whose path stands for DEVICE in the arguments.
Outcome OnImage(const DiskImage& Image, std::vector<std::string> Arguments) {
  // Arguments is a copy, so the case table keeps its placeholder. Only an argument equal to DEVICE
  // as a whole is replaced.
  for (std::string& Argument : Arguments) {
    if (Argument == "DEVICE") Argument = Image.Path();
  }
  return RunDevpath(Arguments);
}

// Puts the image's path in place of DEVICE wherever it occurs inside an expected message, unlike
// OnImage, which matches whole arguments. A text without the word, such as an empty one, comes
// back unchanged.
std::string Named(const std::string& Text, const DiskImage& Image) {
  std::string Out = Text;
  for (size_t At = Out.find("DEVICE"); At != std::string::npos; At = Out.find("DEVICE", At)) {
    Out.replace(At, 6, Image.Path());
  }
  return Out;
}

TEST(DiskPathTest, GptPartitionsAtBothSectorSizes) {
  struct Case {
    // Holds the row's own __LINE__, which SCOPED_TRACE prints when a check fails, so the failure
    // points at the row and not only at the shared loop.
    int line;
    UINT32 SectorSize;
    std::vector<std::string> Arguments;
    std::string Out;
  };
  // The rows vary the order of flags and device, the --part=2 spelling, and the separators in the
  // loader. The longest loader has 32763 characters: with the leading backslash and the
  // terminating null that is 32765 UTF-16 units, or 65530 bytes, and the 4-byte node header makes
  // 65534. One character more would give 65536, which the node's 16-bit length field cannot hold.
  const Case kCases[] = {
      {__LINE__, 512, {"disk-path", "DEVICE", "--part", "1", "--loader", "EFI/debian/grubx64.efi"},
       HdGpt(1, kGuid1Text, "0x800", "0x800") + "/\\EFI\\debian\\grubx64.efi"},
      {__LINE__, 512, {"disk-path", "--part=2", "DEVICE"}, HdGpt(2, kGuid2, "0x1000", "0x7000")},
      {__LINE__, 512, {"disk-path", "DEVICE", "--part", "5", "--sector-size", "512", "--loader", "\\vmlinuz"},
       HdGpt(5, kGuid5, "0x8000", "0x7FDF") + "/\\vmlinuz"},
      {__LINE__, 4096, {"disk-path", "DEVICE", "--sector-size", "4096", "--part", "1", "--loader", "/EFI\\BOOT/BOOTX64.EFI"},
       HdGpt(1, kGuid1Text, "0x100", "0x100") + "/\\EFI\\BOOT\\BOOTX64.EFI"},
      {__LINE__, 4096, {"disk-path", "DEVICE", "--sector-size", "4096", "--part", "2"}, HdGpt(2, kGuid2, "0x200", "0xE00")},
      {__LINE__, 4096, {"disk-path", "DEVICE", "--sector-size", "4096", "--part", "5"}, HdGpt(5, kGuid5, "0x1000", "0xFFB")},
      // The longest loader a file path node holds.
      {__LINE__, 512, {"disk-path", "DEVICE", "--part", "1", "--loader", std::string(32763, 'a')},
       HdGpt(1, kGuid1Text, "0x800", "0x800") + "/\\" + std::string(32763, 'a')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Each case gets a fresh image of exactly the size the layout states, because the backup
    // header must sit in the last sector. The empty last argument to ExpectOutcome means that a
    // sound table must produce no warning.
    DiskImage Image(ThreePartitions(c.SectorSize).Sectors * c.SectorSize);
    WriteGpt(Image, ThreePartitions(c.SectorSize));
    ExpectOutcome(OnImage(Image, c.Arguments), 0, c.Out + "\n", "");
  }
}

TEST(DiskPathTest, MbrPartitionsCarryTheDiskSignature) {
  struct Case {
    int line;
    UINT32 SectorSize;
    UINT32 Signature;
    std::vector<std::string> Arguments;
    int Status;
    std::string Out;
    std::string Err;
  };
  // Expected starts and sizes are the sector numbers of the WriteMbr call below in hexadecimal:
  // 2048 is 0x800, 1000 is 0x3E8, 4000 is 0xFA0 and 100 is 0x64. They count sectors, so they stay
  // the same at 4096 bytes. A zero signature still succeeds, with a warning on standard error,
  // while partitions 3, 4 and 5 each fail for a different reason.
  const Case kCases[] = {
      {__LINE__, 512, 0x1234ABCD, {"disk-path", "DEVICE", "--part", "1", "--loader", "EFI/a.efi"}, 0,
       "HD(1,MBR,0x1234ABCD,0x800,0x3E8)/\\EFI\\a.efi\n", ""},
      {__LINE__, 512, 0x1234ABCD, {"disk-path", "DEVICE", "--part", "2"}, 0, "HD(2,MBR,0x1234ABCD,0xFA0,0x64)\n", ""},
      {__LINE__, 4096, 0x00C0FFEE, {"disk-path", "DEVICE", "--part", "2", "--sector-size", "4096"}, 0,
       "HD(2,MBR,0x00C0FFEE,0xFA0,0x64)\n", ""},
      {__LINE__, 512, 0, {"disk-path", "DEVICE", "--part", "1"}, 0, "HD(1,MBR,0x00000000,0x800,0x3E8)\n",
       "devpath disk-path: warning: DEVICE: the MBR's disk signature is 0x00000000; firmware may take another disk "
       "without one for this one\n"},
      {__LINE__, 512, 0x1234ABCD, {"disk-path", "DEVICE", "--part", "3"}, 1, "",
       "devpath disk-path: DEVICE: partition 3 is an extended partition, which holds logical partitions, not files\n"},
      {__LINE__, 512, 0x1234ABCD, {"disk-path", "DEVICE", "--part", "5"}, 1, "",
       "devpath disk-path: DEVICE: partition 5 is a logical partition; an MBR HD node names the primary partitions 1 "
       "to 4 only\n"},
      {__LINE__, 512, 0x1234ABCD, {"disk-path", "DEVICE", "--part", "4"}, 1, "",
       "devpath disk-path: DEVICE: its MBR has no partition 4 (it has 1, 2, 3, 5, 6)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    DiskImage Image(8192ull * c.SectorSize);
    // Two primary entries come first, so the extended partition WriteMbr appends takes slot 3 and
    // slot 4 stays empty. It starts at 5000 - 1 = 4999 and runs to 6200, a length of 1201 sectors.
    // Logical partitions are numbered from 5 whatever primary slots are free, hence the list 1, 2,
    // 3, 5, 6 in the message about partition 4.
    WriteMbr(Image, c.SectorSize, c.Signature, {{0x0C, 2048, 1000}, {0x83, 4000, 100}},
             {{0x83, 5000, 100}, {0x83, 6000, 200}});
    ExpectOutcome(OnImage(Image, c.Arguments), c.Status, c.Out, Named(c.Err, Image));
  }
}

// A damaged primary header or array leaves the backup to serve, with a warning naming it;
// with both damaged, or read at the wrong sector size, there is no table to read.
TEST(DiskPathTest, DamagedTablesAreNamed) {
  struct Case {
    int line;
    UINT32 SectorSize;
    std::vector<UINT64> Damaged;  // byte offsets changed after the table is written
    std::vector<std::string> Arguments;
    int Status;
    std::string Out;
    std::string Err;
  };
  const std::string kPart1 = HdGpt(1, kGuid1Text, "0x800", "0x800") + "\n";
  // The backup header fills the last sector, so these are the byte offsets of LBA 65535 and LBA
  // 8191 on the two 32 MiB layouts.
  const UINT64 kBackup512 = 65535ull * 512;
  const UINT64 kBackup4096 = 8191ull * 4096;
  // Offset 512 + 24 falls in the primary header's own LBA field and breaks the header's CRC.
  // Offset 1024 + 40 falls in the first entry of the primary array; the header itself stays
  // intact, but its CRC of the array no longer matches, so the same warning is expected. Damage to
  // the backup alone gives no warning, because the primary serves. In the rows with the wrong
  // sector size nothing is damaged: the places where headers are looked for hold zero bytes.
  // Partition 129 lies past the 128 entries of the array.
  const Case kCases[] = {
      {__LINE__, 512, {512 + 24}, {"disk-path", "DEVICE", "--part", "1"}, 0, kPart1,
       "devpath disk-path: warning: DEVICE: the primary GPT header at LBA 1 is damaged; partition 1 is read from "
       "the backup header at LBA 65535\n"},
      {__LINE__, 512, {1024 + 40}, {"disk-path", "DEVICE", "--part", "1"}, 0, kPart1,
       "devpath disk-path: warning: DEVICE: the primary GPT header at LBA 1 is damaged; partition 1 is read from "
       "the backup header at LBA 65535\n"},
      {__LINE__, 4096, {4096}, {"disk-path", "DEVICE", "--part", "2", "--sector-size", "4096"}, 0,
       HdGpt(2, kGuid2, "0x200", "0xE00") + "\n",
       "devpath disk-path: warning: DEVICE: the primary GPT header at LBA 1 is damaged; partition 2 is read from "
       "the backup header at LBA 8191\n"},
      {__LINE__, 512, {kBackup512 + 24}, {"disk-path", "DEVICE", "--part", "1"}, 0, kPart1, ""},
      {__LINE__, 512, {512 + 24, kBackup512 + 24}, {"disk-path", "DEVICE", "--part", "1"}, 1, "",
       "devpath disk-path: DEVICE has a protective MBR but no valid GPT header at 512-byte sectors (the primary at "
       "LBA 1 and the backup at LBA 65535 are damaged or missing)\n"},
      {__LINE__, 4096, {4096 + 24, kBackup4096 + 24}, {"disk-path", "DEVICE", "--part", "1", "--sector-size", "4096"}, 1,
       "",
       "devpath disk-path: DEVICE has a protective MBR but no valid GPT header at 4096-byte sectors (the primary at "
       "LBA 1 and the backup at LBA 8191 are damaged or missing)\n"},
      {__LINE__, 4096, {}, {"disk-path", "DEVICE", "--part", "1"}, 1, "",
       "devpath disk-path: DEVICE has a protective MBR but no valid GPT header at 512-byte sectors (the primary at "
       "LBA 1 and the backup at LBA 65535 are damaged or missing); at 4096-byte sectors it holds a GPT "
       "(--sector-size 4096)\n"},
      {__LINE__, 512, {}, {"disk-path", "DEVICE", "--part", "1", "--sector-size", "4096"}, 1, "",
       "devpath disk-path: DEVICE has a protective MBR but no valid GPT header at 4096-byte sectors (the primary at "
       "LBA 1 and the backup at LBA 8191 are damaged or missing); at 512-byte sectors it holds a GPT "
       "(--sector-size 512)\n"},
      {__LINE__, 512, {}, {"disk-path", "DEVICE", "--part", "3"}, 1, "",
       "devpath disk-path: DEVICE: its GPT has no partition 3 (it has 1, 2, 5)\n"},
      {__LINE__, 512, {}, {"disk-path", "DEVICE", "--part", "129"}, 1, "",
       "devpath disk-path: DEVICE: its GPT has no partition 129 (it has 1, 2, 5)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    DiskImage Image(ThreePartitions(c.SectorSize).Sectors * c.SectorSize);
    WriteGpt(Image, ThreePartitions(c.SectorSize));
    // Flipping one bit of the byte read back guarantees a change whatever the byte held, which
    // writing a fixed value would not. The change comes after WriteGpt, so the stored CRCs still
    // describe the undamaged bytes.
    for (UINT64 Offset : c.Damaged) Image.Write(Offset, {(UINT8)(Image.Read(Offset, 1)[0] ^ 0x40)});
    ExpectOutcome(OnImage(Image, c.Arguments), c.Status, c.Out, Named(c.Err, Image));
  }
}

// The README's disk image, made by its script: both partitions as libblkid reads them, at
// both sector sizes, and the backup header and entries sound enough to serve alone.
TEST(DiskPathTest, TheSampleDiskReadsAsTheReadmeShowsIt) {
  struct Case {
    int line;
    std::string SectorSize;
    std::string Part1;
    std::string Part2;
    std::string Backup;  // the LBA of the backup header
  };
  // Both rows describe the same sizes in bytes: partition 1 is 0x100000 * 512 = 0x20000 * 4096 =
  // 512 MiB, and partition 2 is 256 MiB and starts right after it. The backup LBAs are each the
  // last sector of a 1 GiB disk.
  const Case kCases[] = {
      {__LINE__, "512", HdGpt(1, kGuid1Text, "0x800", "0x100000"), HdGpt(2, kGuid2, "0x100800", "0x80000"), "2097151"},
      {__LINE__, "4096", HdGpt(1, kGuid1Text, "0x100", "0x20000"), HdGpt(2, kGuid2, "0x20100", "0x10000"), "262143"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    std::string Image = Directory.Path() + "/disk.img";
    std::string Command = std::string("bash ") + SOURCE_DIR + "/scripts/sample-disk.sh " + Image + " " + c.SectorSize;
    // Without an image the later checks mean nothing, so a failing script ends the test here.
    ASSERT_EQ(std::system(Command.c_str()), 0);
    ExpectOutcome(RunDevpath({"disk-path", Image, "--sector-size", c.SectorSize, "--part", "1", "--loader",
                              "EFI/debian/grubx64.efi"}),
                  0, c.Part1 + "/\\EFI\\debian\\grubx64.efi\n", "");
    ExpectOutcome(RunDevpath({"disk-path", Image, "--sector-size", c.SectorSize, "--part", "2"}), 0, c.Part2 + "\n", "");
    // The primary header's disk GUID damaged: the backup header and its entries serve.
    std::FILE* File = std::fopen(Image.c_str(), "r+b");
    ASSERT_NE(File, nullptr);
    // The primary header starts at LBA 1, which is one sector size into the file, and its disk
    // GUID covers bytes 56 to 71. Byte 60 is therefore inside the GUID and under the header's CRC;
    // at 512-byte sectors the file offset is 572.
    ASSERT_EQ(std::fseek(File, std::stol(c.SectorSize) + 60, SEEK_SET), 0);
    ASSERT_EQ(std::fputc(0xFF, File), 0xFF);
    // Closing flushes the buffered byte to the file. The tool runs as another process and would
    // otherwise still see the undamaged header.
    std::fclose(File);
    ExpectOutcome(RunDevpath({"disk-path", Image, "--sector-size", c.SectorSize, "--part", "2"}), 0, c.Part2 + "\n",
                  "devpath disk-path: warning: " + Image +
                      ": the primary GPT header at LBA 1 is damaged; partition 2 is read from the backup header at LBA " +
                      c.Backup + "\n");
  }
}

// Each refusal must exit with 1, print nothing on standard output and name the device. The devices
// fall into three groups: a path that does not exist, things that are neither block device nor
// regular file, and regular files without a table.
TEST(DiskPathTest, DevicesThatHoldNoTableOrCannotBeReadAreRefused) {
  TemporaryDirectory Directory;
  std::string Fifo = Directory.Path() + "/fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // the row also shows that the tool answers without waiting.
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::string Missing = Directory.Path() + "/missing";
  DiskImage Empty(0);
  // One MiB of zeros from a sparse file: large enough to have a boot sector, which then lacks the
  // 55AA mark. Empty covers the file with no first sector at all.
  DiskImage Blank(1 << 20);
  struct Case {
    int line;
    std::string Device;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, Missing, "cannot read " + Missing + ": No such file or directory"},
      {__LINE__, Directory.Path(), Directory.Path() + " is not a block device or a disk image file"},
      {__LINE__, Fifo, Fifo + " is not a block device or a disk image file"},
      {__LINE__, "/dev/null", "/dev/null is not a block device or a disk image file"},
      {__LINE__, Empty.Path(), Empty.Path() + " holds no partition table (GPT or MBR) at 512-byte sectors"},
      {__LINE__, Blank.Path(), Blank.Path() + " holds no partition table (GPT or MBR) at 512-byte sectors"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath({"disk-path", c.Device, "--part", "1"}), 1, "", "devpath disk-path: " + c.Err + "\n");
  }
  // Root passes permission checks, so the refusal can only be seen as another user. It comes after
  // the loop because the Blank row there needs the file readable. The image can still be removed
  // afterwards, since unlink depends on the directory's permissions and not the file's.
  if (geteuid() != 0) {
    chmod(Blank.Path().c_str(), 0);
    ExpectOutcome(RunDevpath({"disk-path", Blank.Path(), "--part", "1"}), 1, "",
                  "devpath disk-path: cannot read " + Blank.Path() + ": Permission denied\n");
  }
}

TEST(DiskPathTest, FlagValuesAreChecked) {
  // The image is valid and partition 1 exists, so a refusal below can only come from the flags.
  DiskImage Image(65536ull * 512);
  WriteGpt(Image, ThreePartitions(512));
  const std::string Device = Image.Path();
  // The values sit just outside the limits: 4294967296 is 2^32, one more than 32 bits hold; 256
  // and 131072 are the powers of two on either side of 512 to 65536; 1000 is within the range but
  // no power of two.
  ExpectUsageErrors({
      {__LINE__, {"disk-path", Device}, "devpath: disk-path: a disk needs --part N\n"},
      {__LINE__, {"disk-path", "--part", "1"}, "devpath: disk-path takes one DEVICE argument\n"},
      {__LINE__, {"disk-path", Device, Device, "--part", "1"}, "devpath: disk-path takes one DEVICE argument\n"},
      {__LINE__, {"disk-path", Device, "--part", "0"}, "devpath: disk-path: --part takes a partition number from 1, not '0'\n"},
      {__LINE__, {"disk-path", Device, "--part", "0x1"}, "devpath: disk-path: --part takes a partition number from 1, not '0x1'\n"},
      {__LINE__, {"disk-path", Device, "--part", "-1"}, "devpath: disk-path: --part takes a partition number from 1, not '-1'\n"},
      {__LINE__, {"disk-path", Device, "--part", "4294967296"},
       "devpath: disk-path: --part takes a partition number from 1, not '4294967296'\n"},
      {__LINE__, {"disk-path", Device, "--part", "1", "--sector-size", "1000"},
       "devpath: disk-path: --sector-size takes a power of two from 512 to 65536, not '1000'\n"},
      {__LINE__, {"disk-path", Device, "--part", "1", "--sector-size", "256"},
       "devpath: disk-path: --sector-size takes a power of two from 512 to 65536, not '256'\n"},
      {__LINE__, {"disk-path", Device, "--part", "1", "--sector-size", "131072"},
       "devpath: disk-path: --sector-size takes a power of two from 512 to 65536, not '131072'\n"},
      {__LINE__, {"disk-path", Device, "--part", "1", "--disk", Device}, "devpath: unknown flag --disk\n"},
  });
  struct Case {
    int line;
    std::string Loader;
    std::string Err;
  };
  // Offsets count bytes from 0 in the loader as typed, before a leading backslash is added: in
  // EFI/debian/ the last separator is at 10. For an empty name the separator before it is
  // reported, and for bad UTF-8 the lead byte that has no continuation. The last two rows both
  // reach 32765, one because the backslash is added and the other because its slash is already
  // counted.
  const Case kCases[] = {
      {__LINE__, "", "--loader is empty"},
      {__LINE__, "/", "--loader has an empty name after the separator at byte offset 0"},
      {__LINE__, "EFI//a.efi", "--loader has an empty name after the separator at byte offset 3"},
      {__LINE__, "EFI\\/a.efi", "--loader has an empty name after the separator at byte offset 3"},
      {__LINE__, "EFI/debian/", "--loader has an empty name after the separator at byte offset 10"},
      {__LINE__, "EFI/a,b.efi", "--loader: ',' at byte offset 5 cannot stand in a path text"},
      {__LINE__, "EFI/a(1).efi", "--loader: '(' at byte offset 5 cannot stand in a path text"},
      {__LINE__, "EFI/a\tb", "--loader has a control character at byte offset 5"},
      {__LINE__, "EFI/\xC3(", "--loader is not UTF-8 at byte offset 4"},
      {__LINE__, std::string(32764, 'a'), "--loader is 32765 UTF-16 characters long; a file path node holds 32764"},
      {__LINE__, "/" + std::string(32764, 'a'), "--loader is 32765 UTF-16 characters long; a file path node holds 32764"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // A bad loader is a failure with status 1 and the prefix "devpath disk-path:", unlike the flag
    // errors above, which go through ExpectUsageErrors.
    ExpectOutcome(RunDevpath({"disk-path", Device, "--part", "1", "--loader", c.Loader}), 1, "",
                  "devpath disk-path: " + c.Err + "\n");
  }
}

TEST(DiskPathTest, LoaderSeparatorsBecomeBackslashes) {
  struct Case {
    int line;
    std::string Loader;
    std::string Text;
  };
  // The result starts with exactly one backslash: it is added when the loader has no leading
  // separator, and a leading slash or backslash is not doubled. Spaces and UTF-8 letters pass
  // through unchanged. The last row is the longest accepted loader, 32763 characters before the
  // backslash.
  const Case kCases[] = {
      {__LINE__, "EFI/debian/grubx64.efi", "\\EFI\\debian\\grubx64.efi"},
      {__LINE__, "/EFI/debian/grubx64.efi", "\\EFI\\debian\\grubx64.efi"},
      {__LINE__, "\\EFI\\debian\\grubx64.efi", "\\EFI\\debian\\grubx64.efi"},
      {__LINE__, "EFI\\BOOT/BOOTX64.EFI", "\\EFI\\BOOT\\BOOTX64.EFI"},
      {__LINE__, "vmlinuz", "\\vmlinuz"},
      {__LINE__, "EFI/\xC3\xA9t\xC3\xA9 x.efi", "\\EFI\\\xC3\xA9t\xC3\xA9 x.efi"},
      {__LINE__, std::string(32763, 'a'), "\\" + std::string(32763, 'a')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Text;
    std::string Why;
    // Why is printed only if the conversion fails, so the reason for an unexpected refusal shows
    // in the test log.
    EXPECT_TRUE(LoaderPathText(c.Loader, &Text, &Why)) << Why;
    EXPECT_EQ(Text, c.Text);
  }
}

// boot-add --disk writes the entry disk-path describes: the HD node and the file path,
// byte for byte as their layouts give them.
TEST(DiskPathTest, BootAddMakesTheEntryFromTheDisk) {
  for (UINT32 SectorSize : {512u, 4096u}) {
    SCOPED_TRACE(SectorSize);
    DiskImage Image(ThreePartitions(SectorSize).Sectors * SectorSize);
    WriteGpt(Image, ThreePartitions(SectorSize));
    TemporaryDirectory Directory;
    Outcome Result = RunDevpath({"boot-add", "--efivars", Directory.Path(), "--description", "Debian", "--disk",
                                 Image.Path(), "--sector-size", std::to_string(SectorSize), "--part", "1", "--loader",
                                 "EFI/debian/grubx64.efi"});
    // The directory starts empty, so the new entry takes number 0000 and BootOrder holds it alone.
    ExpectOutcome(Result, 0, "0000\n", "Boot0000 added; BootOrder 0000\n");
    // The header gives type 4, subtype 1 and length 0x2A, then partition number 1 in four
    // little-endian bytes. The length is 42: 4 for the header, 4 for the number, 8 each for start
    // and size, 16 for the GUID and 2 for the closing bytes.
    std::vector<UINT8> Hd = Hex("04012A00 01000000");
    // The first call appends the start and the second the size. They are equal because partition 1
    // begins at LBA 2048 and spans 2048 sectors, or 256 and 256 at 4096-byte sectors.
    PutLittleEndian(&Hd, SectorSize == 512 ? 2048 : 256, 8);
    PutLittleEndian(&Hd, SectorSize == 512 ? 2048 : 256, 8);
    std::vector<UINT8> Guid = testkit::GuidBytes(kGuid1);
    Hd.insert(Hd.end(), Guid.begin(), Guid.end());
    // The two closing bytes are the partition format, 2 for GPT, and the signature type, 2 for a
    // GUID.
    Hd.push_back(2);
    Hd.push_back(2);
    // The file path node's length 0x34 is 52: a 4-byte header and 24 UTF-16 units, which are the
    // 23 characters of the path and its null. A different loader needs a different length here.
    std::string File = "04043400";
    // The path is plain ASCII, so each character followed by a zero byte is its UTF-16
    // little-endian form.
    for (char Character : std::string("\\EFI\\debian\\grubx64.efi")) File += HexOf({(UINT8)Character, 0});
    File += "0000";
    std::string Written = Directory.Read("Boot0000" + kSuffix);
    EXPECT_EQ(HexOf(std::vector<UINT8>(Written.begin(), Written.end())),
              HexOf(Efivarfs(LoadOptionBytes(1, u"Debian", HexOf(Hd) + File + kEnd, ""))));
    EXPECT_EQ(Directory.Read("BootOrder" + kSuffix), AsString(Efivarfs(Hex("0000"))));
  }
}

// What boot-add refuses leaves the directory as it was: nothing is read of it before the
// disk is, and nothing written.
TEST(DiskPathTest, BootAddRefusesBadDiskFlagsBeforeWriting) {
  DiskImage Image(65536ull * 512);
  WriteGpt(Image, ThreePartitions(512));
  TemporaryDirectory Directory;
  const std::vector<std::string> kAdd = {"boot-add", "--efivars", Directory.Path(), "--description", "D"};
  // Returns the common boot-add arguments followed by Extra. It works on a copy, so kAdd stays the
  // same for every row.
  auto With = [&](std::vector<std::string> Extra) {
    std::vector<std::string> Arguments = kAdd;
    Arguments.insert(Arguments.end(), Extra.begin(), Extra.end());
    return Arguments;
  };
  // The rows cover disk flags without --disk, a path text together with --disk, a disk without
  // --part, and none or two path texts.
  ExpectUsageErrors({
      {__LINE__, With({"--part", "1"}), "devpath: boot-add: --part, --loader and --sector-size go with --disk DEVICE\n"},
      {__LINE__, With({"--loader", "a.efi", "\\a.efi"}),
       "devpath: boot-add: --part, --loader and --sector-size go with --disk DEVICE\n"},
      {__LINE__, With({"--disk", Image.Path(), "--part", "1", "\\a.efi"}),
       "devpath: boot-add: a PATH-TEXT argument or --disk DEVICE, not both\n"},
      {__LINE__, With({"--disk", Image.Path()}), "devpath: boot-add: a disk needs --part N\n"},
      {__LINE__, With({}), "devpath: boot-add takes one PATH-TEXT argument or --disk DEVICE --part N\n"},
      {__LINE__, With({"\\a.efi", "\\b.efi"}), "devpath: boot-add takes one PATH-TEXT argument\n"},
  });
  ExpectOutcome(RunDevpath(With({"--disk", Image.Path(), "--part", "4"})), 1, "",
                "devpath boot-add: " + Image.Path() + ": its GPT has no partition 4 (it has 1, 2, 5)\n");
  // A dry run with valid flags succeeds and describes the entry. Only the path line is searched
  // for, so the rest of the listing may change without breaking this test.
  Outcome DryRun = RunDevpath(With({"--dry-run", "--disk", Image.Path(), "--part", "2", "--loader", "vmlinuz"}));
  EXPECT_EQ(DryRun.Status, 0);
  EXPECT_NE(DryRun.Out.find("  path[0]: " + HdGpt(2, kGuid2, "0x1000", "0x7000") + "/\\vmlinuz\n"), std::string::npos)
      << DryRun.Out;
  EXPECT_EQ(DryRun.Err, "");
  // This must stay last: an empty listing with status 0 shows that neither the refusals nor the
  // dry run left a boot entry in the directory.
  ExpectOutcome(RunDevpath({"boot-entries", Directory.Path()}), 0, "", "");
}

}  // namespace
