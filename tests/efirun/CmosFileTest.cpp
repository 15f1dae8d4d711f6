// The CMOS file: the flag byte persists between runs as battery-backed CMOS does; a file
// efirun could not keep is refused before the image runs, and a failed save leaves the old
// contents whole.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "EfirunHarness.h"
#include "ImageCode.h"

extern char** environ;

namespace {

class CmosFileTest : public EfirunTest {
 protected:
  // Nothing but Keep may stay in the scratch directory: no temporary file left behind.
  VOID ExpectOnly(const std::vector<std::string>& Keep) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Directory)) Names.push_back(Entry.path().filename());
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, Keep);
  }
};

std::vector<UINT8> PatternedCmos() {
  std::vector<UINT8> Bytes(128);
  for (UINTN Index = 0; Index < Bytes.size(); ++Index) Bytes[Index] = (UINT8)(Index * 5 + 1);
  return Bytes;
}

TEST_F(CmosFileTest, FlagBytePersistsBetweenRuns) {
  std::string Cmos = Path("c.bin");
  ASSERT_FALSE(FileExists(Cmos));
  RUN_OUTPUT First = RunEfirun({ImagePath(), "--cmos", Cmos, "set", "0x5", "clear", "0x1", "get", "0x4"});
  EXPECT_EQ(First.Status, 0) << First.Err;
  std::vector<UINT8> Expected(128, 0);
  Expected[0x48] = 0x04;
  EXPECT_EQ(ReadBytes(Cmos), Expected);

  RUN_OUTPUT Second = RunEfirun({ImagePath(), "--cmos", Cmos, "get", "0x4"});
  EXPECT_EQ(Second.Status, 0) << Second.Err;
  EXPECT_EQ(LinesStartingWith(Second.Out, "GetFlag"),
            std::vector<std::string>{"GetFlag(0x04): CMOS[0x48] 0x04 -> 0x04, TRUE"});
  EXPECT_EQ(ReadBytes(Cmos), Expected);

  // Without the file the CMOS starts zero-filled and nothing is kept.
  RUN_OUTPUT Fresh = RunEfirun({ImagePath(), "get", "0x4"});
  EXPECT_EQ(Fresh.Status, 0) << Fresh.Err;
  EXPECT_EQ(LinesStartingWith(Fresh.Out, "GetFlag"),
            std::vector<std::string>{"GetFlag(0x04): CMOS[0x48] 0x00 -> 0x00, FALSE"});
  EXPECT_EQ(ReadBytes(Cmos), Expected);
  ExpectOnly({"c.bin"});
}

struct RefusedCase {
  int line;
  const char* What;
  std::string (*Make)(const std::string& Directory);  // returns the CMOS path
  const char* Reason;
};

std::string WithBytes(const std::string& Directory, UINTN Size) {
  std::string Cmos = Directory + "/odd.bin";
  WriteBytes(Cmos, std::vector<UINT8>(Size, 0x11));
  return Cmos;
}

const RefusedCase kRefused[] = {
    {__LINE__, "empty file", [](const std::string& D) { return WithBytes(D, 0); }, "holds 0 bytes, not exactly 128"},
    {__LINE__, "one byte short", [](const std::string& D) { return WithBytes(D, 127); }, "holds 127 bytes, not exactly 128"},
    {__LINE__, "one byte over", [](const std::string& D) { return WithBytes(D, 129); }, "holds 129 bytes, not exactly 128"},
    {__LINE__, "a page", [](const std::string& D) { return WithBytes(D, 4096); }, "holds 4096 bytes, not exactly 128"},
    {__LINE__, "a directory",
     [](const std::string& D) {
       std::filesystem::create_directory(D + "/dir");
       return D + "/dir";
     },
     "cannot open for reading and writing: Is a directory"},
    {__LINE__, "a FIFO without a writer", [](const std::string& D) { return MakeFifo(D + "/fifo"); },
     "not a regular file"},
    {__LINE__, "a device", [](const std::string&) { return std::string("/dev/null"); }, "not a regular file"},
    {__LINE__, "a missing directory", [](const std::string& D) { return D + "/no-such-dir/c.bin"; },
     "cannot create a file in "},
    {__LINE__, "a directory that takes no new file", [](const std::string&) { return std::string("/proc/efirun-cmos.bin"); },
     "cannot create a file in /proc"},
};

TEST_F(CmosFileTest, RefusesBeforeTheRun) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    std::string Cmos = c.Make(Directory);
    bool Regular = std::filesystem::is_regular_file(Cmos);
    std::vector<UINT8> Before = Regular ? ReadBytes(Cmos) : std::vector<UINT8>();
    RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Cmos, "set", "1"});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "") << "the image ran";
    std::vector<std::string> Err = Lines(Run.Err);
    ASSERT_EQ(Err.size(), 1u) << Run.Err;
    EXPECT_EQ(Err[0].rfind("efirun: CMOS file " + Cmos + ": ", 0), 0u) << Err[0];
    EXPECT_NE(Err[0].find(c.Reason), std::string::npos) << Err[0];
    if (Regular) EXPECT_EQ(ReadBytes(Cmos), Before);
  }
}

