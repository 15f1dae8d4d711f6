// bench [Google Benchmark flags]
// Checks that every benchmarked conversion produces the expected result, runs the
// benchmarks on the host pool and ends with the table of ratios and whether each goal holds.
// On a shared machine, figures worth comparing come from repeated, interleaved runs:
//   build/bin/bench --benchmark_min_time=0.05 --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).
#include <cstdio>

#include "bench/Groups.h"
#include "bench/Ratios.h"
#include "host/platform/HostPlatform.h"

int main(int argc, char** argv) {
  HostInstallBootServices();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  std::vector<RATIO> Ratios;
  // Each group checks its inputs before it registers anything; a wrong text is a failure.
  bool Good = RegisterPrintBenchmarks(&Ratios);
  Good = RegisterPathBenchmarks(&Ratios) && Good;
  Good = RegisterLargeNodeBenchmarks(&Ratios) && Good;
  Good = RegisterLongPathBenchmarks(&Ratios) && Good;
  Good = RegisterCostBenchmarks(&Ratios) && Good;
  Good = RegisterBulkBenchmarks(&Ratios) && Good;
  Good = RegisterImageFigure(&Ratios) && Good;
  if (!Good) {
    std::fprintf(stderr, "bench: a conversion gave an unexpected result; nothing was measured\n");
    return 1;
  }
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintRatios(Ratios);
  benchmark::Shutdown();
  return 0;
}
