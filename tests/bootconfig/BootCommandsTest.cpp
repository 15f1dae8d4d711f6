#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/BootCommands.h"
#include "host/platform/HostPlatform.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

// A machine's configuration: Linux and Fedora in BootOrder, BootNext naming Linux, and an
// inactive shell that BootOrder leaves out.
void WriteConfiguration(const TemporaryDirectory& Directory) {
  Directory.Write("Boot0003" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Linux", std::string(kPci) + kEnd, ""))));
  Directory.Write("Boot0001" + kSuffix,
                  AsString(Efivarfs(LoadOptionBytes(1, u"Fedora", std::string(kHd) + kFileA + kEnd, ""))));
  Directory.Write("Boot0002" + kSuffix, AsString(Efivarfs(LoadOptionBytes(0, u"Shell", std::string(kCdrom) + kEnd, ""))));
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("03000100"))));
  Directory.Write("BootNext" + kSuffix, AsString(Efivarfs(Hex("0300"))));
}

const char kLinux[] = "Boot0003* Linux\n  path[0]: Pci(0x2,0x0)\n";
const char kFedora[] =
    "Boot0001* Fedora\n  path[0]: HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\A\n";
const char kShell[] = "Boot0002  Shell\n  path[0]: CDROM(0x1,0x100,0x200)\n";

std::string Listing(const TemporaryDirectory& Directory) {
  Outcome Result = RunDevpath({"boot-entries", Directory.Path()});
  EXPECT_EQ(Result.Err, "");
  return Result.Out;
}

