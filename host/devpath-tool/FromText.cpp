// devpath from-text: device path text (or one node's text) to binary.
#include <cstdio>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/PathConversion.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const char kCommand[] = "from-text";

bool ConvertFromText(const LIBRARY_BACKEND* Library, const std::string& Input, bool Node, std::string* Result,
                     std::string* Why) {
  std::u16string Text;
  size_t BadOffset = 0;
  if (!Utf8ToUtf16(Input, &Text, &BadOffset)) {
    *Why = "not UTF-8 at byte offset " + std::to_string(BadOffset);
    return false;
  }
  DEVICE_PATH_ERROR Error = {DevicePathNoFault, 0};
  EFI_DEVICE_PATH_PROTOCOL* Path =
      Node ? Library->TextToDeviceNodeWithError(Text.c_str(), &Error)
           : Library->TextToDevicePathWithError(Text.c_str(), &Error);
  if (Path == NULL) {
    *Why = Error.Fault == DevicePathOutOfResources
               ? std::string("out of memory")
               : std::string(DevicePathFaultText(Error.Fault)) + " at character offset " +
                     std::to_string(Error.Position);
    return false;
  }
  // The walker built this path, so its size is found within any bound.
  UINTN Size = Node ? NodeLength(Path) : CheckDevicePath(Path, (UINTN)-1, NULL);
  *Result = HexText((const UINT8*)Path, Size);
  Library->FreeResult(Path);
  return true;
}

}  // namespace

int RunFromText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  bool Node = false;
  bool Lines = false;
  const TOOL_OPTION kFlags[] = {{"--node", &Node, nullptr}, {"--lines", &Lines, nullptr}};
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(Arguments, kFlags, &Positional, &Reason)) return UsageError(Reason);
  return RunConversion(kCommand, "TEXT", Lines, Positional,
                       [&](const std::string& Input, std::string* Result, std::string* Why) {
                         return ConvertFromText(Library, Input, Node, Result, Why);
                       });
}
