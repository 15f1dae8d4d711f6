// Strict reading against the library's lenient one, on the corpus paths: what the tool's
// from-text does for one text (UTF-8 in, the library's conversion, its parameter check and
// the slips) beside the library's conversion alone.
#include <cstdio>
#include <string>

#include "bench/Groups.h"
#include "bench/PathCorpus.h"
#include "host/devpath-tool/PathTextReading.h"

namespace {

struct STRICT_CASE {
  std::string Utf8;
};

void StrictBenchmark(benchmark::State& State, const STRICT_CASE* Case) {
  const LIBRARY_BACKEND* Library = HostLibraryBackend();
  for (auto _ : State) {
    PATH_TEXT_READING Reading;
    std::string Why;
    bool Read = ReadPathText(Library, "", Case->Utf8, false, &Reading, &Why);
    benchmark::DoNotOptimize(Read);
    benchmark::DoNotOptimize((const void*)Reading.Bytes.data());
  }
}

}  // namespace

bool RegisterStrictBenchmarks(std::vector<RATIO>* Ratios) {
  static std::vector<STRICT_CASE> Cases;
  std::vector<CORPUS_PATH> Corpus = PathCorpus();
  Cases.resize(Corpus.size());
  bool Good = true;
  for (size_t Index = 0; Index < Corpus.size(); ++Index) {
    STRICT_CASE* Case = &Cases[Index];
    Case->Utf8.assign(Corpus[Index].Text.begin(), Corpus[Index].Text.end());  // the corpus is ASCII
    // The corpus is written as the library writes it, so strict reading finds nothing.
    PATH_TEXT_READING Reading;
    std::string Why;
    if (!ReadPathText(HostLibraryBackend(), "", Case->Utf8, false, &Reading, &Why) || !Reading.Warnings.empty() ||
        !Reading.Pasted.empty()) {
      std::fprintf(stderr, "strict %s: the text is not read without a word%s%s\n", Corpus[Index].Name,
                   Why.empty() ? "" : ": ", Why.c_str());
      Good = false;
    }
  }
  if (!Good) return false;
  for (size_t Index = 0; Index < Corpus.size(); ++Index) {
    std::string Name = Corpus[Index].Name;
    std::string Strict = "Strict/ReadPathText/" + Name;
    std::string Lenient = "Path/FromText/" + Name;  // the library's own row of the path
    Repeatable(benchmark::RegisterBenchmark(Strict.c_str(), StrictBenchmark, &Cases[Index]));
    Ratios->push_back({"strict reading / lenient conversion, " + Name, Strict, 1, Lenient, 1, 2.5});
  }
  return true;
}
