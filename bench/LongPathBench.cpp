// Paths of many small nodes, both ways: the walkers' cost per path byte should not grow
// with the number of nodes.
#include <cstdio>
#include <string>

#include "bench/Groups.h"
#include "devpath/Walkers.h"
#include "support/Memory.h"

namespace {

// Nodes per path: about 1 KiB, 16 KiB and 64 KiB of six-byte Pci nodes.
const UINTN kNodeCounts[] = {170, 2730, 10922};
// With the four-byte end node the counts above give exactly 170 * 6 + 4 = 1024, 2730 * 6 + 4 =
// 16384 and 10922 * 6 + 4 = 65536 bytes.
const UINTN kPciLength = 6;

struct LONG_PATH_CASE {
  std::vector<UINT8> Bytes;  // end node included
  std::u16string Text;
};

// The last two bytes of a node follow its index, so neighbours differ; the pattern repeats after
// 32 nodes.
std::vector<UINT8> PciPath(UINTN Nodes) {
  std::vector<UINT8> Bytes;
  for (UINTN Index = 0; Index < Nodes; ++Index) {
    const UINT8 Pci[kPciLength] = {0x01, 0x01, (UINT8)kPciLength, 0x00, (UINT8)(Index % 32), (UINT8)(Index % 8)};
    Bytes.insert(Bytes.end(), Pci, Pci + kPciLength);
  }
  const UINT8 End[4] = {0x7F, 0xFF, 0x04, 0x00};
  Bytes.insert(Bytes.end(), End, End + 4);
  return Bytes;
}

// Converts the built path to text and back and compares bytes, end node included, so a lost or
// added node fails before anything is timed.
bool Prepare(UINTN Nodes, LONG_PATH_CASE* Case) {
  Case->Bytes = PciPath(Nodes);
  CHAR16* Text = DevicePathToText((const EFI_DEVICE_PATH_PROTOCOL*)Case->Bytes.data(), Case->Bytes.size(), FALSE, FALSE);
  if (Text == NULL) {
    std::fprintf(stderr, "pci path of %llu nodes: no text\n", (unsigned long long)Nodes);
    return false;
  }
  Case->Text = Text;
  FreeBuffer(Text);
  EFI_DEVICE_PATH_PROTOCOL* Back = TextToDevicePath((const CHAR16*)Case->Text.c_str());
  // A null Back gives size 0, which no case has, so the comparison below stops before it would
  // read through the null pointer.
  UINTN Size = Back != NULL ? CheckDevicePath(Back, Case->Bytes.size(), NULL) : 0;
  bool Same = Size == Case->Bytes.size() && std::vector<UINT8>((UINT8*)Back, (UINT8*)Back + Size) == Case->Bytes;
  if (Back != NULL) FreeBuffer(Back);
  if (!Same) std::fprintf(stderr, "pci path of %llu nodes: the text does not read back\n", (unsigned long long)Nodes);
  return Same;
}

// All nodes are six bytes, so a flat cost per byte also means a flat cost per node. The end node's
// four bytes count as well.
void PerByte(benchmark::State& State, const LONG_PATH_CASE* Case) {
  State.SetBytesProcessed((int64_t)State.iterations() * (int64_t)Case->Bytes.size());
  State.counters["per_byte"] = benchmark::Counter((double)Case->Bytes.size(),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ToTextBenchmark(benchmark::State& State, const LONG_PATH_CASE* Case) {
  const auto* Path = (const EFI_DEVICE_PATH_PROTOCOL*)Case->Bytes.data();
  for (auto _ : State) {
    // One call covers the whole path. Work repeated over the earlier nodes for each new one would
    // show as a per-byte cost that rises with the path's length.
    CHAR16* Text = DevicePathToText(Path, Case->Bytes.size(), FALSE, FALSE);
    benchmark::DoNotOptimize((const void*)Text);
    FreeBuffer(Text);
  }
  PerByte(State, Case);
}

void FromTextBenchmark(benchmark::State& State, const LONG_PATH_CASE* Case) {
  const CHAR16* Text = (const CHAR16*)Case->Text.c_str();
  for (auto _ : State) {
    EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath(Text);
    benchmark::DoNotOptimize((const void*)Path);
    FreeBuffer(Path);
  }
  PerByte(State, Case);
}

}  // namespace

bool RegisterLongPathBenchmarks(std::vector<RATIO>* Ratios) {
  const UINTN Sizes = sizeof(kNodeCounts) / sizeof(kNodeCounts[0]);
  // The benchmarks keep the addresses of these elements, so the vector must outlive this function
  // and must not be resized after registration.
  static std::vector<LONG_PATH_CASE> Cases(Sizes);
  bool Good = true;
  for (UINTN Size = 0; Size < Sizes; ++Size) Good = Prepare(kNodeCounts[Size], &Cases[Size]) && Good;
  if (!Good) return false;

  for (const char* Direction : {"ToText", "FromText"}) {
    auto* Function = std::string(Direction) == "ToText" ? ToTextBenchmark : FromTextBenchmark;
    std::vector<std::string> Names;
    // Case has to be a reference: its address is registered, and a copy would be gone after each
    // turn of the loop.
    for (const LONG_PATH_CASE& Case : Cases) {
      std::string Name = std::string("LongPath/") + Direction + "/pci/" + std::to_string(Case.Bytes.size());
      Repeatable(benchmark::RegisterBenchmark(Name.c_str(), Function, &Case));
      Names.push_back(Name);
    }
    // front and back are the smallest and largest path only while kNodeCounts ascends. The sizes
    // differ 64 times, so the goal of 1.2 allows the largest path 76.8 times the smallest one's
    // time.
    Ratios->push_back({std::string("per byte, largest / 1 KiB, pci path ") + Direction, Names.back(),
                       (double)Cases.back().Bytes.size(), Names.front(), (double)Cases.front().Bytes.size(), 1.2});
  }
  return true;
}