// Each command on the configuration, with what it prints and what boot-entries then shows.
TEST(BootCommandsTest, EachCommandChangesTheConfigurationOrRefuses) {
  const std::string kUnchanged = std::string("BootNext: 0003\nBootOrder: 0003,0001\n") + kLinux + kFedora + "not in BootOrder:\n" + kShell;
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    int Status;
    std::string Out;
    std::string Err;
    std::string Listing;
  };
  const Case kCases[] = {
      {__LINE__, {"boot-add", "--description", "New", "\\EFI\\new.efi"}, 0, "0000\n", "",
       std::string("BootNext: 0003\nBootOrder: 0000,0003,0001\nBoot0000* New\n  path[0]: \\EFI\\new.efi\n") + kLinux + kFedora +
           "not in BootOrder:\n" + kShell},
      {__LINE__, {"boot-add", "--last", "--number", "000a", "--description", "New", "Pci(0x1,0x0)"},
       0, "000A\n", "",
       std::string("BootNext: 0003\nBootOrder: 0003,0001,000A\n") + kLinux + kFedora + "Boot000A* New\n  path[0]: Pci(0x1,0x0)\n" +
           "not in BootOrder:\n" + kShell},
      {__LINE__,
       {"boot-add", "--inactive", "--hidden", "--category", "app", "--optional-data-text", "quiet", "--description",
        "Hidden", "Pci(0x1,0x0)"},
       0, "0000\n", "",
       std::string("BootNext: 0003\nBootOrder: 0000,0003,0001\nBoot0000  Hidden  [hidden, app]\n  path[0]: Pci(0x1,0x0)\n"
                   "  optional data: 12 bytes: 710075006900650074000000\n  optional data text: \"quiet\"\n") +
           kLinux + kFedora + "not in BootOrder:\n" + kShell},
      {__LINE__, {"boot-add", "--number", "0001", "--description", "New", "Pci(0x1,0x0)"}, 1, "",
       "devpath boot-add: Boot0001 is in use (boot-delete it first, or choose another --number)\n", kUnchanged},
      {__LINE__, {"boot-add", "--description", "New", "Pci(0x100,0x0)"}, 1, "",
       "devpath boot-add: at character offset 4: Pci parameter 1 \"0x100\" is stored as 0x0\n"
       "devpath boot-add: PATH-TEXT is not read as written (--lenient to go on)\n",
       kUnchanged},
      {__LINE__, {"boot-add", "--description", "Nothing", ""}, 1, "",
       "devpath boot-add: PATH-TEXT has no node: the entry would boot nothing\n"
       "devpath boot-add: PATH-TEXT is not read as written (--lenient to go on)\n",
       kUnchanged},
      {__LINE__, {"boot-delete", "0003"}, 0, "", "",
       std::string("BootOrder: 0001\n") + kFedora + "not in BootOrder:\n" + kShell},
      {__LINE__, {"boot-delete", "Boot0002"}, 0, "", "", std::string("BootNext: 0003\nBootOrder: 0003,0001\n") + kLinux + kFedora},
      {__LINE__, {"boot-delete", "0007"}, 1, "", "devpath boot-delete: there is no Boot0007\n", kUnchanged},
      {__LINE__, {"boot-order", "0001,0002,0003"}, 0, "", "", std::string("BootNext: 0003\nBootOrder: 0001,0002,0003\n") + kFedora + kShell + kLinux},
      {__LINE__, {"boot-order", "0001,0001"}, 1, "", "devpath boot-order: 0001 is named twice\n", kUnchanged},
      {__LINE__, {"boot-order", "0001,0007"}, 1, "",
       "devpath boot-order: there is no Boot0007 (--force to name it anyway)\n", kUnchanged},
      {__LINE__, {"boot-next", "0007"}, 1, "", "devpath boot-next: there is no Boot0007\n", kUnchanged},
      {__LINE__, {"boot-deactivate", "0001"}, 0, "", "",
       std::string("BootNext: 0003\nBootOrder: 0003,0001\n") + kLinux + "Boot0001  Fedora\n" +
           std::string(kFedora).substr(std::string(kFedora).find('\n') + 1) + "not in BootOrder:\n" + kShell},
      {__LINE__, {"boot-activate", "0002"}, 0, "", "",
       std::string("BootNext: 0003\nBootOrder: 0003,0001\n") + kLinux + kFedora + "not in BootOrder:\nBoot0002* Shell\n" +
           std::string(kShell).substr(std::string(kShell).find('\n') + 1)},
      {__LINE__, {"boot-activate", "0009"}, 1, "", "devpath boot-activate: there is no Boot0009\n", kUnchanged},
      {__LINE__, {"boot-timeout", "70000"}, 2, "", "devpath: boot-timeout: 70000 is not a number of seconds from 0 to 65535\n",
       kUnchanged},
      {__LINE__, {"boot-next", "0001", "--clear"}, 2, "", "devpath: boot-next takes NNNN or --clear, not both\n", kUnchanged},
      // An empty list would leave a BootOrder that boots nothing.
      {__LINE__, {"boot-order", ""}, 2, "", "devpath: boot-order: '' names no entry (an empty BootOrder boots nothing)\n",
       kUnchanged},
      {__LINE__, {"boot-order", "0001,"}, 2, "",
       "devpath: boot-order: '' is not an entry number (one to four hexadecimal digits)\n", kUnchanged},
      // Entry numbers as people type them: fewer than four digits, either case.
      {__LINE__, {"boot-order", "1,2,3"}, 0, "", "", std::string("BootNext: 0003\nBootOrder: 0001,0002,0003\n") + kFedora + kShell + kLinux},
      {__LINE__, {"boot-delete", "3"}, 0, "", "", std::string("BootOrder: 0001\n") + kFedora + "not in BootOrder:\n" + kShell},
      {__LINE__, {"boot-delete", "Boot2"}, 0, "", "", std::string("BootNext: 0003\nBootOrder: 0003,0001\n") + kLinux + kFedora},
      {__LINE__, {"boot-next", "1"}, 0, "", "", std::string("BootNext: 0001\nBootOrder: 0003,0001\n") + kLinux + kFedora + "not in BootOrder:\n" + kShell},
      {__LINE__, {"boot-activate", "2"}, 0, "", "",
       std::string("BootNext: 0003\nBootOrder: 0003,0001\n") + kLinux + kFedora + "not in BootOrder:\nBoot0002* Shell\n" +
           std::string(kShell).substr(std::string(kShell).find('\n') + 1)},
      {__LINE__, {"boot-add", "--last", "--number", "a", "--description", "New", "Pci(0x1,0x0)"}, 0, "000A\n", "",
       std::string("BootNext: 0003\nBootOrder: 0003,0001,000A\n") + kLinux + kFedora + "Boot000A* New\n  path[0]: Pci(0x1,0x0)\n" +
           "not in BootOrder:\n" + kShell},
      {__LINE__, {"boot-deactivate", "00001"}, 2, "",
       "devpath: boot-deactivate: 00001 is not an entry number (one to four hexadecimal digits)\n", kUnchanged},
      {__LINE__, {"boot-add", "--number", "", "--description", "New", "Pci(0x1,0x0)"}, 2, "",
       "devpath: boot-add: --number  is not an entry number (one to four hexadecimal digits)\n", kUnchanged},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    std::vector<std::string> Arguments = c.Arguments;
    Arguments.insert(Arguments.begin() + 1, {"--efivars", Directory.Path()});
    Outcome Result = RunDevpath(Arguments);
    EXPECT_EQ(Result.Status, c.Status);
    EXPECT_EQ(Result.Out, c.Out);
    EXPECT_EQ(Result.Err.substr(0, c.Err.size()), c.Err);
    EXPECT_EQ(Listing(Directory), c.Listing);
  }
}

