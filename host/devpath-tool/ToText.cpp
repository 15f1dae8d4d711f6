// devpath to-text: binary device path (or node) to text.
#include <cstdio>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/PathBytes.h"
#include "host/devpath-tool/PathConversion.h"
#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const char kCommand[] = "to-text";

// The offset counts decoded bytes, not characters of the hexadecimal text.
std::string AtByte(DEVICE_PATH_FAULT Fault, UINTN Offset) {
  return std::string(DevicePathFaultText(Fault)) + " at byte offset " + std::to_string(Offset);
}

struct TO_TEXT_FLAGS {
  bool DisplayOnly;
  bool AllowShortcuts;
  bool Node;
};

bool ConvertToText(const LIBRARY_BACKEND* Library, const std::string& Hex, const TO_TEXT_FLAGS& Flags,
                   std::string* Result, std::string* Why) {
  std::vector<UINT8> Bytes;
  size_t BadOffset = 0;
  // Why comes back with the reason alone, so the offset is added here. It counts characters,
  // blanks included: "0A1" fails at offset 2, its unpaired last digit.
  if (!ParseHexText(Hex, &Bytes, &BadOffset, Why)) {
    *Why += " at character offset " + std::to_string(BadOffset);
    return false;
  }
  DEVICE_PATH_ERROR Error = {DevicePathNoFault, 0};
  if (!CheckPathBytes(Bytes.data(), Bytes.size(), Flags.Node, &Error)) {
    *Why = AtByte(Error.Fault, Error.Position);
    return false;
  }
  // The walkers get a block of exactly the input's size: nothing past it is theirs to read.
  Bytes.shrink_to_fit();
  CHAR16* Text = CheckedPathText(Library, Bytes.data(), Bytes.size(), Flags.Node, Flags.DisplayOnly,
                                 Flags.AllowShortcuts);
  // The path was checked whole, so no text means no memory.
  if (Text == NULL) {
    *Why = "out of memory";
    return false;
  }
  // AppendVisibleText adds to the end, so whatever Result held before has to go first.
  Result->clear();
  AppendVisibleText(Result, Text);
  // Text came from this library and goes back through the same backend, only after its characters
  // have been copied into Result.
  Library->FreeResult(Text);
  return true;
}

}  // namespace

int RunToText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  TO_TEXT_FLAGS Flags = {false, false, false};
  bool Lines = false;
  // SplitOptions aborts unless these bindings and the command's table rows match one to one, so a
  // new flag needs both a row there and an entry here. A flag that is not given stays false.
  const TOOL_OPTION kFlags[] = {{"--display-only", &Flags.DisplayOnly, nullptr},
                                {"--allow-shortcuts", &Flags.AllowShortcuts, nullptr},
                                {"--node", &Flags.Node, nullptr},
                                {"--lines", &Lines, nullptr}};
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(kCommand, CommandOptions(kPathCommands, kCommand), Arguments, kFlags, &Positional, &Reason)) {
    return UsageError(Reason);
  }
  // Flags has its final values by now, so each input is converted with the same settings; the
  // callback's second string is not used.
  return RunConversion(kCommand, "HEX", Lines, Positional,
                       [&](const std::string& Hex, const std::string&, std::string* Result, std::string* Why) {
                         return ConvertToText(Library, Hex, Flags, Result, Why);
                       });
}
