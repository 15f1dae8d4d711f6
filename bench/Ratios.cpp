/*
 * ReportRuns gathers one time per benchmark name as runs finish, and Evaluate later divides those
 * times into rows for the table and the CSV file. Evaluate therefore has to follow the runs. A
 * ratio whose times are missing yields no row, rather than an error.
 */
#include "bench/Ratios.h"

#include <algorithm>
#include <cstdio>

// ReportRuns looks for the name "min", so the two must agree.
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
    // Once a minimum is stored, a single repetition must not overwrite it. The run name is the
    // same for both, without the statistic's suffix.
    if (!Minimum && Minimums.count(Name) != 0) continue;
    // The adjusted time is in the run's own unit: 250 us / 1e6 is 0.00025 s, stored as 250000 ns.
    double Seconds = Item.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(Item.time_unit);
    Nanoseconds[Name] = Seconds * 1e9;
    if (Minimum) Minimums.insert(Name);
  }
  ConsoleReporter::ReportRuns(Runs);
}

namespace {

bool StartsWithAny(const std::string& Label, const std::vector<std::string>& Prefixes) {
  for (const std::string& Prefix : Prefixes) {
    if (Label.compare(0, Prefix.size(), Prefix) == 0) return true;
  }
  return false;
}

// Sorts its own copy. Values must not be empty; for 1, 2, 4, 10 the result is (2 + 4) / 2 = 3.
double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  size_t Middle = Values.size() / 2;
  return Values.size() % 2 != 0 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

}  // namespace

std::vector<RATIO_ROW> RatioReporter::Evaluate(const std::vector<RATIO>& Ratios) const {
  std::vector<RATIO_ROW> Rows;
  for (const RATIO& Ratio : Ratios) {
    double Value;
    if (Ratio.Known >= 0) {
      Value = Ratio.Known;
    } else if (!Ratio.MedianOf.empty()) {
      std::vector<double> Members;
      // Sees only rows already made, so a median has to be listed after its members; skipped
      // ratios do not count.
      for (const RATIO_ROW& Row : Rows) {
        if (StartsWithAny(Row.Label, Ratio.MedianOf)) Members.push_back(Row.Value);
      }
      if (Members.empty()) continue;
      Value = Median(Members);
    } else {
      auto Top = Nanoseconds.find(Ratio.Numerator);
      auto Bottom = Nanoseconds.find(Ratio.Denominator);
      if (Top == Nanoseconds.end() || Bottom == Nanoseconds.end() || Bottom->second <= 0) continue;
      // For example, 600 ns at scale 300 over 100 ns at scale 100 gives 2 / 1 = 2.
      Value = (Top->second / Ratio.NumeratorScale) / (Bottom->second / Ratio.DenominatorScale);
    }
    Rows.push_back({Ratio.Label, Value, Ratio.Goal > 0 ? Ratio.Goal : 0});
  }
  return Rows;
}

void PrintRatioTable(const std::vector<RATIO_ROW>& Rows) {
  std::printf("\n%-52s %10s %6s  %s\n", "ratio", "value", "goal", "");
  for (const RATIO_ROW& Row : Rows) {
    if (Row.Goal <= 0) {
      std::printf("%-52s %10.3f %6s\n", Row.Label.c_str(), Row.Value, "-");
      continue;
    }
    // The unrounded value is compared, so 1.0004 against a goal of 1 prints as 1.000 and NOT met.
    std::printf("%-52s %10.3f %6.2f  %s\n", Row.Label.c_str(), Row.Value, Row.Goal,
                Row.Value <= Row.Goal ? "met" : "NOT met");
  }
  std::fflush(stdout);
}

bool WriteRatioCsv(const std::vector<RATIO_ROW>& Rows, const std::string& File) {
  std::FILE* Out = std::fopen(File.c_str(), "w");
  if (Out == NULL) return false;
  std::fprintf(Out, "ratio,value,goal,met\n");
  for (const RATIO_ROW& Row : Rows) {
    // Labels hold commas but no quotes: quoting them is enough.
    std::fprintf(Out, "\"%s\",%.3f,", Row.Label.c_str(), Row.Value);
    if (Row.Goal > 0) {
      std::fprintf(Out, "%.2f,%s\n", Row.Goal, Row.Value <= Row.Goal ? "yes" : "no");
    } else {
      // The value's own comma is already written, so this one leaves goal and met as two empty
      // fields.
      std::fprintf(Out, ",\n");
    }
  }
  // Closing flushes the buffered rows, so a write that fails only then still returns false.
  return std::fclose(Out) == 0;
}
