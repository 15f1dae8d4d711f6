// devpath from-text: device path text (or one node's text) to binary.
#include <cstdio>
#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/PathConversion.h"
#include "host/devpath-tool/PathTextReading.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const char kCommand[] = "from-text";

// Reading is the caller's, kept from line to line of --lines so that its room is reused.
bool ConvertFromText(const LIBRARY_BACKEND* Library, const std::string& Input, const std::string& Where, bool Node,
                     bool Strict, PATH_TEXT_READING* Reading, std::string* Result, std::string* Why) {
  if (!ReadPathText(Library, "", Input, Node, Reading, Why)) return false;
  if (!ReportPathTextWarnings(kCommand, *Reading, Strict, Where)) {
    *Why = "TEXT is not read as written (without --strict these are warnings)";
    return false;
  }
  Result->clear();
  AppendHexText(Result, Reading->Bytes.data(), Reading->Bytes.size());
  return true;
}

}  // namespace

int RunFromText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  bool Node = false;
  bool Lines = false;
  bool Strict = false;
  const TOOL_OPTION kFlags[] = {
      {"--node", &Node, nullptr}, {"--lines", &Lines, nullptr}, {"--strict", &Strict, nullptr}};
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(kCommand, CommandOptions(kPathCommands, kCommand), Arguments, kFlags, &Positional, &Reason)) {
    return UsageError(Reason);
  }
  PATH_TEXT_READING Reading;
  return RunConversion(kCommand, "TEXT", Lines, Positional,
                       [&](const std::string& Input, const std::string& Where, std::string* Result,
                           std::string* Why) {
                         return ConvertFromText(Library, Input, Where, Node, Strict, &Reading, Result, Why);
                       });
}
