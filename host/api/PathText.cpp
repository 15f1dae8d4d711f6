// The path conversions of the API over the devpath tool's readings.
#include <utility>

#include "cmosflag/DevicePath.h"
#include "devpath/PathUtil.h"
#include "host/api/HostLibrary.h"
#include "host/devpath-tool/PathBytes.h"
#include "host/devpath-tool/PathTextReading.h"
#include "host/devpath-tool/ToolText.h"

namespace cmosflag {

namespace {

// Offset 0 marks no place in the input here, since a lack of memory lies nowhere in it.
Error OutOfMemory() { return Error{0, "out of memory"}; }

// The reading of the devpath tool, which reports a refusal as one line that ends with the
// offset; the API keeps the two apart.
Result<TextReading> Read(std::string_view Text, bool Node) {
  const LIBRARY_BACKEND* Library = HostLibrary();
  std::string Utf8(Text);
  // Starts as no fault, so that a failed reading which leaves it unchanged can be told from a
  // refusal with a position.
  DEVICE_PATH_ERROR Refusal = {DevicePathNoFault, 0};
  PATH_TEXT_READING Reading;
  std::string Why;
  if (!ReadPathText(Library, "", Utf8, Node, &Reading, &Why, &Refusal)) {
    if (Refusal.Fault == DevicePathOutOfResources) return OutOfMemory();
    if (Refusal.Fault != DevicePathNoFault) return Error{(size_t)Refusal.Position, DevicePathFaultText(Refusal.Fault)};
    // Not UTF-8: the offset counts the characters before the first bad byte.
    std::u16string Wide;
    size_t BadByte = 0;
    Utf8ToUtf16(Utf8, &Wide, &BadByte);
    std::u16string Before;
    size_t Unused = 0;
    // The part before the bad byte is converted again only to count its UTF-16 units. For the
    // bytes C3 A9 FF the bad byte is at 2 and the part before it is one unit, so the error has
    // offset 1 and names byte offset 2.
    Utf8ToUtf16(Utf8.substr(0, BadByte), &Before, &Unused);
    return Error{Before.size(), "not UTF-8 at byte offset " + std::to_string(BadByte)};
  }
  TextReading Out;
  Out.Path = std::move(Reading.Bytes);
  for (const PATH_TEXT_FINDING& Found : Reading.Findings) Out.Findings.push_back(Finding{Found.Offset, Found.Line});
  // Pasted and PastedAt run in parallel, so PastedAt must hold an offset for every entry of
  // Pasted.
  for (size_t Index = 0; Index < Reading.Pasted.size(); ++Index) {
    Out.Rewritten.push_back(Finding{Reading.PastedAt[Index], Reading.Pasted[Index]});
  }
  return Out;
}

}  // namespace

Result<std::string> ToText(const std::uint8_t* Data, std::size_t Size, const ToTextOptions& Options) {
  DEVICE_PATH_ERROR Fault = {DevicePathNoFault, 0};
  if (!CheckPathBytes(Data, Size, Options.Node, &Fault)) {
    return Error{(size_t)Fault.Position, DevicePathFaultText(Fault.Fault)};
  }
  const LIBRARY_BACKEND* Library = HostLibrary();
  CHAR16* Text = CheckedPathText(Library, Data, Size, Options.Node, Options.DisplayOnly, Options.AllowShortcuts);
  // The bytes have passed the check above, so a NULL is reported as a lack of memory and not as a
  // fault of the path.
  if (Text == NULL) return OutOfMemory();
  std::string Utf8 = Utf16ToUtf8(Text);
  // The text goes back to the backend that made it, and only after the UTF-8 copy is taken.
  Library->FreeResult(Text);
  return Utf8;
}

Result<std::string> ToText(const Bytes& Path, const ToTextOptions& Options) {
  return ToText(Path.data(), Path.size(), Options);
}

Result<Bytes> FromText(std::string_view Text, const FromTextOptions& Options) {
  Result<TextReading> Reading = Read(Text, Options.Node);
  if (!Reading) return Reading.Failure();
  // Only Findings make a strict reading fail; Rewritten is not looked at, so a pasted File(...)
  // still passes. The findings are in text order, so the front one is the earliest.
  if (Options.Strict && !Reading.Value().Findings.empty()) {
    const Finding& First = Reading.Value().Findings.front();
    return Error{First.Offset, First.Message};
  }
  // A member of a local is not moved by a plain return; without std::move the path's bytes would
  // be copied.
  return std::move(Reading.Value().Path);
}

Result<TextReading> ReadText(std::string_view Text, const FromTextOptions& Options) { return Read(Text, Options.Node); }

}  // namespace cmosflag
