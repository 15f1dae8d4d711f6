// Runs build/bin/devpath as a child process and captures its whole outcome, and owns the
// temporary files and directories that a test hands it.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TemporaryPath.h"
#include "uefi/UefiBase.h"

namespace tool_process {

struct Outcome {
  int Status;
  std::string Out;
  std::string Err;
};

inline std::string ReadAll(int Descriptor) {
  std::string Text;
  lseek(Descriptor, 0, SEEK_SET);
  char Chunk[4096];
  ssize_t Got;
  while ((Got = read(Descriptor, Chunk, sizeof(Chunk))) > 0) Text.append(Chunk, (size_t)Got);
  return Text;
}

inline int TemporaryFile(const std::string& Contents) {
  std::string Name;
  int Descriptor = testkit::MakeTemporaryFile("devpath-tool-test", &Name);
  EXPECT_NE(Descriptor, -1) << testkit::TemporaryRoot();
  unlink(Name.c_str());
  if (!Contents.empty()) EXPECT_EQ(write(Descriptor, Contents.data(), Contents.size()), (ssize_t)Contents.size());
  lseek(Descriptor, 0, SEEK_SET);
  return Descriptor;
}

// A run of build/bin/devpath under way; FinishDevpath waits for it.
struct Started {
  pid_t Child;
  int In;
  int Out;
  int Err;
  bool OwnOut;  // Out is the run's own temporary file, read into the outcome
};

// Starts build/bin/devpath with the arguments and the given standard input; its standard
// output goes to OutDescriptor when that is not -1 (Out is then empty), and its address
// space is limited to AddressSpace bytes when that is not 0. With ErrWithOut its standard
// error goes where its standard output goes, as 2>&1 sends it (Err is then empty).
inline Started StartDevpath(const std::vector<std::string>& Arguments, const std::string& Input = "",
                            int OutDescriptor = -1, size_t AddressSpace = 0, bool ErrWithOut = false) {
  Started Run{-1, TemporaryFile(Input), OutDescriptor != -1 ? OutDescriptor : TemporaryFile(""), TemporaryFile(""),
              OutDescriptor == -1};
  std::string Program = std::string(BIN_DIR) + "/devpath";
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  Run.Child = fork();
  if (Run.Child == 0) {
    dup2(Run.In, 0);
    dup2(Run.Out, 1);
    dup2(ErrWithOut ? Run.Out : Run.Err, 2);
    if (AddressSpace != 0) {
      struct rlimit Limit = {AddressSpace, AddressSpace};
      setrlimit(RLIMIT_AS, &Limit);
    }
    execv(Program.c_str(), Argv.data());
    _exit(127);
  }
  return Run;
}

inline Outcome FinishDevpath(const Started& Run) {
  int Status = 0;
  waitpid(Run.Child, &Status, 0);
  Outcome Result{WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status), Run.OwnOut ? ReadAll(Run.Out) : "",
                 ReadAll(Run.Err)};
  close(Run.In);
  if (Run.OwnOut) close(Run.Out);
  close(Run.Err);
  return Result;
}

// StartDevpath, then FinishDevpath.
inline Outcome RunDevpath(const std::vector<std::string>& Arguments, const std::string& Input = "",
                          int OutDescriptor = -1, size_t AddressSpace = 0, bool ErrWithOut = false) {
  return FinishDevpath(StartDevpath(Arguments, Input, OutDescriptor, AddressSpace, ErrWithOut));
}

// The whole outcome of a run: its status, its stdout and its stderr.
inline void ExpectOutcome(const Outcome& Result, int Status, const std::string& Out, const std::string& Err) {
  EXPECT_EQ(Result.Status, Status);
  EXPECT_EQ(Result.Out, Out);
  EXPECT_EQ(Result.Err, Err);
}

