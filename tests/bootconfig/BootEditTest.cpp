#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/bootconfig/DiskImages.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

const char kPci1[] = "010106000001";  // Pci(0x1,0x0)
// Boot0001: active, force-reconnect and hidden, two device paths, optional data, and a
// variable attribute word other than the one new entries get.
const UINT32 kAttributes = 0xB;
const char kList[] = "04012A0001000000000800000000000000001000000000004433221166558877"
                     "99AABBCCDDEEFF000202"  // HD(1,GPT,...)
                     "04040A005C0041000000"  // \A
                     "7FFF0400"
                     "010106000002"  // Pci(0x2,0x0), the second path
                     "7FFF0400";
const char kSecondPath[] = "0101060000027FFF0400";

std::string Entry(UINT32 Attributes, const std::u16string& Description, const std::string& List,
                  const std::string& Data) {
  return AsString(Efivarfs(LoadOptionBytes(Attributes, Description, List, Data), 3));
}

void WriteConfiguration(const TemporaryDirectory& Directory) {
  Directory.Write("Boot0001" + kSuffix, Entry(kAttributes, u"Fedora", kList, "01FF02"));
  // Cut inside its description.
  Directory.Write("Boot0002" + kSuffix, AsString(Efivarfs(Hex("01000000040053"))));
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("01000200"))));
}

ino_t Inode(const std::string& Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 ? Info.st_ino : 0;
}

// Each edit changes what it names and keeps every other field, the variable's attribute
// word and the second device path; a refused one leaves the entry as it was.
TEST(BootEditTest, AnEditChangesWhatItNamesAndKeepsTheRest) {
  const std::string kUnchanged = Entry(kAttributes, u"Fedora", kList, "01FF02");
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    int Status;
    std::string Err;
    std::string Boot0001;  // "" when it stays as it was, not rewritten
  };
  const Case kCases[] = {
      {__LINE__, {"1", "--description", "Linux"}, 0, "Boot0001 changed: description\n", Entry(kAttributes, u"Linux", kList, "01FF02")},
      {__LINE__, {"0001", "Pci(0x1,0x0)"}, 0, "Boot0001 changed: path\n",
       Entry(kAttributes, u"Fedora", std::string(kPci1) + kEnd + kSecondPath, "01FF02")},
      {__LINE__, {"Boot0001", "--inactive", "--visible", "--no-force-reconnect"}, 0, "Boot0001 changed: attributes\n",
       Entry(0, u"Fedora", kList, "01FF02")},
      {__LINE__, {"1", "--category", "app"}, 0, "Boot0001 changed: attributes\n", Entry(kAttributes | 0x100, u"Fedora", kList, "01FF02")},
      {__LINE__, {"1", "--attributes", "0x100", "--active"}, 0, "Boot0001 changed: attributes\n", Entry(0x101, u"Fedora", kList, "01FF02")},
      {__LINE__, {"1", "--clear-optional-data"}, 0, "Boot0001 changed: optional data\n", Entry(kAttributes, u"Fedora", kList, "")},
      {__LINE__, {"1", "--optional-data-text", "q", "--description", "Q"}, 0,
       "Boot0001 changed: description, optional data\n",
       Entry(kAttributes, u"Q", kList, "71000000")},
      {__LINE__, {"1", "--hidden", "--active"}, 0, "nothing changed\n", ""},  // already so: nothing is written
      {__LINE__, {"1", "--active", "--inactive"}, 2, "devpath: boot-edit takes --active or --inactive, not both\n", ""},
      {__LINE__, {"1", "--hidden", "--visible"}, 2, "devpath: boot-edit takes --hidden or --visible, not both\n", ""},
      {__LINE__, {"1"}, 2,
       "devpath: boot-edit names no change (--description, PATH-TEXT or --disk, the optional data or the entry flags)\n", ""},
      {__LINE__, {"1", "--clear-optional-data", "--optional-data", "AB"}, 2,
       "devpath: boot-edit takes --clear-optional-data or new optional data, not both\n", ""},
      {__LINE__, {"1", "Pci(0x1,0x0)", "\\A"}, 2, "devpath: boot-edit takes one PATH-TEXT argument\n", ""},
      {__LINE__, {"1", "--category", "x"}, 2, "devpath: --category takes boot or app, not x\n", ""},
      {__LINE__, {"7", "--active"}, 1, "devpath boot-edit: there is no Boot0007\n", ""},
      {__LINE__, {"1", "Pci(0x100,0x0)"}, 1,
       "devpath boot-edit: at character offset 4: Pci parameter 1 \"0x100\" is stored as 0x0\n"
       "devpath boot-edit: PATH-TEXT is not read as written (--lenient to go on)\n",
       ""},
      {__LINE__, {"2", "--active"}, 1,
       "devpath boot-edit: Boot0002: description at byte offset 10 has no terminating NUL (boot-delete it and "
       "boot-add it anew)\n",
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    std::string Path = Directory.Path() + "/Boot0001" + kSuffix;
    ino_t Before = Inode(Path);
    std::vector<std::string> Arguments = {"boot-edit", "--efivars", Directory.Path()};
    Arguments.insert(Arguments.end(), c.Arguments.begin(), c.Arguments.end());
    Outcome Result = RunDevpath(Arguments);
    EXPECT_EQ(Result.Status, c.Status);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, c.Err + (c.Status == 2 ? "see 'devpath --help'\n" : ""));
    EXPECT_EQ(Directory.Read("Boot0001" + kSuffix), c.Boot0001.empty() ? kUnchanged : c.Boot0001);
    if (c.Boot0001.empty()) EXPECT_EQ(Inode(Path), Before) << "the entry was written";
    EXPECT_EQ(Directory.Read("BootOrder" + kSuffix), AsString(Efivarfs(Hex("01000200"))));
  }
}

