// Load options for the API over the boot configuration's decoder and encoder.
#include <utility>

#include "cmosflag/LoadOption.h"
#include "devpath/PathUtil.h"
#include "host/bootconfig/LoadOption.h"
#include "host/devpath-tool/PathBytes.h"
#include "host/devpath-tool/ToolText.h"

namespace cmosflag {

namespace {

// The reason without " at byte offset N", which the offset carries.
Error LoadOptionFailure(const LOAD_OPTION_ERROR& Fault) {
  std::string Text = LoadOptionErrorText(Fault, 0);
  // Must match the decoder's wording exactly: for a fault at offset 12 it removes " at byte offset
  // 12". If the wording is not found, the text stays whole.
  std::string At = " at byte offset " + std::to_string(Fault.Offset);
  size_t Found = Text.find(At);
  if (Found != std::string::npos) Text.erase(Found, At.size());
  return Error{Fault.Offset, Text};
}

}  // namespace

Result<LoadOption> ParseLoadOption(const std::uint8_t* Data, std::size_t Size) {
  LOAD_OPTION Decoded;
  LOAD_OPTION_ERROR Fault;
  if (!DecodeLoadOption(Data, Size, &Decoded, &Fault)) return LoadOptionFailure(Fault);
  LoadOption Option;
  Option.Attributes = Decoded.Attributes;
  Option.Description = Utf16ToUtf8(Decoded.Description.c_str());
  // The decoder checked the list: it is whole paths, one after the other.
  const std::vector<UINT8>& List = Decoded.FilePathList;
  // CheckDevicePath gives the size of one path through its end node, so paths of 20 and 30 bytes
  // take Offset from 0 to 20 to 50. The loop relies on the decoder's check, as a size of 0 would
  // never advance it.
  for (size_t Offset = 0; Offset < List.size();) {
    UINTN Size = CheckDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)(List.data() + Offset), List.size() - Offset, NULL);
    Option.Paths.emplace_back(List.begin() + Offset, List.begin() + Offset + Size);
    Offset += Size;
  }
  Option.OptionalData = std::move(Decoded.OptionalData);
  return Option;
}

Result<LoadOption> ParseLoadOption(const Bytes& Data) { return ParseLoadOption(Data.data(), Data.size()); }

// Stops at the first failure. The error's offset counts within the part at fault: the UTF-8
// description, a single path, or what the encoder reports.
Result<Bytes> BuildLoadOption(const LoadOption& Option) {
  LOAD_OPTION Encoded;
  Encoded.Attributes = Option.Attributes;
  size_t BadByte = 0;
  if (!Utf8ToUtf16(Option.Description, &Encoded.Description, &BadByte)) {
    return Error{BadByte, "description is not UTF-8"};
  }
  if (Option.Paths.empty()) return Error{0, "no path: a load option names the image it loads"};
  for (size_t Index = 0; Index < Option.Paths.size(); ++Index) {
    const Bytes& Path = Option.Paths[Index];
    DEVICE_PATH_ERROR Fault = {DevicePathNoFault, 0};
    if (!CheckPathBytes(Path.data(), Path.size(), false, &Fault)) {
      // Position is relative to this path alone, so the text names the path, counted from 1.
      return Error{(size_t)Fault.Position, "path " + std::to_string(Index + 1) + ": " + DevicePathFaultText(Fault.Fault)};
    }
    // Paths are joined with nothing between them; each one's end node is what lets ParseLoadOption
    // split them again.
    Encoded.FilePathList.insert(Encoded.FilePathList.end(), Path.begin(), Path.end());
  }
  Encoded.OptionalData = Option.OptionalData;
  std::vector<UINT8> Out;
  LOAD_OPTION_ERROR Fault;
  if (!EncodeLoadOption(Encoded, &Out, &Fault)) {
    if (Fault.Fault == LoadOptionDescriptionHoldsNul) {
      // The offset is looked up in the caller's UTF-8, where positions can differ from UTF-16:
      // after a single "é" the NUL is at byte 2 but at unit 1.
      return Error{Option.Description.find('\0'), "description holds a NUL character"};
    }
    return LoadOptionFailure(Fault);
  }
  return Out;
}

}  // namespace cmosflag
