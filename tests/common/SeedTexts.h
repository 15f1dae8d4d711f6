// The texts of the committed fuzz seeds of text corpora, each up to its first NUL, for the
// tests that run the library's own texts through a check.
#pragma once
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace testkit {

// The seeds of each corpus under fuzz/corpus (SOURCE_DIR is the tree the tests build from).
inline std::vector<std::string> SeedTexts(std::initializer_list<const char*> Corpora) {
  std::vector<std::string> Texts;
  for (const char* Corpus : Corpora) {
    for (const auto& Seed : std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/fuzz/corpus/" + Corpus)) {
      std::ifstream File(Seed.path(), std::ios::binary);
      std::string Seeded((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
      Texts.push_back(Seeded.substr(0, Seeded.find('\0')));
    }
  }
  return Texts;
}

}  // namespace testkit