TEST(BootEditTest, DryRunShowsTheEntryBeforeAndAfterAndWritesNothing) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  Outcome Result = RunDevpath({"boot-edit", "--efivars", Directory.Path(), "--dry-run", "1", "--description",
                               "Linux", "--visible", "--optional-data-text", "quiet", "Pci(0x1,0x0)"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out,
            "Boot0001 as it is:\n"
            "  variable attributes: 0x00000003 (non-volatile, boot service)\n"
            "  attributes: 0x0000000B (active, force-reconnect, hidden, category boot)\n"
            "  description: Fedora\n"
            "  path[0]: HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\A\n"
            "  path[1]: Pci(0x2,0x0)\n"
            "  optional data: 3 bytes: 01FF02\n"
            "would write Boot0001:\n"
            "  variable attributes: 0x00000003 (non-volatile, boot service)\n"
            "  attributes: 0x00000003 (active, force-reconnect, category boot)\n"
            "  description: Linux\n"
            "  path[0]: Pci(0x1,0x0)\n"
            "  path[1]: Pci(0x2,0x0)\n"
            "  optional data: 12 bytes: 710075006900650074000000\n"
            "  optional data text: \"quiet\"\n");
  EXPECT_EQ(Directory.Read("Boot0001" + kSuffix), Entry(kAttributes, u"Fedora", kList, "01FF02"));
}

// --disk gives the new first path from a disk's partition table, as boot-add takes it; the
// second path and every other field stay.
TEST(BootEditTest, ThePathCanComeFromADisk) {
  disk_images::DiskImage Image(1 << 20);
  disk_images::WriteMbr(Image, 512, 0x12345678, {{0x0C, 2048, 1000}});
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  Outcome Result = RunDevpath({"boot-edit", "--efivars", Directory.Path(), "1", "--disk", Image.Path(), "--part", "1",
                               "--loader", "EFI/x.efi"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  Outcome Listed = RunDevpath({"load-option", Directory.Path() + "/Boot0001" + kSuffix});
  EXPECT_EQ(Listed.Out,
            "variable attributes: 0x00000003 (non-volatile, boot service)\n"
            "attributes: 0x0000000B (active, force-reconnect, hidden, category boot)\n"
            "description: Fedora\n"
            "path[0]: HD(1,MBR,0x12345678,0x800,0x3E8)/\\EFI\\x.efi\n"
            "path[1]: Pci(0x2,0x0)\n"
            "optional data: 3 bytes: 01FF02\n");
  ExpectUsageErrors({
      {__LINE__, {"boot-edit", "--efivars", Directory.Path(), "1", "\\A", "--disk", Image.Path(), "--part", "1"},
       "devpath: boot-edit: a PATH-TEXT argument or --disk DEVICE, not both\n"},
      {__LINE__, {"boot-edit", "--efivars", Directory.Path(), "1", "--part", "1"},
       "devpath: boot-edit: --part, --loader and --sector-size go with --disk DEVICE\n"},
  });
}

}  // namespace