// efivarfs holds no links: one in a plain directory is never read as the variable it
// leads to, so a command that edits an entry refuses it and changes nothing.
TEST(BootCommandsTest, ALinkInTheDirectoryIsNotFollowed) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  std::string Link = Directory.Path() + "/Boot0005" + kSuffix;
  ASSERT_EQ(symlink((Directory.Path() + "/Boot0002" + kSuffix).c_str(), Link.c_str()), 0);
  std::string Before = Directory.Read("Boot0002" + kSuffix);
  ExpectOutcome(RunDevpath({"boot-activate", "--efivars", Directory.Path(), "5"}), 1, "",
                "devpath boot-activate: " + Link + " is a symbolic link, not a regular file\n");
  EXPECT_EQ(Directory.Read("Boot0002" + kSuffix), Before);
}

// After its changes each command says in one line on stderr what changed, and standard
// output keeps only what scripts read (boot-add's number). A change that is valid but may not
// be meant gets a warning first: deleting the entry BootCurrent names, BootNext to an
// inactive entry, an entry with the description and path of another. A dry run warns too
// and says nothing changed.
TEST(BootCommandsTest, EachChangeSaysWhatChangedAndRiskyOnesWarn) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Out;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, {"boot-add", "--description", "New", "\\A"}, "0000\n", "Boot0000 added; BootOrder 0000,0003,0001\n"},
      {__LINE__, {"boot-delete", "0003"}, "", "BootOrder 0001; BootNext removed; Boot0003 deleted\n"},
      {__LINE__, {"boot-delete", "0002"}, "", "Boot0002 deleted\n"},
      {__LINE__, {"boot-order", "0001,0002,0003"}, "", "BootOrder 0001,0002,0003\n"},
      {__LINE__, {"boot-next", "0001"}, "", "BootNext 0001\n"},
      {__LINE__, {"boot-next", "--clear"}, "", "BootNext removed\n"},
      {__LINE__, {"boot-timeout", "7"}, "", "Timeout 7 seconds\n"},
      {__LINE__, {"boot-timeout", "1"}, "", "Timeout 1 second\n"},
      {__LINE__, {"boot-timeout", "--clear"}, "", "Timeout removed\n"},
      {__LINE__, {"boot-activate", "0002"}, "", "Boot0002 activated\n"},
      {__LINE__, {"boot-activate", "0001"}, "", "nothing changed\n"},
      {__LINE__, {"boot-deactivate", "0001"}, "", "Boot0001 deactivated\n"},
      {__LINE__, {"boot-edit", "1", "--description", "Other"}, "", "Boot0001 changed: description\n"},
      {__LINE__, {"boot-edit", "1", "--inactive", "\\B"}, "", "Boot0001 changed: attributes, path\n"},
      {__LINE__, {"boot-edit", "1", "--active"}, "", "nothing changed\n"},
      // the risky ones
      {__LINE__, {"boot-delete", "0001"}, "",
       "devpath boot-delete: warning: Boot0001 is the entry this boot started from (BootCurrent)\n"
       "BootOrder 0003; Boot0001 deleted\n"},
      {__LINE__, {"boot-next", "0002"}, "",
       "devpath boot-next: warning: Boot0002 is inactive: firmware may pass over it (boot-activate 0002 first)\n"
       "BootNext 0002\n"},
      {__LINE__, {"boot-add", "--description", "Linux", "Pci(0x2,0x0)"}, "0000\n",
       "devpath boot-add: warning: Boot0000 has the description and path of Boot0003\n"
       "Boot0000 added; BootOrder 0000,0003,0001\n"},
      {__LINE__, {"boot-edit", "1", "--description", "Linux", "Pci(0x2,0x0)"}, "",
       "devpath boot-edit: warning: Boot0001 has the description and path of Boot0003\n"
       "Boot0001 changed: description, path\n"},
      {__LINE__, {"boot-delete", "--dry-run", "0001"}, "*",
       "devpath boot-delete: warning: Boot0001 is the entry this boot started from (BootCurrent)\n"},
      // and their neighbours that are not
      {__LINE__, {"boot-add", "--description", "Linux", "Pci(0x3,0x0)"}, "0000\n",
       "Boot0000 added; BootOrder 0000,0003,0001\n"},
      {__LINE__, {"boot-add", "--description", "Other", "Pci(0x2,0x0)"}, "0000\n",
       "Boot0000 added; BootOrder 0000,0003,0001\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    Directory.Write("BootCurrent" + kSuffix, AsString(Efivarfs(Hex("0100"), 6)));
    Directory.Write("Timeout" + kSuffix, AsString(Efivarfs(Hex("0500"))));
    std::vector<std::string> Arguments = c.Arguments;
    Arguments.insert(Arguments.begin() + 1, {"--efivars", Directory.Path()});
    Outcome Result = RunDevpath(Arguments);
    EXPECT_EQ(Result.Status, 0);
    if (c.Out != "*") EXPECT_EQ(Result.Out, c.Out);
    EXPECT_EQ(Result.Err, c.Err);
  }
}

