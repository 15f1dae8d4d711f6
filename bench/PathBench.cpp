// Whole paths to text and back through the walkers, and the floor the design sets for
// path to text: each node's text formatted once with FormatCore into a stack buffer.
#include <cstdio>
#include <string>

#include "bench/Groups.h"
#include "bench/PathCorpus.h"
#include "devpath/Walkers.h"
#include "support/Memory.h"
#include "support/Print.h"

namespace {

const UINTN kPieceChars = 512;

struct PATH_CASE {
  CORPUS_PATH Corpus;
  std::vector<UINT8> Bytes;  // the binary path, end node included
  UINTN Nodes;               // end-of-instance nodes included, the end node not
};

std::string Narrow(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

// An ms_abi argument list is a pointer to consecutive 64-bit slots, so the piece's own
// array of slots serves as one.
UINTN FormatPiece(CHAR16* Buffer, const FLOOR_PIECE& Piece, UINTN Flags = FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT) {
  static const UINT64 kNoArguments[1] = {0};
  const UINT64* Slots = Piece.Arguments.empty() ? kNoArguments : Piece.Arguments.data();
  VA_LIST Arguments = (VA_LIST)(char*)Slots;
  return FormatCore(Buffer, (Flags & FORMAT_MEASURE_ONLY) != 0 ? 0 : kPieceChars, Flags, Piece.Format, Arguments);
}

// The pieces joined as the walker joins node texts: "/" between two nodes of an instance.
std::u16string FloorText(const std::vector<FLOOR_PIECE>& Pieces) {
  std::u16string Text;
  bool InstanceStart = true;
  for (const FLOOR_PIECE& Piece : Pieces) {
    CHAR16 Buffer[kPieceChars];
    FormatPiece(Buffer, Piece);
    std::u16string Part(Buffer);
    bool EndOfInstance = Part == u",";
    if (!EndOfInstance && !InstanceStart) Text += u"/";
    Text += Part;
    InstanceStart = EndOfInstance;
  }
  return Text;
}

bool Prepare(const CORPUS_PATH& Corpus, PATH_CASE* Case) {
  const char* Name = Corpus.Name;
  EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath((const CHAR16*)Corpus.Text.c_str());
  if (Path == NULL) {
    std::fprintf(stderr, "path %s: the text does not convert\n", Name);
    return false;
  }
  UINTN Size = CheckDevicePath(Path, ~(UINTN)0, NULL);
  Case->Corpus = Corpus;
  Case->Bytes.assign((const UINT8*)Path, (const UINT8*)Path + Size);
  Case->Nodes = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL* Node = Path; !IsEndOfPath(Node); Node = NextDeviceNode(Node)) ++Case->Nodes;
  FreeBuffer(Path);

  CHAR16* Text = DevicePathToText((const EFI_DEVICE_PATH_PROTOCOL*)Case->Bytes.data(), Size, FALSE, TRUE);
  std::u16string Back = Text != NULL ? std::u16string(Text) : u"<null>";
  if (Text != NULL) FreeBuffer(Text);
  bool Good = true;
  if (Back != Corpus.Text) {
    std::fprintf(stderr, "path %s: writes back as %s\n", Name, Narrow(Back).c_str());
    Good = false;
  }
  std::u16string Floor = FloorText(Corpus.Pieces);
  if (Floor != Corpus.Text || Corpus.Pieces.size() != Case->Nodes) {
    std::fprintf(stderr, "path %s: the floor (%zu pieces, %llu nodes) formats %s\n", Name, Corpus.Pieces.size(),
                 (unsigned long long)Case->Nodes, Narrow(Floor).c_str());
    Good = false;
  }
  return Good;
}

void PerNode(benchmark::State& State, const PATH_CASE* Case) {
  State.counters["per_node"] =
      benchmark::Counter((double)Case->Nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ToTextBenchmark(benchmark::State& State, const PATH_CASE* Case) {
  const auto* Path = (const EFI_DEVICE_PATH_PROTOCOL*)Case->Bytes.data();
  for (auto _ : State) {
    CHAR16* Text = DevicePathToText(Path, Case->Bytes.size(), FALSE, TRUE);
    benchmark::DoNotOptimize((const void*)Text);
    FreeBuffer(Text);
  }
  PerNode(State, Case);
}

void FromTextBenchmark(benchmark::State& State, const PATH_CASE* Case) {
  const CHAR16* Text = (const CHAR16*)Case->Corpus.Text.c_str();
  for (auto _ : State) {
    EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath(Text);
    benchmark::DoNotOptimize((const void*)Path);
    FreeBuffer(Path);
  }
  PerNode(State, Case);
}

void FloorBenchmark(benchmark::State& State, const PATH_CASE* Case) {
  CHAR16 Buffer[kPieceChars];
  for (auto _ : State) {
    for (const FLOOR_PIECE& Piece : Case->Corpus.Pieces) benchmark::DoNotOptimize(FormatPiece(Buffer, Piece));
    benchmark::ClobberMemory();
  }
  PerNode(State, Case);
}

// The parts of path to text, to see where it spends beyond the floor: the count pass that
// AppendText makes before each print, and each node alone (its own buffer, no joining).
void MeasureBenchmark(benchmark::State& State, const PATH_CASE* Case) {
  const UINTN Flags = FORMAT_MEASURE_ONLY | FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT;
  for (auto _ : State) {
    for (const FLOOR_PIECE& Piece : Case->Corpus.Pieces) benchmark::DoNotOptimize(FormatPiece(NULL, Piece, Flags));
  }
  PerNode(State, Case);
}

void NodeByNodeBenchmark(benchmark::State& State, const PATH_CASE* Case) {
  const auto* Path = (const EFI_DEVICE_PATH_PROTOCOL*)Case->Bytes.data();
  for (auto _ : State) {
    for (const EFI_DEVICE_PATH_PROTOCOL* Node = Path; !IsEndOfPath(Node); Node = NextDeviceNode(Node)) {
      CHAR16* Text = DeviceNodeToText(Node, FALSE, TRUE);
      benchmark::DoNotOptimize((const void*)Text);
      FreeBuffer(Text);
    }
  }
  PerNode(State, Case);
}

// One node kind of the corpus alone: its text through the walker's single-node entry, from
// an aligned copy, against its floor piece.
struct NODE_CASE {
  std::string Name;
  std::vector<UINT8> Node;
  const FLOOR_PIECE* Piece;
};

void NodeToTextBenchmark(benchmark::State& State, const NODE_CASE* Case) {
  const auto* Node = (const EFI_DEVICE_PATH_PROTOCOL*)Case->Node.data();
  for (auto _ : State) {
    CHAR16* Text = DeviceNodeToText(Node, FALSE, TRUE);
    benchmark::DoNotOptimize((const void*)Text);
    FreeBuffer(Text);
  }
}

void NodeFloorBenchmark(benchmark::State& State, const NODE_CASE* Case) {
  CHAR16 Buffer[kPieceChars];
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatPiece(Buffer, *Case->Piece));
    benchmark::ClobberMemory();
  }
}

// The first node of every keyword in the corpus (HD in both its forms), named by it.
std::vector<NODE_CASE> NodeKinds(const std::vector<PATH_CASE>& Paths) {
  std::vector<NODE_CASE> Kinds;
  for (const PATH_CASE& Path : Paths) {
    const auto* Node = (const EFI_DEVICE_PATH_PROTOCOL*)Path.Bytes.data();
    for (size_t Index = 0; !IsEndOfPath(Node); ++Index, Node = NextDeviceNode(Node)) {
      const FLOOR_PIECE* Piece = &Path.Corpus.Pieces[Index];
      CHAR16* Text = DeviceNodeToText(Node, FALSE, TRUE);
      std::string Name = Narrow(Text);
      FreeBuffer(Text);
      std::string Keyword = Name.substr(0, Name.find('('));
      if (Name == ",") Keyword = "end-instance";
      if (Name[0] == '\\') Keyword = "file-path";
      if (Keyword == "HD") Keyword += Name.find(",MBR,") != std::string::npos ? "-MBR" : "-GPT";
      bool Seen = false;
      for (const NODE_CASE& Kind : Kinds) Seen = Seen || Kind.Name == Keyword;
      if (Seen) continue;
      const UINT8* Bytes = (const UINT8*)Node;
      Kinds.push_back({Keyword, std::vector<UINT8>(Bytes, Bytes + NodeLength(Node)), Piece});
    }
  }
  return Kinds;
}

}  // namespace