// The new contents cannot be written (a file size limit below 128 bytes): the run's status
// is 5 and the file keeps every old byte.
TEST_F(CmosFileTest, AFailedSaveKeepsTheOldContents) {
  std::string Cmos = Path("c.bin");
  WriteBytes(Cmos, PatternedCmos());
  RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Cmos, "set", "0x80"}, RUN_SETUP{64, ""});
  EXPECT_EQ(Run.Status, 5);
  EXPECT_EQ(Run.Signal, 0);
  EXPECT_EQ(LinesStartingWith(Run.Out, "SetFlag"),
            std::vector<std::string>{"SetFlag(0x80, TRUE): CMOS[0x48] 0x69 -> 0xE9"});
  std::vector<std::string> Err = Lines(Run.Err);
  ASSERT_EQ(Err.size(), 1u) << Run.Err;
  EXPECT_EQ(Err[0].rfind("efirun: CMOS file " + std::filesystem::canonical(Cmos).string() + ": cannot write", 0), 0u)
      << Err[0];
  EXPECT_NE(Err[0].find("the old contents are kept"), std::string::npos) << Err[0];
  EXPECT_EQ(ReadBytes(Cmos), PatternedCmos());
  ExpectOnly({"c.bin"});
}

// The save replaces the file: a link still points to the file it named, which now holds
// the new bytes, and the file keeps its permissions.
TEST_F(CmosFileTest, TheSaveReplacesTheFileALinkNames) {
  std::string Target = Path("target.bin");
  std::string Link = Path("link.bin");
  WriteBytes(Target, PatternedCmos());
  ASSERT_EQ(chmod(Target.c_str(), 0640), 0);
  ASSERT_EQ(symlink(Target.c_str(), Link.c_str()), 0);
  RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Link, "clear", "0xFF"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  std::vector<UINT8> Expected = PatternedCmos();
  Expected[0x48] = 0;
  EXPECT_EQ(ReadBytes(Target), Expected);
  EXPECT_TRUE(std::filesystem::is_symlink(Link));
  struct stat Status;
  ASSERT_EQ(stat(Target.c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 07777, 0640u);
  ExpectOnly({"link.bin", "target.bin"});
}

// A name as long as a file name may be: the save's temporary file has a short name of
// its own beside it, so it fits as well.
TEST_F(CmosFileTest, ANameAsLongAsTheSystemAllowsWorks) {
  for (UINTN Length : {250, 255}) {
    SCOPED_TRACE(Length);
    std::string Name(Length, 'c');
    std::string Cmos = Path(Name);
    RUN_OUTPUT First = RunEfirun({ImagePath(), "--cmos", Cmos, "set", "0x3"});
    EXPECT_EQ(First.Status, 0) << First.Err;
    RUN_OUTPUT Second = RunEfirun({ImagePath(), "--cmos", Cmos, "clear", "0x1"});
    EXPECT_EQ(Second.Status, 0) << Second.Err;
    EXPECT_EQ(LinesStartingWith(Second.Out, "SetFlag"),
              std::vector<std::string>{"SetFlag(0x01, FALSE): CMOS[0x48] 0x03 -> 0x02"});
    std::vector<UINT8> Expected(128, 0);
    Expected[0x48] = 0x02;
    EXPECT_EQ(ReadBytes(Cmos), Expected);
    ExpectOnly({Name});
    std::filesystem::remove(Cmos);
  }
}

// A file with two names stays one file: the save writes it where it is, so both names
// show the new bytes, and its permissions stay.
TEST_F(CmosFileTest, AHardLinkStaysTheSameFile) {
  std::string Target = Path("target.bin");
  std::string Link = Path("link.bin");
  WriteBytes(Target, PatternedCmos());
  ASSERT_EQ(chmod(Target.c_str(), 0640), 0);
  ASSERT_EQ(link(Target.c_str(), Link.c_str()), 0);
  struct stat Before;
  ASSERT_EQ(stat(Target.c_str(), &Before), 0);
  RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Link, "clear", "0xFF"});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  RUN_OUTPUT Again = RunEfirun({ImagePath(), "--cmos", Target, "set", "0x10"});
  EXPECT_EQ(Again.Status, 0) << Again.Err;
  EXPECT_EQ(LinesStartingWith(Again.Out, "SetFlag"),
            std::vector<std::string>{"SetFlag(0x10, TRUE): CMOS[0x48] 0x00 -> 0x10"});
  std::vector<UINT8> Expected = PatternedCmos();
  Expected[0x48] = 0x10;
  EXPECT_EQ(ReadBytes(Target), Expected);
  EXPECT_EQ(ReadBytes(Link), Expected);
  struct stat After;
  ASSERT_EQ(stat(Link.c_str(), &After), 0);
  EXPECT_EQ(After.st_ino, Before.st_ino);
  EXPECT_EQ(After.st_nlink, 2u);
  EXPECT_EQ(After.st_mode & 07777, 0640u);
  ExpectOnly({"link.bin", "target.bin"});
}