// BootNext and Timeout are two-byte variables; --clear removes them.
TEST(BootCommandsTest, BootNextAndTimeoutAreWrittenAndCleared) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Variable;
    std::string Contents;  // "<missing>" when removed
  };
  const Case kCases[] = {
      {__LINE__, {"boot-next", "0001"}, "BootNext", AsString(Efivarfs(Hex("0100")))},
      {__LINE__, {"boot-next", "--clear"}, "BootNext", "<missing>"},
      {__LINE__, {"boot-timeout", "300"}, "Timeout", AsString(Efivarfs(Hex("2C01")))},
      {__LINE__, {"boot-timeout", "--clear"}, "Timeout", "<missing>"},
      {__LINE__, {"boot-delete", "0003"}, "BootNext", "<missing>"},  // it named the entry
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    Directory.Write("Timeout" + kSuffix, AsString(Efivarfs(Hex("0500"))));
    std::vector<std::string> Arguments = c.Arguments;
    Arguments.insert(Arguments.begin() + 1, {"--efivars", Directory.Path()});
    Outcome Result = RunDevpath(Arguments);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Directory.Read(c.Variable + kSuffix), c.Contents);
  }
}

// A BootOrder or BootNext that cannot be read stops the commands that edit it, not the ones
// that set it anew.
TEST(BootCommandsTest, ABadBootOrderOrBootNextIsReplacedNotEdited) {
  struct Case {
    int line;
    std::string Variable;
    std::string Data;  // hexadecimal, after the attribute word
    std::vector<std::string> Arguments;
    int Status;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, "BootOrder", "01", {"boot-add", "--description", "New", "\\A"}, 1,
       "devpath boot-add: BootOrder: BootOrder has an odd size (1 byte), it is a list of UINT16 (boot-order sets "
       "it anew)\n"},
      {__LINE__, "BootOrder", "01", {"boot-delete", "0001"}, 1, "devpath boot-delete: BootOrder: "},
      {__LINE__, "BootOrder", "01", {"boot-order", "0001,0003"}, 0, ""},
      {__LINE__, "BootNext", "010000", {"boot-delete", "0001"}, 1,
       "devpath boot-delete: BootNext: BootNext holds 3 bytes, it is one UINT16 (boot-next --clear removes it)\n"},
      {__LINE__, "BootNext", "010000", {"boot-next", "--clear"}, 0, ""},
      {__LINE__, "BootNext", "010000", {"boot-add", "--description", "New", "\\A"}, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    Directory.Write(c.Variable + kSuffix, AsString(Efivarfs(Hex(c.Data))));
    std::vector<std::string> Arguments = c.Arguments;
    Arguments.insert(Arguments.begin() + 1, {"--efivars", Directory.Path()});
    Outcome Result = RunDevpath(Arguments);
    EXPECT_EQ(Result.Status, c.Status);
    EXPECT_EQ(Result.Err.substr(0, c.Err.size()), c.Err);
  }
}

TEST(BootCommandsTest, DryRunPrintsEachVariableAndWritesNothing) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  Outcome Add = RunDevpath({"boot-add", "--efivars", Directory.Path(), "--dry-run", "--description", "New",
                            "--optional-data", "AB", "Pci(0x1,0x0)"});
  EXPECT_EQ(Add.Status, 0);
  EXPECT_EQ(Add.Out,
            "would write Boot0000:\n"
            "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
            "  attributes: 0x00000001 (active, category boot)\n"
            "  description: New\n"
            "  path[0]: Pci(0x1,0x0)\n"
            "  optional data: 1 byte: AB\n"
            "would write BootOrder:\n"
            "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
            "  BootOrder: 0000,0003,0001\n");
  Outcome Delete = RunDevpath({"boot-delete", "--dry-run", "--efivars", Directory.Path(), "0003"});
  EXPECT_EQ(Delete.Out,
            "would write BootOrder:\n"
            "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
            "  BootOrder: 0001\n"
            "would delete BootNext\n"
            "would delete Boot0003\n");
  Outcome Timeout = RunDevpath({"boot-timeout", "--dry-run", "--efivars", Directory.Path(), "7"});
  EXPECT_EQ(Timeout.Out,
            "would write Timeout:\n  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n  Timeout: 7 seconds\n");
  EXPECT_EQ(Listing(Directory), std::string("BootNext: 0003\nBootOrder: 0003,0001\n") + kLinux + kFedora + "not in BootOrder:\n" + kShell);
  EXPECT_EQ(Directory.Read("Timeout" + kSuffix), "<missing>");
}

// ---- the store's system calls, through a shim

// Where a command run through the shim kills itself, as a power cut or a kill -9 would stop it.
enum SHIM_KILL { KillNowhere, KillMidWrite, KillAtRename };

// What the shim saw, and which change (a write, rename or unlink) it refuses.
struct SHIM_LOG {
  unsigned FailAt;  // 1 for the first change; 0: none
  unsigned Changes;
  std::vector<size_t> Writes;  // bytes asked of each write()
  std::vector<int> FlagsSet;
  bool Efivarfs;
  int RefusedError;
  bool NoUnnamedFiles;  // the file system has no O_TMPFILE
  SHIM_KILL Kill;
  std::vector<std::string> Events;  // "write", "link", "rename", "unlink", "sync file", "sync directory"
};
SHIM_LOG Shim;

