// The benchmark groups. Each checks that its conversions give the expected results (it
// prints what differs and returns false), then registers its benchmarks and the ratios
// to report.
//
// Results go to benchmark::DoNotOptimize as const values, e.g. (const void*)Text: its
// read-write form on a pointer variable let GCC free the variable's stack address under ASan.
#pragma once
#include <string>
#include <vector>

#include "bench/Ratios.h"

// FormatCore against the host's vsnprintf, format against format, the same text out.
bool RegisterPrintBenchmarks(std::vector<RATIO>* Ratios);
// A corpus of typical paths both ways, and the floor: each node's text formatted once.
bool RegisterPathBenchmarks(std::vector<RATIO>* Ratios);
// The largest nodes both ways at about 1 KiB and at their largest, cost per byte.
bool RegisterLargeNodeBenchmarks(std::vector<RATIO>* Ratios);
// Paths of many small nodes both ways, cost per path byte.
bool RegisterLongPathBenchmarks(std::vector<RATIO>* Ratios);
// The tool's strict reading of the corpus paths in-process against the library's lenient one.
bool RegisterStrictBenchmarks(std::vector<RATIO>* Ratios);
// The devpath tool converting a file of paths a line against the library in-process.
bool RegisterBulkBenchmarks(std::vector<RATIO>* Ratios);
// The bench's paths both ways through the library inside the CmosFlag.efi built beside
// the benchmark, against the host build's rows.
bool RegisterImageBenchmarks(std::vector<RATIO>* Ratios);
// The size of the CmosFlag.efi built beside the benchmark, as a row of its own.
bool RegisterImageFigure(std::vector<RATIO>* Ratios);
// The file Name in the benchmark's own directory.
std::string BesideBench(const char* Name);
// The parts of one small node's way to text: print pass, count pass, pool buffer, append.
bool RegisterCostBenchmarks(std::vector<RATIO>* Ratios);
