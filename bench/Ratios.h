// The ratios the benchmarks exist to watch, read off the finished runs.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Numerator over denominator, each a time per iteration divided by its Scale (1 for a
// whole call, the node bytes for a cost per byte). Met when the ratio is at most Goal; a
// Goal of 0 marks a figure shown for comparison only.
// A row with MedianOf set is instead the median of the rows above it whose labels start
// with one of those prefixes; one with Known at zero or above shows that figure itself.
struct RATIO {
  RATIO(std::string Label, std::string Numerator, double NumeratorScale, std::string Denominator,
        double DenominatorScale, double Goal, std::vector<std::string> MedianOf = {}, double Known = -1)
      : Label(Label), Numerator(Numerator), NumeratorScale(NumeratorScale), Denominator(Denominator),
        DenominatorScale(DenominatorScale), Goal(Goal), MedianOf(MedianOf), Known(Known) {}
  std::string Label;
  std::string Numerator;
  double NumeratorScale;
  std::string Denominator;
  double DenominatorScale;
  double Goal;
  std::vector<std::string> MedianOf;
  double Known;
};

// One row of the finished table: Goal 0 for a figure shown for comparison only.
struct RATIO_ROW {
  std::string Label;
  double Value;
  double Goal;
};

// Registers the benchmark's minimum over --benchmark_repetitions as a statistic of its own:
// on a shared machine the fastest repetition is the one least disturbed by others.
benchmark::internal::Benchmark* Repeatable(benchmark::internal::Benchmark* Benchmark);

// The console output as usual, with the time of every finished run kept by name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override;
  // One row per ratio whose two runs both ran (a filter may have left some out).
  std::vector<RATIO_ROW> Evaluate(const std::vector<RATIO>& Ratios) const;

 private:
  std::map<std::string, double> Nanoseconds;
  std::set<std::string> Minimums;
};

// The rows as a table on stdout, each figure beside its goal and whether it is met.
void PrintRatioTable(const std::vector<RATIO_ROW>& Rows);
// The rows as CSV (ratio,value,goal,met; goal and met empty for a figure without a goal);
// false when the file cannot be written.
bool WriteRatioCsv(const std::vector<RATIO_ROW>& Rows, const std::string& File);