bool Refused(int Error) {
  if (++Shim.Changes != Shim.FailAt) return false;
  Shim.RefusedError = errno = Error;
  return true;
}

ssize_t ShimWrite(int Descriptor, const void* Bytes, size_t Count) {
  Shim.Writes.push_back(Count);
  Shim.Events.push_back("write");
  if (Refused(ENOSPC)) return -1;
  if (Shim.Kill == KillMidWrite) {
    if (write(Descriptor, Bytes, Count / 2) < 0) _exit(127);
    raise(SIGKILL);
  }
  ssize_t Written = write(Descriptor, Bytes, Count);
  // efivarfs replaces the variable with what one write() brings.
  if (Shim.Efivarfs && Written >= 0 && ftruncate(Descriptor, Written) != 0) return -1;
  return Written;
}
int ShimRename(const char* From, const char* To) {
  Shim.Events.push_back("rename");
  if (Refused(EACCES)) return -1;
  if (Shim.Kill == KillAtRename) raise(SIGKILL);
  return rename(From, To);
}
int ShimUnlink(const char* Path) {
  Shim.Events.push_back("unlink");
  if (Refused(EPERM)) return -1;
  return unlink(Path);
}
// Every file is immutable until the store clears the flag.
int ShimGetFlags(int, int* Flags) {
  *Flags = FS_IMMUTABLE_FL;
  return 0;
}
int ShimSetFlags(int, int Flags) {
  Shim.FlagsSet.push_back(Flags);
  return 0;
}
bool ShimIsEfivarfs(const std::string&) { return Shim.Efivarfs; }

int ShimOpenUnnamed(const char* Directory) {
  if (Shim.NoUnnamedFiles) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return SystemStoreCalls()->OpenUnnamed(Directory);
}
int ShimLink(int Descriptor, const char* Path) {
  Shim.Events.push_back("link");
  return SystemStoreCalls()->Link(Descriptor, Path);
}
int ShimSync(int Descriptor) {
  struct stat Info;
  Shim.Events.push_back(fstat(Descriptor, &Info) == 0 && S_ISDIR(Info.st_mode) ? "sync directory" : "sync file");
  return fsync(Descriptor);
}

const STORE_CALLS kShim = {ShimWrite,      ShimRename,      ShimUnlink, ShimGetFlags, ShimSetFlags,
                           ShimIsEfivarfs, ShimOpenUnnamed, ShimLink,   ShimSync};

int RunWithShim(const std::vector<std::string>& Arguments, std::string* Err) {
  HostInstallBootServices();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int Status = RunVariableCommand(Arguments[0], HostLibraryBackend(),
                                  std::vector<std::string>(Arguments.begin() + 1, Arguments.end()), &kShim);
  testing::internal::GetCapturedStdout();
  *Err = testing::internal::GetCapturedStderr();
  return Status;
}

