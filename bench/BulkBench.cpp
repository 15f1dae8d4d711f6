// The devpath tool in bulk against the library in-process, on the same paths: the corpus
// repeated into one file of a path a line, converted by `devpath to-text --lines` and
// `devpath from-text --lines` (the tool beside this program), with its output thrown away.
// The tool's figure includes its start, reading, hexadecimal and writing; over this many
// lines the start is a small part. The same runs through the library inside CmosFlag.efi
// (`devpath --image`) show what a call into the image costs over one of the tool's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/Groups.h"
#include "bench/PathCorpus.h"
#include "devpath/Walkers.h"
#include "support/Memory.h"
#include "tests/common/TemporaryPath.h"

extern char** environ;

namespace {

const UINTN kRepeats = 2500;

// The input files go when the program ends.
struct INPUT_FILES {
  std::vector<std::string> Names;
  ~INPUT_FILES() {
    for (const std::string& Name : Names) std::remove(Name.c_str());
  }
};
INPUT_FILES InputFiles;

struct BULK_CASE {
  std::string Tool;
  std::string Image;    // the image the tool converts through, "" for its own library
  std::string Command;  // "to-text" or "from-text"
  std::string Input;    // the file of lines
  UINTN Lines;
  std::vector<std::vector<UINT8>> Paths;
  std::vector<std::u16string> Texts;
};

std::string Hex(const std::vector<UINT8>& Bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Text;
  for (UINT8 Byte : Bytes) {
    Text += kDigits[Byte >> 4];
    Text += kDigits[Byte & 0xF];
  }
  return Text;
}

std::string Narrow(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

// Runs the tool on the case's file with its output going to Output; true when it exits 0.
bool RunTool(const BULK_CASE& Case, const char* Output) {
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, Output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> Words = {Case.Tool, Case.Command, "--lines", Case.Input};
  if (Case.Command == "to-text") Words.insert(Words.begin() + 2, "--allow-shortcuts");
  if (!Case.Image.empty()) Words.insert(Words.begin() + 1, {"--image", Case.Image});
  std::vector<char*> Arguments;
  for (std::string& Word : Words) Arguments.push_back(&Word[0]);
  Arguments.push_back(nullptr);
  pid_t Child;
  int Spawned = posix_spawn(&Child, Case.Tool.c_str(), &Actions, nullptr, Arguments.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  int Status = 0;
  return Spawned == 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Writes the input file and checks that the tool's lines are the library's results.
bool Prepare(const std::vector<CORPUS_PATH>& Corpus, const std::string& Command, BULK_CASE* Case) {
  Case->Tool = BesideBench("devpath");
  Case->Command = Command;
  std::string Lines;
  std::string Expected;
  for (const CORPUS_PATH& Path : Corpus) {
    EFI_DEVICE_PATH_PROTOCOL* Binary = TextToDevicePath((const CHAR16*)Path.Text.c_str());
    if (Binary == NULL) return false;
    UINTN Size = CheckDevicePath(Binary, ~(UINTN)0, NULL);
    Case->Paths.emplace_back((const UINT8*)Binary, (const UINT8*)Binary + Size);
    FreeBuffer(Binary);
    Case->Texts.push_back(Path.Text);
  }
  for (UINTN Repeat = 0; Repeat < kRepeats; ++Repeat) {
    for (UINTN Index = 0; Index < Corpus.size(); ++Index) {
      std::string Text = Narrow(Case->Texts[Index]);
      std::string Bytes = Hex(Case->Paths[Index]);
      Lines += (Command == "to-text" ? Bytes : Text) + "\n";
      Expected += (Command == "to-text" ? Text : Bytes) + "\n";
    }
  }
  Case->Lines = kRepeats * Corpus.size();
  int File = testkit::MakeTemporaryFile("bench-bulk", &Case->Input);
  if (File < 0) return false;
  close(File);
  InputFiles.Names.push_back(Case->Input);
  std::ofstream(Case->Input) << Lines;
  std::string Output = Case->Input + ".out";
  bool Ran = RunTool(*Case, Output.c_str());
  std::stringstream Written;
  Written << std::ifstream(Output).rdbuf();
  std::remove(Output.c_str());
  if (!Ran || Written.str() != Expected) {
    std::fprintf(stderr, "bulk %s: %s does not write the library's %llu lines\n", Command.c_str(), Case->Tool.c_str(),
                 (unsigned long long)Case->Lines);
    return false;
  }
  return true;
}

void ToolBenchmark(benchmark::State& State, const BULK_CASE* Case) {
  for (auto _ : State) {
    if (!RunTool(*Case, "/dev/null")) State.SkipWithError("the tool failed");
  }
  State.counters["per_path"] = benchmark::Counter((double)Case->Lines,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LibraryBenchmark(benchmark::State& State, const BULK_CASE* Case) {
  bool ToText = Case->Command == "to-text";
  for (auto _ : State) {
    for (UINTN Index = 0; Index < Case->Paths.size(); ++Index) {
      if (ToText) {
        const std::vector<UINT8>& Path = Case->Paths[Index];
        CHAR16* Text = DevicePathToText((const EFI_DEVICE_PATH_PROTOCOL*)Path.data(), Path.size(), FALSE, TRUE);
        benchmark::DoNotOptimize((const void*)Text);
        FreeBuffer(Text);
      } else {
        EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath((const CHAR16*)Case->Texts[Index].c_str());
        benchmark::DoNotOptimize((const void*)Path);
        FreeBuffer(Path);
      }
    }
  }
  State.counters["per_path"] = benchmark::Counter((double)Case->Paths.size(),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

std::string BesideBench(const char* Name) {
  char Self[4096];
  ssize_t Length = readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (Length <= 0) return Name;
  std::string Path(Self, (size_t)Length);
  return Path.substr(0, Path.rfind('/') + 1) + Name;
}

bool RegisterImageFigure(std::vector<RATIO>* Ratios) {
  std::ifstream Image(BesideBench("CmosFlag.efi"), std::ios::binary | std::ios::ate);
  if (!Image) return true;  // a build without the image
  double Bytes = (double)Image.tellg();
  Ratios->push_back({"image bytes / 40 KiB (" + std::to_string((long long)Bytes) + " bytes)", "", 1, "", 1, 1.0, {},
                     Bytes / (40 * 1024)});
  return true;
}

// The tool through the image on the lines of Case, which it checks again; false when it
// does not write the same lines.
bool PrepareImage(const BULK_CASE& Case, BULK_CASE* Through) {
  *Through = Case;
  Through->Image = BesideBench("CmosFlag.efi");
  std::string Output = Case.Input + ".image.out";
  std::string Expected = Case.Input + ".out.expected";
  bool Same = RunTool(Case, Expected.c_str()) && RunTool(*Through, Output.c_str());
  std::stringstream Mine, Theirs;
  Mine << std::ifstream(Expected).rdbuf();
  Theirs << std::ifstream(Output).rdbuf();
  std::remove(Output.c_str());
  std::remove(Expected.c_str());
  if (Same && Mine.str() == Theirs.str()) return true;
  std::fprintf(stderr, "bulk %s: %s --image does not write the lines the tool writes\n", Case.Command.c_str(),
               Case.Tool.c_str());
  return false;
}

bool RegisterBulkBenchmarks(std::vector<RATIO>* Ratios) {
  static BULK_CASE Cases[2];
  static BULK_CASE ImageCases[2];
  std::vector<CORPUS_PATH> Corpus = PathCorpus();
  const char* const kCommands[] = {"to-text", "from-text"};
  for (UINTN Index = 0; Index < 2; ++Index) {
    BULK_CASE* Case = &Cases[Index];
    if (!Prepare(Corpus, kCommands[Index], Case)) return false;
    std::string Tool = "Bulk/tool-lines/" + Case->Command;
    std::string Library = "Bulk/library/" + Case->Command;
    const std::string kWall = "/real_time";
    // The tool runs in a process of its own: only the wall clock sees it.
    Repeatable(benchmark::RegisterBenchmark(Tool.c_str(), ToolBenchmark, Case))->UseRealTime();
    Repeatable(benchmark::RegisterBenchmark(Library.c_str(), LibraryBenchmark, Case))->UseRealTime();
    // To text: at most twice the library's time per path. From text the tool also checks
    // every parameter against the node's own text, and may take up to three times.
    double Goal = Case->Command == "to-text" ? 2.0 : 3.0;
    Ratios->push_back({"tool --lines / library per path, " + Case->Command, Tool + kWall, (double)Case->Lines,
                       Library + kWall, (double)Case->Paths.size(), Goal});
    // Through the image: each line is one guarded call and its pool's checks.
    if (!std::ifstream(BesideBench("CmosFlag.efi"))) continue;
    if (!PrepareImage(*Case, &ImageCases[Index])) return false;
    std::string Image = "Bulk/tool-lines-image/" + Case->Command;
    Repeatable(benchmark::RegisterBenchmark(Image.c_str(), ToolBenchmark, &ImageCases[Index]))->UseRealTime();
    Ratios->push_back({"tool --image --lines / tool --lines per path, " + Case->Command, Image + kWall,
                       (double)Case->Lines, Tool + kWall, (double)Case->Lines, 0});
  }
  return true;
}
