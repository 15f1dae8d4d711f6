// The ratios the benchmarks exist to watch, read off the finished runs.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Numerator over denominator, each a time per iteration divided by its Scale (1 for a
// whole call, the node bytes for a cost per byte). Met when the ratio is at most Goal.
struct RATIO {
  std::string Label;
  std::string Numerator;
  double NumeratorScale;
  std::string Denominator;
  double DenominatorScale;
  double Goal;
};

// The console output as usual, with the time of every finished run kept by name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override;
  // One line per ratio whose two runs both ran (a filter may have left some out).
  void PrintRatios(const std::vector<RATIO>& Ratios) const;

 private:
  std::map<std::string, double> Nanoseconds;
  std::set<std::string> Medians;
};