// A failure at each change in turn: the command stops there, names the variable and the
// reason, attempts nothing after it, and leaves a configuration in which nothing names an
// entry that is not there. The line of what changed names the variables made before it.
TEST(BootCommandsTest, AFailureAtEachWriteLeavesNoDanglingNumber) {
  const std::vector<std::string> kCommands[] = {
      {"boot-add", "--description", "New", "Pci(0x1,0x0)"},
      {"boot-add", "--last", "--description", "New", "Pci(0x1,0x0)"},
      {"boot-delete", "0003"},
      {"boot-delete", "0001"},
      {"boot-order", "0001,0003"},
      {"boot-next", "0001"},
      {"boot-deactivate", "0001"},
      {"boot-timeout", "--clear"},
      {"boot-edit", "--description", "New", "--optional-data", "AB", "0001", "Pci(0x1,0x0)"},
  };
  // The command run in a fresh configuration through the shim: its status, its stderr, and
  // the number of variables it made (written whole, renamed into place or removed) before
  // the refused change, which is the last change the shim saw.
  struct Run {
    int Status;
    std::string Err;
    unsigned Made;
  };
  auto RunFailingAt = [](const std::vector<std::string>& Command, unsigned FailAt, bool OnEfivarfs) {
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    Directory.Write("Timeout" + kSuffix, AsString(Efivarfs(Hex("0500"))));
    Shim = SHIM_LOG{FailAt, 0, {}, {}, OnEfivarfs, 0, false, KillNowhere, {}};
    std::vector<std::string> Arguments = Command;
    Arguments.insert(Arguments.begin() + 1, {"--efivars", Directory.Path()});
    Run Result = {0, "", 0};
    Result.Status = RunWithShim(Arguments, &Result.Err);
    std::string Refused;
    for (const std::string& Event : Shim.Events) {
      if (Event != "write" && Event != "rename" && Event != "unlink") continue;
      Result.Made += Event == "unlink" || Event == (OnEfivarfs ? "write" : "rename");
      Refused = Event;
    }
    if (Shim.Changes == FailAt && (Refused == "unlink" || Refused == (OnEfivarfs ? "write" : "rename"))) --Result.Made;
    Outcome Listed = RunDevpath({"boot-entries", Directory.Path()});
    EXPECT_EQ(Listed.Status, 0) << Listed.Out << Listed.Err;
    EXPECT_EQ(Listed.Out.find("missing"), std::string::npos) << Listed.Out;
    return Result;
  };
  for (bool OnEfivarfs : {false, true}) {
    for (const std::vector<std::string>& Command : kCommands) {
      // Unrefused, the line names each change: "Boot0000 added; BootOrder 0000,0003,0001".
      Run Whole = RunFailingAt(Command, 0, OnEfivarfs);
      ASSERT_EQ(Whole.Status, 0) << Whole.Err;
      std::vector<std::string> Changes;
      for (size_t Start = 0, End; Start < Whole.Err.size(); Start = End + 2) {
        End = std::min(Whole.Err.find("; ", Start), Whole.Err.size() - 1);
        Changes.push_back(Whole.Err.substr(Start, End - Start));
      }
      EXPECT_EQ(Changes.size(), Whole.Made) << Whole.Err;
      for (unsigned FailAt = 1;; ++FailAt) {
        SCOPED_TRACE(testing::Message() << Command[0] << " " << Command.back() << ", change " << FailAt
                                        << " fails" << (OnEfivarfs ? ", efivarfs" : ""));
        Run Result = RunFailingAt(Command, FailAt, OnEfivarfs);
        if (Shim.Changes < FailAt) {
          EXPECT_EQ(Result.Status, 0) << Result.Err;
          EXPECT_EQ(Result.Err, Whole.Err);
          break;
        }
        EXPECT_EQ(Result.Status, 1);
        EXPECT_EQ(Shim.Changes, FailAt) << "a change was attempted after the refused one";
        std::string Line;
        for (unsigned Index = 0; Index < Result.Made && Index < Changes.size(); ++Index) {
          Line += (Line.empty() ? "" : "; ") + Changes[Index];
        }
        if (!Line.empty()) Line += "\n";
        EXPECT_EQ(Result.Err.substr(0, Line.size()), Line);
        EXPECT_TRUE(std::regex_match(Result.Err.substr(Line.size()),
                                     std::regex("devpath [a-z-]+: cannot (write|delete) "
                                                "(Boot[0-9A-F]{4}|BootOrder|BootNext|Timeout): " +
                                                std::string(std::strerror(Shim.RefusedError)) +
                                                "; nothing after it was attempted\n")))
            << Result.Err;
      }
    }
  }
}

// A variable of any size goes out in one write() of attributes and data; on efivarfs the
// immutable flag is cleared for that write and set again after it.
TEST(BootCommandsTest, ALargeVariableGoesOutInOneWrite) {
  const size_t kData = 3 * 4096 + 17;
  for (bool OnEfivarfs : {false, true}) {
    SCOPED_TRACE(OnEfivarfs ? "efivarfs" : "plain directory");
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    std::string Data = Directory.Write("data", std::string(kData, 'x'));
    Shim = SHIM_LOG{0, 0, {}, {}, OnEfivarfs, 0, false, KillNowhere, {}};
    std::string Err;
    EXPECT_EQ(RunWithShim({"boot-add", "--efivars", Directory.Path(), "--optional-data-file", Data, "--number", "0004",
                           "--description", "Big", "Pci(0x1,0x0)"},
                          &Err),
              0)
        << Err;
    // Boot0004: attribute word, header, "Big" and its NUL, the path and its end node, data.
    const size_t kEntry = 4 + 6 + 8 + 6 + 4 + kData;
    ASSERT_EQ(Shim.Writes.size(), 2u);
    EXPECT_EQ(Shim.Writes[0], kEntry);
    EXPECT_EQ(Shim.Writes[1], 4u + 2 * 3);  // BootOrder: 0004,0003,0001
    EXPECT_EQ(Directory.Read("Boot0004" + kSuffix).size(), kEntry);
    // The new Boot0004 has no flag to clear; BootOrder's is cleared and set again.
    std::vector<int> Expected = {};
    if (OnEfivarfs) Expected = {0, FS_IMMUTABLE_FL};
    EXPECT_EQ(Shim.FlagsSet, Expected);
  }
}