bool RegisterPathBenchmarks(std::vector<RATIO>* Ratios) {
  // Benchmarks keep a pointer to their case, so the cases live as long as the program.
  static std::vector<PATH_CASE> Cases;
  std::vector<CORPUS_PATH> Corpus = PathCorpus();
  Cases.resize(Corpus.size());
  bool Good = true;
  for (size_t Index = 0; Index < Corpus.size(); ++Index) Good = Prepare(Corpus[Index], &Cases[Index]) && Good;
  if (!Good) return false;

  for (const PATH_CASE& Case : Cases) {
    std::string Name = Case.Corpus.Name;
    std::string ToText = "Path/ToText/" + Name;
    std::string FromText = "Path/FromText/" + Name;
    std::string Floor = "Path/Floor/" + Name;
    Repeatable(benchmark::RegisterBenchmark(ToText.c_str(), ToTextBenchmark, &Case));
    Repeatable(benchmark::RegisterBenchmark(FromText.c_str(), FromTextBenchmark, &Case));
    Repeatable(benchmark::RegisterBenchmark(Floor.c_str(), FloorBenchmark, &Case));
    Repeatable(benchmark::RegisterBenchmark(("Path/Measure/" + Name).c_str(), MeasureBenchmark, &Case));
    Repeatable(benchmark::RegisterBenchmark(("Path/NodeByNode/" + Name).c_str(), NodeByNodeBenchmark, &Case));
    Ratios->push_back({"path to text / floor, " + Name, ToText, 1, Floor, 1, 2.0});
    Ratios->push_back({"text to path / path to text, " + Name, FromText, 1, ToText, 1, 0.7});
  }

  static std::vector<NODE_CASE> Nodes = NodeKinds(Cases);
  for (const NODE_CASE& Node : Nodes) {
    std::string ToText = "Node/ToText/" + Node.Name;
    std::string Floor = "Node/Floor/" + Node.Name;
    Repeatable(benchmark::RegisterBenchmark(ToText.c_str(), NodeToTextBenchmark, &Node));
    Repeatable(benchmark::RegisterBenchmark(Floor.c_str(), NodeFloorBenchmark, &Node));
    Ratios->push_back({"node to text / floor, " + Node.Name, ToText, 1, Floor, 1, 1.6});
  }
  Ratios->push_back({"median of path and node to text / floor", "", 1, "", 1, 1.15,
                     {"path to text / floor, ", "node to text / floor, "}});
  return true;
}