// Written in place, the file still keeps its old bytes when the new ones cannot be written.
TEST_F(CmosFileTest, AFailedSaveInPlaceKeepsTheOldContents) {
  std::string Target = Path("target.bin");
  WriteBytes(Target, PatternedCmos());
  ASSERT_EQ(link(Target.c_str(), Path("link.bin").c_str()), 0);
  RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Target, "set", "0x80"}, RUN_SETUP{64, ""});
  EXPECT_EQ(Run.Status, 5);
  std::vector<std::string> Err = Lines(Run.Err);
  ASSERT_EQ(Err.size(), 1u) << Run.Err;
  EXPECT_NE(Err[0].find("cannot write the new contents"), std::string::npos) << Err[0];
  EXPECT_NE(Err[0].find("the old contents are kept"), std::string::npos) << Err[0];
  EXPECT_EQ(ReadBytes(Target), PatternedCmos());
  ExpectOnly({"link.bin", "target.bin"});
}

// Runs of an image whose SetFlag adds one to CMOS byte 0x48, started together on one file:
// each run holds the file from its read to its save, so no increment is lost, whether the
// file is missing at the start, replaced by each save, or written in place.
TEST_F(CmosFileTest, ParallelRunsLoseNoUpdate) {
  constexpr int kRuns = 20;
  constexpr int kSetsPerRun = 3;
  CODE Code = FlagProtocolEntry(
      SectionHeader(LoadRealImage(), FindSection(LoadRealImage(), PE_SECTION_READ | PE_SECTION_WRITE)).VirtualAddress);
  Emit(Code, {0x31, 0xC0, 0xC3});  // GetFlag: xor eax, eax; ret
  PadTo(Code, FLAG_SET_DELTA);
  // mov al, 0x48; out 0x70, al; in al, 0x71; inc al; out 0x71, al; ret
  Emit(Code, {0xB0, 0x48, 0xE6, 0x70, 0xE4, 0x71, 0xFE, 0xC0, 0xE6, 0x71, 0xC3});
  PE_FILE File = LoadRealImage();
  PatchEntryCode(&File, Code.Bytes);
  std::string Image = Path("counter.efi");
  WriteBytes(Image, File.Bytes);
  std::string Cmos = Path("c.bin");
  std::string Link = Path("link.bin");
  std::vector<std::string> Words = {EfirunPath(), Image, "--cmos", Cmos};
  for (int Set = 0; Set < kSetsPerRun; ++Set) Words.insert(Words.end(), {"set", "1"});
  struct Round {
    const char* What;
    std::string Name;
  };
  const Round kRounds[] = {{"a missing file", Cmos}, {"an existing file", Cmos}, {"a file with two names", Link}};
  posix_spawn_file_actions_t Quiet;
  ASSERT_EQ(posix_spawn_file_actions_init(&Quiet), 0);
  posix_spawn_file_actions_addopen(&Quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Quiet, 2, "/dev/null", O_WRONLY, 0);
  int Expected = 0;
  for (const Round& Round : kRounds) {
    SCOPED_TRACE(Round.What);
    if (Round.Name == Link && !FileExists(Link)) ASSERT_EQ(link(Cmos.c_str(), Link.c_str()), 0);
    Words[3] = Round.Name;
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    std::vector<pid_t> Children;
    for (int Run = 0; Run < kRuns; ++Run) {
      pid_t Child = 0;
      ASSERT_EQ(posix_spawn(&Child, Argv[0], &Quiet, nullptr, Argv.data(), environ), 0);
      Children.push_back(Child);
    }
    for (pid_t Child : Children) {
      int Status = 0;
      ASSERT_EQ(waitpid(Child, &Status, 0), Child);
      EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    }
    Expected += kRuns * kSetsPerRun;
    std::vector<UINT8> Bytes = ReadBytes(Cmos);
    ASSERT_EQ(Bytes.size(), 128u);
    EXPECT_EQ(Bytes[0x48], Expected);
  }
  posix_spawn_file_actions_destroy(&Quiet);
  ExpectOnly({"c.bin", "counter.efi", "link.bin"});
}

}  // namespace