// boot-edit changes every field it names in one write() of the whole entry; on efivarfs
// the entry's immutable flag is cleared for it and set again.
TEST(BootCommandsTest, AnEditIsOneWrite) {
  for (bool OnEfivarfs : {false, true}) {
    SCOPED_TRACE(OnEfivarfs ? "efivarfs" : "plain directory");
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    Shim = SHIM_LOG{0, 0, {}, {}, OnEfivarfs, 0, false, KillNowhere, {}};
    std::string Err;
    EXPECT_EQ(RunWithShim({"boot-edit", "--efivars", Directory.Path(), "--description", "New", "--inactive",
                           "--optional-data", "ABCD", "0001", "Pci(0x1,0x0)"},
                          &Err),
              0)
        << Err;
    std::string Entry = AsString(Efivarfs(LoadOptionBytes(0, u"New", "0101060000017FFF0400", "ABCD")));
    EXPECT_EQ(Shim.Writes, std::vector<size_t>{Entry.size()});
    EXPECT_EQ(Directory.Read("Boot0001" + kSuffix), Entry);
    std::vector<int> Expected = {};
    if (OnEfivarfs) Expected = {0, FS_IMMUTABLE_FL};
    EXPECT_EQ(Shim.FlagsSet, Expected);
  }
}

// The names in the directory that start with a dot: the store's temporary files.
std::vector<std::string> Temporaries(const TemporaryDirectory& Directory) {
  std::vector<std::string> Found;
  DIR* Handle = opendir(Directory.Path().c_str());
  while (Handle != nullptr) {
    struct dirent* Entry = readdir(Handle);
    if (Entry == nullptr) break;
    std::string Name = Entry->d_name;
    if (Name[0] == '.' && Name != "." && Name != "..") Found.push_back(Name);
  }
  if (Handle != nullptr) closedir(Handle);
  return Found;
}