// devpath --help succeeds, says nothing on stderr and names every word.
inline void ExpectHelpNames(std::initializer_list<const char*> Words) {
  Outcome Result = RunDevpath({"--help"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Err, "");
  for (const char* Word : Words) EXPECT_NE(Result.Out.find(Word), std::string::npos) << Word;
}

// A usage error: exit status 2, nothing on stdout, the one-line reason on stderr and where
// to read more.
inline void ExpectUsageError(const std::vector<std::string>& Arguments, const std::string& Reason) {
  ExpectOutcome(RunDevpath(Arguments), 2, "", Reason + "see 'devpath --help'\n");
}

// A table row: the arguments of a usage error and the reason it gives.
struct UsageCase {
  int line;
  std::vector<std::string> Arguments;
  std::string Reason;
};

inline void ExpectUsageErrors(const std::vector<UsageCase>& Cases) {
  for (const UsageCase& c : Cases) {
    SCOPED_TRACE(c.line);
    ExpectUsageError(c.Arguments, c.Reason);
  }
}

// The commands devpath --help lists.
inline std::set<std::string> ToolCommands() {
  std::set<std::string> Commands;
  std::string Usage = RunDevpath({"--help"}).Out;
  std::smatch Found;
  std::regex Synopsis("\n  devpath ([a-z][a-z-]*) ");
  for (auto At = Usage.cbegin(); std::regex_search(At, Usage.cend(), Found, Synopsis); At = Found[0].second - 1) {
    Commands.insert(Found[1]);
  }
  return Commands;
}

// The flags of COMMAND --help: those of its synopsis and of its option lines (six blanks,
// then the flags, up to the column of their description), and --help.
inline std::set<std::string> CommandFlags(const std::string& Command) {
  std::set<std::string> Flags = {"--help"};
  std::istringstream Lines(RunDevpath({Command, "--help"}).Out);
  std::regex Flag("(^|[ [|,])(--[a-z][a-z-]*|-o)(?=[ \\]|,=]|$)");
  for (std::string Line; std::getline(Lines, Line);) {
    std::string Part;
    if (Line.rfind("  devpath " + Command + " ", 0) == 0) Part = Line;
    if (Line.rfind("      -", 0) == 0) Part = Line.substr(0, Line.find("  ", 6));
    std::smatch Found;
    for (auto At = Part.cbegin(); std::regex_search(At, Part.cend(), Found, Flag); At = Found[2].second) {
      Flags.insert(Found[2]);
    }
  }
  return Flags;
}

inline std::string AsString(const std::vector<UINT8>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// A fresh directory under ${TMPDIR:-/tmp}, removed with everything in it (one level deep, plus
// empty subdirectories) when the test ends.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    Path_ = testkit::MakeTemporaryDirectory("devpath-vars");
    EXPECT_NE(Path_, "") << testkit::TemporaryRoot();
  }
  ~TemporaryDirectory() {
    if (DIR* Handle = opendir(Path_.c_str())) {
      while (struct dirent* Entry = readdir(Handle)) {
        std::string Name = Entry->d_name;
        if (Name == "." || Name == "..") continue;
        std::string Full = Path_ + "/" + Name;
        if (unlink(Full.c_str()) != 0) rmdir(Full.c_str());
      }
      closedir(Handle);
    }
    rmdir(Path_.c_str());
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& Path() const { return Path_; }
  std::string Write(const std::string& Name, const std::string& Contents) const {
    std::string Full = Path_ + "/" + Name;
    std::FILE* File = std::fopen(Full.c_str(), "wb");
    EXPECT_NE(File, nullptr) << Full;
    if (File == nullptr) return Full;
    EXPECT_EQ(std::fwrite(Contents.data(), 1, Contents.size(), File), Contents.size());
    std::fclose(File);
    return Full;
  }
  // A variable store: each file by its name, holding its bytes.
  void WriteEach(const std::map<std::string, std::vector<UINT8>>& Files) const {
    for (const auto& File : Files) Write(File.first, std::string(File.second.begin(), File.second.end()));
  }
  std::string Read(const std::string& Name) const {
    std::string Full = Path_ + "/" + Name;
    std::string Text;
    std::FILE* File = std::fopen(Full.c_str(), "rb");
    if (File == nullptr) return "<missing>";
    char Chunk[4096];
    size_t Got;
    while ((Got = std::fread(Chunk, 1, sizeof(Chunk), File)) > 0) Text.append(Chunk, Got);
    std::fclose(File);
    return Text;
  }
  std::string MakeDirectory(const std::string& Name) const {
    std::string Full = Path_ + "/" + Name;
    EXPECT_EQ(mkdir(Full.c_str(), 0700), 0);
    return Full;
  }

 private:
  std::string Path_;
};

}  // namespace tool_process
