#include "bench/Ratios.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& Runs) {
  for (const Run& Item : Runs) {
    if (Item.error_occurred || Item.run_type != Run::RT_Iteration) continue;
    double Seconds = Item.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(Item.time_unit);
    Nanoseconds[Item.benchmark_name()] = Seconds * 1e9;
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
