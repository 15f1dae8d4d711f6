// Load option decoding: no read outside the input, no leak or undefined behaviour; a
// decoded option encodes back to the same bytes, its instances are sound paths of their
// own, its texts convert under both display settings, and a refusal points inside the data.
// What the listing shows of any bytes, good or damaged, as text or JSON, is valid UTF-8
// with nothing a terminal would not show.
#include "fuzz/FuzzCommon.h"
#include "host/bootconfig/BootVariables.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/LoadOptionText.h"
#include "host/devpath-tool/SafeText.h"

namespace {

void CheckRefusal(const LOAD_OPTION_ERROR& Error, size_t Size) {
  fuzz::Check(Error.Fault != LoadOptionNoFault && Error.Fault < LOAD_OPTION_FAULT_COUNT, "refusal without a fault");
  fuzz::Check(Error.Offset <= Size, "refusal points past the data");
  fuzz::Check((Error.Fault == LoadOptionBadPath) == (Error.PathFault != DevicePathNoFault),
              "path fault given for a fault that is not in a path, or missing");
  fuzz::Check(LoadOptionErrorText(Error, 0) != "unknown fault", "refusal without a text");
}

void CheckInstances(const LOAD_OPTION& Option) {
  std::vector<PATH_INSTANCE> Instances;
  LOAD_OPTION_ERROR Error;
  fuzz::Check(SplitFilePathList(Option.FilePathList, &Instances, &Error), "a decoded list does not split");
  fuzz::Check(!Instances.empty() && Instances[0].Path == 0 && Instances[0].Offset == 0, "first instance misplaced");
  for (size_t Index = 0; Index < Instances.size(); ++Index) {
    const PATH_INSTANCE& Instance = Instances[Index];
    fuzz::Check(Instance.Offset < Option.FilePathList.size(), "instance outside the list");
    if (Index > 0) {
      fuzz::Check(Instance.Offset > Instances[Index - 1].Offset, "instances out of order");
      fuzz::Check(Instance.Path - Instances[Index - 1].Path <= 1, "a path number skipped");
    }
    UINTN Size = CheckDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)Instance.Bytes.data(), Instance.Bytes.size(), NULL);
    fuzz::Check(Size == Instance.Bytes.size(), "an instance is not one whole path");
  }
}

// Escaping what is already visible changes nothing: no control character, no invisible
// or reordering one, no byte outside UTF-8.
void CheckVisible(const std::string& Text, const char* What) {
  size_t Start = 0;
  for (size_t End = Text.find('\n'); End != std::string::npos; End = Text.find('\n', Start)) {
    std::string Line = Text.substr(Start, End - Start);
    fuzz::Check(VisibleUtf8(Line) == Line, What);
    Start = End + 1;
  }
  fuzz::Check(Start == Text.size(), What);
}

// The listing's view of the bytes: as far as they can be read, never anything unsafe.
void CheckShown(const uint8_t* Data, size_t Size, bool Decoded) {
  LOAD_OPTION Partial;
  LOAD_OPTION_ERROR Error;
  LOAD_OPTION_STAGE Stage = DecodeLoadOptionFields(Data, Size, &Partial, &Error);
  fuzz::Check((Stage == LoadOptionReadFields && Error.Fault == LoadOptionNoFault) == Decoded,
              "the partial decoder and the whole one disagree");
  std::vector<UINT8> Bytes(Data, Data + Size);
  for (bool Flags : {false, true}) {
    SHOWN Shown = ShowEntry(HostLibraryBackend(), "Boot0001", kOptionFamilies[Flags ? 1 : 0], Bytes, 0,
                            SHOW_FLAGS{Flags, Flags, Flags});
    fuzz::Check(Shown.Error.empty() == Decoded, "an entry's error disagrees with the decoder");
    CheckVisible(Shown.Text, "the listing shows something unsafe");
    fuzz::Check(!Shown.Json.empty() && Shown.Json.find('\n') == std::string::npos, "an entry object spans lines");
    CheckVisible(Shown.Json + "\n", "the JSON holds something unsafe");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::PoolBalance Balance;
  LOAD_OPTION Option;
  LOAD_OPTION_ERROR Error = {LoadOptionNoFault, DevicePathNoFault, 0, 0, 0};
  // libFuzzer's input is an exactly sized heap block: any read past Size is caught.
  bool Decoded = DecodeLoadOption(Data, Size, &Option, &Error);
  CheckShown(Data, Size, Decoded);
  if (!Decoded) {
    CheckRefusal(Error, Size);
    return 0;
  }
  std::vector<UINT8> Encoded;
  fuzz::Check(EncodeLoadOption(Option, &Encoded, &Error), "a decoded option does not encode");
  fuzz::Check(Encoded == std::vector<UINT8>(Data, Data + Size), "encoding differs from the decoded bytes");
  CheckInstances(Option);

  for (bool Flags : {false, true}) {
    std::string Lines;
    std::string Why;
    fuzz::Check(FilePathLines(HostLibraryBackend(), Option.FilePathList, Flags, Flags, "", &Lines, &Why), "a decoded list has no text");
    for (char Character : Lines) {
      fuzz::Check(Character != '\r' && Character != '\x1B', "a control character reaches the path lines");
    }
  }
  std::u16string Text;
  OptionalDataText(Option.OptionalData, &Text);
  for (char16_t Unit : Text) fuzz::Check(Unit >= 0x20 && !(Unit >= 0x7F && Unit < 0xA0), "control character in text");
  std::string AnyText;
  bool IsText = OptionalDataString(Option.OptionalData, &AnyText);
  for (char Character : VisibleText(Option.Description)) {
    fuzz::Check(Character != '\n' && Character != '\x1B', "a control character reaches the description");
  }
  // The optional data stays on its own lines: the hex one, and the text one when it is text.
  size_t Ends = 0;
  for (char Character : OptionalDataLines(Option.OptionalData, "", true)) Ends += Character == '\n';
  fuzz::Check(Ends == (IsText ? 2u : 1u), "optional data spread over other lines");
  return 0;
}