// Whether the file system of the directory has unnamed files (O_TMPFILE); the rows that
// need them are skipped where it has none.
bool HasUnnamedFiles(const TemporaryDirectory& Directory) {
  int Descriptor = open(Directory.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (Descriptor >= 0) close(Descriptor);
  if (Descriptor < 0) std::printf("no unnamed files in %s: the rows that need them are skipped\n", Directory.Path().c_str());
  return Descriptor >= 0;
}

// A command killed mid-write leaves no temporary file where the file system has unnamed
// ones (it is named only once whole); one killed after that, or on a file system without
// them, leaves one that the next command clears under the lock. The variable is the old one
// until the rename, then the new one.
TEST(BootCommandsTest, ACommandKilledMidWriteLeavesNoTemporaryFile) {
  struct Case {
    int line;
    bool NoUnnamedFiles;
    SHIM_KILL Kill;
    size_t LeftByTheKill;
  };
  const Case kCases[] = {
      {__LINE__, false, KillMidWrite, 0},
      {__LINE__, false, KillAtRename, 1},
      {__LINE__, true, KillMidWrite, 1},
      {__LINE__, true, KillAtRename, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    if (!c.NoUnnamedFiles && !HasUnnamedFiles(Directory)) continue;
    WriteConfiguration(Directory);
    Directory.Write("Timeout" + kSuffix, AsString(Efivarfs(Hex("0500"))));
    pid_t Child = fork();
    if (Child == 0) {
      Shim = SHIM_LOG{0, 0, {}, {}, false, 0, c.NoUnnamedFiles, c.Kill, {}};
      int Null = open("/dev/null", O_WRONLY);
      dup2(Null, 1);
      dup2(Null, 2);
      HostInstallBootServices();
      RunVariableCommand("boot-timeout", HostLibraryBackend(), {"--efivars", Directory.Path(), "300"}, &kShim);
      _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << "the command was not killed";
    EXPECT_EQ(Temporaries(Directory).size(), c.LeftByTheKill);
    EXPECT_EQ(Directory.Read("Timeout" + kSuffix), AsString(Efivarfs(Hex("0500"))));
    // The dry run takes the lock but changes nothing, temporaries included.
    EXPECT_EQ(RunDevpath({"boot-next", "--efivars", Directory.Path(), "--dry-run", "0001"}).Status, 0);
    EXPECT_EQ(Temporaries(Directory).size(), c.LeftByTheKill);
    Outcome Next = RunDevpath({"boot-next", "--efivars", Directory.Path(), "0001"});
    EXPECT_EQ(Next.Status, 0) << Next.Err;
    EXPECT_EQ(Temporaries(Directory), std::vector<std::string>{});
    EXPECT_EQ(Directory.Read("BootNext" + kSuffix), AsString(Efivarfs(Hex("0100"))));
  }
}

// A rewrite in a plain directory keeps the mode and owner of the file it replaces; a new
// variable is 0644, as efivarfs shows variables.
TEST(BootCommandsTest, ARewriteKeepsTheModeAndOwnerOfTheFile) {
  struct Case {
    int line;
    mode_t Mode;     // of the BootOrder there; 0: there is none
    bool OtherOwner;  // owned by another user and group (only as root)
    mode_t After;
  };
  const Case kCases[] = {
      {__LINE__, 0600, false, 0600},
      {__LINE__, 0440, false, 0440},
      {__LINE__, 0640, true, 0640},
      {__LINE__, 0, false, 0644},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    if (c.OtherOwner && geteuid() != 0) {
      std::printf("row %d skipped: only root can give a file to another user\n", c.line);
      continue;
    }
    for (bool NoUnnamedFiles : {false, true}) {
      SCOPED_TRACE(NoUnnamedFiles ? "named temporary" : "unnamed temporary");
      TemporaryDirectory Directory;
      WriteConfiguration(Directory);
      std::string Order = Directory.Path() + "/BootOrder" + kSuffix;
      if (c.Mode == 0) unlink(Order.c_str());
      if (c.Mode != 0) ASSERT_EQ(chmod(Order.c_str(), c.Mode), 0);
      if (c.OtherOwner) ASSERT_EQ(chown(Order.c_str(), 1234, 5678), 0);
      Shim = SHIM_LOG{0, 0, {}, {}, false, 0, NoUnnamedFiles, KillNowhere, {}};
      std::string Err;
      ASSERT_EQ(RunWithShim({"boot-order", "--efivars", Directory.Path(), "0001,0003"}, &Err), 0) << Err;
      struct stat Info;
      ASSERT_EQ(stat(Order.c_str(), &Info), 0);
      EXPECT_EQ(Info.st_mode & 07777, c.After);
      EXPECT_EQ(Info.st_uid, c.OtherOwner ? 1234u : geteuid());
      EXPECT_EQ(Info.st_gid, c.OtherOwner ? 5678u : getegid());
      EXPECT_EQ(Directory.Read("BootOrder" + kSuffix), AsString(Efivarfs(Hex("01000300"))));
    }
  }
}

// In a plain directory each file is synced before it is renamed in, and the directory
// after each rename or removal, before the next change: the order of the changes is what
// keeps the configuration sound, and it must hold on the disk too.
TEST(BootCommandsTest, EachRenameAndRemovalIsSyncedBeforeTheNextChange) {
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    bool NoUnnamedFiles;
    std::vector<std::string> Events;
  };
  const std::vector<std::string> kUnnamed = {"write", "sync file", "link", "rename", "sync directory"};
  const std::vector<std::string> kNamed = {"write", "sync file", "rename", "sync directory"};
  auto Twice = [](std::vector<std::string> Events) {
    std::vector<std::string> Both = Events;
    Both.insert(Both.end(), Events.begin(), Events.end());
    return Both;
  };
  const Case kCases[] = {
      {__LINE__, {"boot-add", "--description", "New", "Pci(0x1,0x0)"}, false, Twice(kUnnamed)},
      {__LINE__, {"boot-add", "--description", "New", "Pci(0x1,0x0)"}, true, Twice(kNamed)},
      {__LINE__, {"boot-delete", "0003"}, false, {"write", "sync file", "link", "rename", "sync directory", "unlink",
                                                  "sync directory", "unlink", "sync directory"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    if (!c.NoUnnamedFiles && !HasUnnamedFiles(Directory)) continue;
    WriteConfiguration(Directory);
    Shim = SHIM_LOG{0, 0, {}, {}, false, 0, c.NoUnnamedFiles, KillNowhere, {}};
    std::vector<std::string> Arguments = c.Arguments;
    Arguments.insert(Arguments.begin() + 1, {"--efivars", Directory.Path()});
    std::string Err;
    ASSERT_EQ(RunWithShim(Arguments, &Err), 0) << Err;
    EXPECT_EQ(Shim.Events, c.Events);
    EXPECT_EQ(Temporaries(Directory), std::vector<std::string>{});
  }
}

// The kernel's own view: make-load-option -o and boot-add each issue one write() for a
// variable larger than a page.
TEST(BootCommandsTest, TheSystemCallTraceShowsOneWritePerVariable) {
  if (system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TemporaryDirectory Directory;
  std::string Data = Directory.Write("data", std::string(3 * 4096, 'y'));
  std::string Trace = Directory.Path() + "/trace";
  std::string Out = Directory.Path() + "/Boot0009" + kSuffix;
  // The leak checker of a sanitizer build cannot run under ptrace.
  std::string Command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=write -o " + Trace + " " + BIN_DIR +
                        "/devpath make-load-option --efivarfs --description Big --optional-data-file " + Data +
                        " -o " + Out + " 'Pci(0x1,0x0)'";
  ASSERT_EQ(system(Command.c_str()), 0);
  std::string Lines = Directory.Read("trace");
  size_t Writes = 0;
  for (size_t At = Lines.find("write("); At != std::string::npos; At = Lines.find("write(", At + 1)) ++Writes;
  EXPECT_EQ(Writes, 1u) << Lines;
  EXPECT_NE(Lines.find("= " + std::to_string(4 + 6 + 8 + 6 + 4 + 3 * 4096)), std::string::npos) << Lines;
}

}  // namespace
