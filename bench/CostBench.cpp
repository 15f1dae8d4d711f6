// What one small node costs on the way to text, piece by piece: the print pass (the floor),
// the count pass, a pool buffer, and one AppendText to a fresh buffer, which is all three.
#include "bench/Groups.h"
#include "devpath/TextBuffer.h"
#include "support/Memory.h"
#include "support/Print.h"

namespace {

const CHAR16 kPciFormat[] = u"Pci(0x%x,0x%x)";
const UINTN kWide = FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT;

void PrintBenchmark(benchmark::State& State) {
  CHAR16 Buffer[64];
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatWithFlags(Buffer, 64, kWide, kPciFormat, (UINT64)0x1C, (UINT64)0x2));
    benchmark::ClobberMemory();
  }
}

void MeasureBenchmark(benchmark::State& State) {
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatWithFlags(NULL, 0, FORMAT_MEASURE_ONLY | kWide, kPciFormat, (UINT64)0x1C, (UINT64)0x2));
  }
}

// The buffer the first append to a fresh TEXT_BUFFER takes for this text: 4n + 4 bytes.
void PoolBenchmark(benchmark::State& State) {
  for (auto _ : State) {
    VOID* Buffer = ReallocateBuffer(0, 4 * 14 + 4, NULL);
    benchmark::DoNotOptimize((const void*)Buffer);
    FreeBuffer(Buffer);
  }
}

void AppendBenchmark(benchmark::State& State) {
  for (auto _ : State) {
    TEXT_BUFFER Buffer = {};
    benchmark::DoNotOptimize(AppendText(&Buffer, kPciFormat, (UINT64)0x1C, (UINT64)0x2));
    FreeBuffer(Buffer.Text);
  }
}

}  // namespace

bool RegisterCostBenchmarks(std::vector<RATIO>* Ratios) {
  Repeatable(benchmark::RegisterBenchmark("Cost/Pci/print", PrintBenchmark));
  Repeatable(benchmark::RegisterBenchmark("Cost/Pci/measure", MeasureBenchmark));
  Repeatable(benchmark::RegisterBenchmark("Cost/Pci/zeroed-pool-buffer", PoolBenchmark));
  Repeatable(benchmark::RegisterBenchmark("Cost/Pci/AppendText-fresh", AppendBenchmark));
  Ratios->push_back({"one AppendText / its print pass, Pci", "Cost/Pci/AppendText-fresh", 1, "Cost/Pci/print", 1, 3.0});
  return true;
}
