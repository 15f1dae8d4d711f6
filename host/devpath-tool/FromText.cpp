// devpath from-text: device path text (or one node's text) to binary.
#include <cstdio>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const char kCommand[] = "from-text";

}  // namespace

int RunFromText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  bool Node = false;
  const TOOL_OPTION kFlags[] = {{"--node", &Node, nullptr}};
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(Arguments, kFlags, &Positional, &Reason)) return UsageError(Reason);
  if (Positional.size() != 1) return UsageError("from-text takes one TEXT argument");

  std::u16string Text;
  size_t BadOffset = 0;
  if (!Utf8ToUtf16(Positional[0], &Text, &BadOffset)) {
    return InputError(kCommand, "not UTF-8 at byte offset " + std::to_string(BadOffset));
  }
  DEVICE_PATH_ERROR Error = {DevicePathNoFault, 0};
  EFI_DEVICE_PATH_PROTOCOL* Path =
      Node ? Library->TextToDeviceNodeWithError(Text.c_str(), &Error)
           : Library->TextToDevicePathWithError(Text.c_str(), &Error);
  if (Path == NULL) {
    return InputError(kCommand, std::string(DevicePathFaultText(Error.Fault)) + " at character offset " +
                                    std::to_string(Error.Position));
  }
  // The walker built this path, so its size is found within any bound.
  UINTN Size = Node ? NodeLength(Path) : CheckDevicePath(Path, (UINTN)-1, NULL);
  std::printf("%s\n", HexText((const UINT8*)Path, Size).c_str());
  Library->FreeResult(Path);
  return EXIT_OK;
}
