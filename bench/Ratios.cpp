#include "bench/Ratios.h"

#include <algorithm>
#include <cstdio>

benchmark::internal::Benchmark* Repeatable(benchmark::internal::Benchmark* Benchmark) {
  return Benchmark->ComputeStatistics(
      "min", [](const std::vector<double>& Values) { return *std::min_element(Values.begin(), Values.end()); });
}

void RatioReporter::ReportRuns(const std::vector<Run>& Runs) {
  // With --benchmark_repetitions the minimum stands for the benchmark; otherwise its one run.
  for (const Run& Item : Runs) {
    if (Item.error_occurred) continue;
    bool Minimum = Item.run_type == Run::RT_Aggregate && Item.aggregate_name == "min";
    if (Item.run_type != Run::RT_Iteration && !Minimum) continue;
    std::string Name = Item.run_name.str();
    if (!Minimum && Minimums.count(Name) != 0) continue;
    double Seconds = Item.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(Item.time_unit);
    Nanoseconds[Name] = Seconds * 1e9;
    if (Minimum) Minimums.insert(Name);
  }
  ConsoleReporter::ReportRuns(Runs);
}

void RatioReporter::PrintRatios(const std::vector<RATIO>& Ratios) const {
  std::printf("\n%-44s %10s %6s  %s\n", "ratio", "value", "goal", "");
  for (const RATIO& Ratio : Ratios) {
    auto Top = Nanoseconds.find(Ratio.Numerator);
    auto Bottom = Nanoseconds.find(Ratio.Denominator);
    if (Top == Nanoseconds.end() || Bottom == Nanoseconds.end() || Bottom->second <= 0) continue;
    double Value = (Top->second / Ratio.NumeratorScale) / (Bottom->second / Ratio.DenominatorScale);
    std::printf("%-44s %10.3f %6.2f  %s\n", Ratio.Label.c_str(), Value, Ratio.Goal,
                Value <= Ratio.Goal ? "met" : "NOT met");
  }
  std::fflush(stdout);
}
