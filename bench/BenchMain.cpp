// bench [--ratios_csv=FILE] [Google Benchmark flags]
// Checks that every benchmarked conversion produces the expected result, runs the
// benchmarks on the host pool and ends with the table of ratios and whether each goal holds;
// --ratios_csv writes the same table to FILE as CSV.
// On a shared machine, figures worth comparing come from repeated, interleaved runs:
//   build/bin/bench --benchmark_min_time=0.05 --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/Groups.h"
#include "bench/Ratios.h"
#include "host/platform/HostPlatform.h"

namespace {

// The CPUs of a shared machine need not be equally fast (a host core's other thread may be
// busy), so the whole run stays on the CPU it starts on: both sides of every ratio, and the
// tool the bulk rows start, which inherits the mask, then run on the same one.
void StayOnThisCpu() {
  int Cpu = sched_getcpu();
  if (Cpu < 0) return;
  cpu_set_t Here;
  CPU_ZERO(&Here);
  CPU_SET(Cpu, &Here);
  if (sched_setaffinity(0, sizeof Here, &Here) != 0) std::fprintf(stderr, "bench: runs unpinned\n");
}

// Takes --ratios_csv=FILE out of the arguments, which Google Benchmark would refuse.
std::string TakeCsvFlag(int* argc, char** argv) {
  const char kFlag[] = "--ratios_csv=";
  std::string File;
  int Kept = 1;
  for (int Index = 1; Index < *argc; ++Index) {
    if (std::strncmp(argv[Index], kFlag, sizeof kFlag - 1) == 0) {
      File = argv[Index] + sizeof kFlag - 1;
      continue;
    }
    argv[Kept++] = argv[Index];
  }
  *argc = Kept;
  return File;
}

}  // namespace

int main(int argc, char** argv) {
  HostInstallBootServices();
  StayOnThisCpu();
  std::string Csv = TakeCsvFlag(&argc, argv);
  // A file that cannot be written fails the run before it measures for minutes.
  if (!Csv.empty() && !WriteRatioCsv({}, Csv)) {
    std::fprintf(stderr, "bench: cannot write %s\n", Csv.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  std::vector<RATIO> Ratios;
  // Each group checks its inputs before it registers anything; a wrong text is a failure.
  bool Good = RegisterPrintBenchmarks(&Ratios);
  Good = RegisterPathBenchmarks(&Ratios) && Good;
  Good = RegisterLargeNodeBenchmarks(&Ratios) && Good;
  Good = RegisterLongPathBenchmarks(&Ratios) && Good;
  Good = RegisterCostBenchmarks(&Ratios) && Good;
  Good = RegisterStrictBenchmarks(&Ratios) && Good;
  Good = RegisterBulkBenchmarks(&Ratios) && Good;
  Good = RegisterImageBenchmarks(&Ratios) && Good;
  Good = RegisterImageFigure(&Ratios) && Good;
  if (!Good) {
    std::fprintf(stderr, "bench: a conversion gave an unexpected result; nothing was measured\n");
    return 1;
  }
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  std::vector<RATIO_ROW> Rows = Reporter.Evaluate(Ratios);
  PrintRatioTable(Rows);
  benchmark::Shutdown();
  if (!Csv.empty() && !WriteRatioCsv(Rows, Csv)) {
    std::fprintf(stderr, "bench: cannot write %s\n", Csv.c_str());
    return 1;
  }
  return 0;
}
