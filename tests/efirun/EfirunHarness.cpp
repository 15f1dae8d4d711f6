#include "EfirunHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/common/TemporaryPath.h"

std::string ImagePath() { return std::string(BIN_DIR) + "/CmosFlag.efi"; }
std::string EfirunPath() { return std::string(BIN_DIR) + "/efirun"; }

namespace {

std::string ReadText(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
}

}  // namespace

RUN_OUTPUT RunEfirun(const std::vector<std::string>& Arguments, const RUN_SETUP& Setup) {
  std::vector<std::string> Words = {EfirunPath()};
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> Argv;
  for (std::string& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  int Out[2], Err[2];
  RUN_OUTPUT Result = {-1, 0, "", ""};
  if (pipe(Out) != 0 || pipe(Err) != 0) {
    ADD_FAILURE() << "no pipes";
    return Result;
  }
  pid_t Child = fork();
  if (Child == 0) {
    int In = Setup.Input.empty() ? open("/dev/null", O_RDONLY) : open(Setup.Input.c_str(), O_RDWR);
    if (In < 0) _exit(126);
    dup2(In, 0);
    dup2(Out[1], 1);
    dup2(Err[1], 2);
    if (Setup.FileSizeLimit != 0) {
      struct rlimit Limit = {Setup.FileSizeLimit, Setup.FileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) _exit(126);
    }
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  close(Out[1]);
  close(Err[1]);
  // Both pipes are drained together, so that neither fills while the child writes the other.
  struct pollfd Pipes[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  std::string* Texts[2] = {&Result.Out, &Result.Err};
  for (int Open = 2; Open > 0;) {
    if (poll(Pipes, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed";
      break;
    }
    for (int Index = 0; Index < 2; ++Index) {
      if (Pipes[Index].fd < 0 || Pipes[Index].revents == 0) continue;
      char Chunk[4096];
      ssize_t Read = read(Pipes[Index].fd, Chunk, sizeof Chunk);
      if (Read > 0) {
        Texts[Index]->append(Chunk, (size_t)Read);
        continue;
      }
      close(Pipes[Index].fd);
      Pipes[Index].fd = -1;
      --Open;
    }
  }
  int WaitStatus = 0;
  EXPECT_EQ(waitpid(Child, &WaitStatus, 0), Child);
  if (WIFEXITED(WaitStatus)) Result.Status = WEXITSTATUS(WaitStatus);
  if (WIFSIGNALED(WaitStatus)) Result.Signal = WTERMSIG(WaitStatus);
  return Result;
}

std::vector<UINT8> ReadBytes(const std::string& Path) {
  std::string Text = ReadText(Path);
  return std::vector<UINT8>(Text.begin(), Text.end());
}

VOID WriteBytes(const std::string& Path, const std::vector<UINT8>& Bytes) {
  std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
  Stream.write((const char*)Bytes.data(), (std::streamsize)Bytes.size());
  ASSERT_TRUE(Stream.good()) << Path;
}

bool FileExists(const std::string& Path) { return std::filesystem::exists(Path); }

std::string MakeFifo(const std::string& Path) {
  EXPECT_EQ(mkfifo(Path.c_str(), 0600), 0) << Path;
  return Path;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) Result.push_back(Line);
  return Result;
}

std::vector<std::string> LinesStartingWith(const std::string& Text, const std::string& Prefix) {
  std::vector<std::string> Result;
  for (const std::string& Line : Lines(Text)) {
    if (Line.rfind(Prefix, 0) == 0) Result.push_back(Line);
  }
  return Result;
}

std::string EntryLine(const std::string& Name, UINT64 Status) {
  char Text[128];
  std::snprintf(Text, sizeof Text, "entry point returned %s (0x%016llX)", Name.c_str(), (unsigned long long)Status);
  return Text;
}

PE_FILE LoadRealImage() {
  PE_FILE File = {};
  File.Bytes = ReadBytes(ImagePath());
  EXPECT_GT(File.Bytes.size(), 0x400u) << "the image is built before the tests";
  if (File.Bytes.size() < sizeof(PE_DOS_HEADER)) return File;
  File.HeaderOffset = GetAt<UINT32>(File.Bytes, __builtin_offsetof(PE_DOS_HEADER, NewHeaderOffset));
  File.OptionalOffset = File.HeaderOffset + sizeof(PE_FILE_HEADER);
  UINT16 OptionalSize = GetAt<UINT16>(File.Bytes, File.HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, SizeOfOptionalHeader));
  File.SectionTableOffset = File.OptionalOffset + OptionalSize;
  File.SectionCount = GetAt<UINT16>(File.Bytes, File.HeaderOffset + __builtin_offsetof(PE_FILE_HEADER, NumberOfSections));
  return File;
}

UINT32 EntryRva() { return OptionalHeader(LoadRealImage()).AddressOfEntryPoint; }

PE64_OPTIONAL_HEADER OptionalHeader(const PE_FILE& File) {
  return GetAt<PE64_OPTIONAL_HEADER>(File.Bytes, File.OptionalOffset);
}

UINTN SectionHeaderOffset(const PE_FILE& File, UINTN Index) {
  return File.SectionTableOffset + Index * sizeof(PE_SECTION_HEADER);
}

PE_SECTION_HEADER SectionHeader(const PE_FILE& File, UINTN Index) {
  return GetAt<PE_SECTION_HEADER>(File.Bytes, SectionHeaderOffset(File, Index));
}

UINTN DirectoryOffset(const PE_FILE& File, UINTN Index) {
  return File.OptionalOffset + sizeof(PE64_OPTIONAL_HEADER) + Index * sizeof(PE_DATA_DIRECTORY);
}

UINTN FileOffsetOfRva(const PE_FILE& File, UINT32 Rva) {
  for (UINTN Index = 0; Index < File.SectionCount; ++Index) {
    PE_SECTION_HEADER Section = SectionHeader(File, Index);
    if (Rva >= Section.VirtualAddress && Rva - Section.VirtualAddress < Section.SizeOfRawData) {
      return Section.PointerToRawData + (Rva - Section.VirtualAddress);
    }
  }
  ADD_FAILURE() << "RVA " << Rva << " has no file data";
  return 0;
}

UINTN FindSection(const PE_FILE& File, UINT32 Flags, UINT32 Without) {
  for (UINTN Index = 0; Index < File.SectionCount; ++Index) {
    UINT32 Characteristics = SectionHeader(File, Index).Characteristics;
    if ((Characteristics & Flags) == Flags && (Characteristics & Without) == 0) return Index;
  }
  ADD_FAILURE() << "no section with flags " << Flags;
  return 0;
}

UINTN CountDir64Relocations(const PE_FILE& File) {
  PE_DATA_DIRECTORY Directory = GetAt<PE_DATA_DIRECTORY>(File.Bytes, DirectoryOffset(File, PE_DIRECTORY_BASE_RELOCATION));
  UINTN Start = FileOffsetOfRva(File, Directory.VirtualAddress);
  UINTN Count = 0;
  for (UINTN Offset = 0; Offset + sizeof(PE_RELOCATION_BLOCK) <= Directory.Size;) {
    PE_RELOCATION_BLOCK Block = GetAt<PE_RELOCATION_BLOCK>(File.Bytes, Start + Offset);
    if (Block.BlockSize < sizeof Block) break;
    for (UINTN Entry = sizeof Block; Entry < Block.BlockSize; Entry += 2) {
      if ((GetAt<UINT16>(File.Bytes, Start + Offset + Entry) >> 12) == PE_RELOCATION_DIR64) ++Count;
    }
    Offset += Block.BlockSize;
  }
  return Count;
}

VOID PatchEntryCode(PE_FILE* File, const std::vector<UINT8>& Code) {
  UINT32 Entry = OptionalHeader(*File).AddressOfEntryPoint;
  for (UINTN Index = 0; Index < File->SectionCount; ++Index) {
    PE_SECTION_HEADER Section = SectionHeader(*File, Index);
    if (Entry < Section.VirtualAddress || Entry - Section.VirtualAddress >= Section.VirtualSize) continue;
    UINT32 Loaded = Section.VirtualSize < Section.SizeOfRawData ? Section.VirtualSize : Section.SizeOfRawData;
    ASSERT_LT(Entry - Section.VirtualAddress, Loaded);
    UINT32 Room = Loaded - (Entry - Section.VirtualAddress);
    ASSERT_LE(Code.size(), Room) << "the code does not fit the entry's section";
    std::memcpy(File->Bytes.data() + Section.PointerToRawData + (Entry - Section.VirtualAddress), Code.data(),
                Code.size());
    return;
  }
  FAIL() << "the entry point lies in no section";
}

RUN_OUTPUT EfirunTest::RunCode(const std::vector<UINT8>& Code, const std::vector<std::string>& Arguments,
                               const RUN_SETUP& Setup) {
  PE_FILE File = LoadRealImage();
  PatchEntryCode(&File, Code);
  std::string Image = Path("patched.efi");
  WriteBytes(Image, File.Bytes);
  std::vector<std::string> Words = {Image};
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  return RunEfirun(Words, Setup);
}

void EfirunTest::SetUp() {
  Directory = testkit::MakeTemporaryDirectory("efirun-test");
  ASSERT_NE(Directory, "") << testkit::TemporaryRoot();
}

void EfirunTest::TearDown() {
  if (!Directory.empty()) std::filesystem::remove_all(Directory);
}
