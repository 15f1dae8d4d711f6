#include "host/devpath-tool/PathConversion.h"

#include <cstdio>

#include "host/devpath-tool/Commands.h"
#include "host/files/FileRead.h"

namespace {

int ConvertWhole(const char* Command, const std::string& Argument, const CONVERT_ONE& Convert) {
  std::string Input = Argument;
  std::string Why;
  if (Argument == "-") {
    std::vector<UINT8> Bytes;
    if (!ReadWholeFile("-", MAX_TEXT_INPUT_SIZE, AnyFile, &Bytes, &Why)) return InputError(Command, Why);
    Input.assign(Bytes.begin(), Bytes.end());
    if (!Input.empty() && Input.back() == '\n') Input.pop_back();
    if (!Input.empty() && Input.back() == '\r') Input.pop_back();
  }
  std::string Result;
  if (!Convert(Input, "", &Result, &Why)) return InputError(Command, Why);
  std::printf("%s\n", Result.c_str());
  return EXIT_OK;
}

int ConvertLines(const char* Command, const std::string& Path, const CONVERT_ONE& Convert) {
  size_t Bad = 0;
  std::string Why;
  // One result string and one prefix for every line, so their room is reused.
  std::string Result;
  std::string Where;
  bool Read = ForEachLine(Path, [&](size_t Number, const std::string& Line) {
    std::string Reason;
    Where.assign("line ");
    Where += std::to_string(Number);
    Where += ": ";
    if (!Convert(Line, Where, &Result, &Reason)) {
      ++Bad;
      Result.clear();
      std::fflush(stdout);
      std::fprintf(stderr, "devpath %s: line %zu: %s\n", Command, Number, Reason.c_str());
    }
    Result += '\n';
    // Past a write failure nothing more can reach the reader.
    return std::fwrite(Result.data(), 1, Result.size(), stdout) == Result.size() && std::ferror(stdout) == 0;
  }, &Why);
  if (!Read) return InputError(Command, Why);
  if (Bad == 0) return EXIT_OK;
  return InputError(Command, std::to_string(Bad) + (Bad == 1 ? " line was bad" : " lines were bad"));
}

}  // namespace

int RunConversion(const char* Command, const char* Argument, bool Lines, const std::vector<std::string>& Positional,
                  const CONVERT_ONE& Convert) {
  if (Lines) {
    if (Positional.size() > 1) return UsageError(std::string(Command) + " --lines takes at most one FILE argument");
    return ConvertLines(Command, Positional.empty() ? "-" : Positional[0], Convert);
  }
  if (Positional.size() != 1) return UsageError(std::string(Command) + " takes one " + Argument + " argument");
  return ConvertWhole(Command, Positional[0], Convert);
}
