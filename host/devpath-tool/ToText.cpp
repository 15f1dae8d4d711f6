// devpath to-text: binary device path (or node) to text.
#include <cstdio>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/devpath-tool/ToolText.h"

namespace {

const char kCommand[] = "to-text";

std::string AtByte(DEVICE_PATH_FAULT Fault, UINTN Offset) {
  return std::string(DevicePathFaultText(Fault)) + " at byte offset " + std::to_string(Offset);
}

// A node must be exactly its Length bytes, so nothing of the input goes unread.
bool CheckNode(const std::vector<UINT8>& Bytes, DEVICE_PATH_ERROR* Error) {
  Error->Position = 0;
  if (Bytes.size() < NODE_HEADER_LENGTH) {
    Error->Fault = DevicePathHeaderCut;
    return false;
  }
  UINTN Length = NodeLength((const EFI_DEVICE_PATH_PROTOCOL*)Bytes.data());
  if (Length < NODE_HEADER_LENGTH) {
    Error->Fault = DevicePathNodeTooShort;
    return false;
  }
  if (Length > Bytes.size()) {
    Error->Fault = DevicePathNodePastEnd;
    return false;
  }
  if (Length < Bytes.size()) {
    Error->Fault = DevicePathBytesAfterEnd;
    Error->Position = Length;
    return false;
  }
  return true;
}

bool CheckPath(const std::vector<UINT8>& Bytes, DEVICE_PATH_ERROR* Error) {
  // No bytes still is a place to look at, and the check reads none of it.
  static const UINT8 kNothing = 0;
  const UINT8* Start = Bytes.empty() ? &kNothing : Bytes.data();
  UINTN Size = CheckDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)Start, Bytes.size(), Error);
  if (Size == 0) return false;
  if (Size < Bytes.size()) {
    Error->Fault = DevicePathBytesAfterEnd;
    Error->Position = Size;
    return false;
  }
  return true;
}

}  // namespace

int RunToText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments) {
  bool DisplayOnly = false;
  bool AllowShortcuts = false;
  bool Node = false;
  const TOOL_OPTION kFlags[] = {{"--display-only", &DisplayOnly, nullptr},
                                {"--allow-shortcuts", &AllowShortcuts, nullptr},
                                {"--node", &Node, nullptr}};
  std::vector<std::string> Positional;
  std::string Reason;
  if (!SplitOptions(Arguments, kFlags, &Positional, &Reason)) return UsageError(Reason);
  if (Positional.size() != 1) return UsageError("to-text takes one HEX argument");

  std::string Hex = Positional[0] == "-" ? ReadStandardInput() : Positional[0];
  std::vector<UINT8> Bytes;
  size_t BadOffset = 0;
  if (!ParseHexText(Hex, &Bytes, &BadOffset, &Reason)) {
    return InputError(kCommand, Reason + " at character offset " + std::to_string(BadOffset));
  }

  DEVICE_PATH_ERROR Error = {DevicePathNoFault, 0};
  if (!(Node ? CheckNode(Bytes, &Error) : CheckPath(Bytes, &Error))) {
    return InputError(kCommand, AtByte(Error.Fault, Error.Position));
  }
  // The walkers get a block of exactly the input's size: nothing past it is theirs to read.
  std::vector<UINT8> Exact(Bytes);
  Exact.shrink_to_fit();
  const EFI_DEVICE_PATH_PROTOCOL* Input = (const EFI_DEVICE_PATH_PROTOCOL*)Exact.data();
  CHAR16* Text = Node ? Library->DeviceNodeToText(Input, DisplayOnly, AllowShortcuts)
                      : Library->DevicePathToTextWithError(Input, Exact.size(), DisplayOnly, AllowShortcuts, &Error);
  if (Text == NULL) return InputError(kCommand, DevicePathFaultText(DevicePathOutOfResources));
  std::printf("%s\n", Utf16ToUtf8(Text).c_str());
  Library->FreeResult(Text);
  return EXIT_OK;
}
