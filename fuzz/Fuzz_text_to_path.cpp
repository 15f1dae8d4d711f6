// Text to path and to node, and the strict reading of the text (the library's check and the
// tool's slips): no crash, leak or undefined behaviour, well-formed results, and the same
// result each time for the same text.
#include <string>

#include "devpath/TextCheck.h"
#include "fuzz/FuzzCommon.h"
#include "host/devpath-tool/PathTextSlips.h"

namespace {

struct FINDINGS {
  const std::u16string* Text;
  std::u16string Lines;  // every finding's fields, one after another
};

// Every finding names a place inside the text.
VOID CheckFinding(VOID* Context, const TEXT_CHECK_FINDING* Finding) {
  auto* Found = (FINDINGS*)Context;
  fuzz::Check(Finding->Position < Found->Text->size(), "a finding lies past the end of the text");
  fuzz::Check(Finding->Keyword != NULL && Finding->Written != NULL && Finding->Stored != NULL,
              "a finding without its texts");
  std::string Numbers = std::to_string(Finding->Kind) + "@" + std::to_string(Finding->Position) + "#" +
                        std::to_string(Finding->Parameter) + " ";
  Found->Lines += std::u16string(Numbers.begin(), Numbers.end());
  Found->Lines += std::u16string(Finding->Keyword) + u'|' + Finding->Written + u'|' + Finding->Stored + u'\n';
}

// Every slip names a place inside the text (or its end, for a separator that ends it), and
// the one pass that proves a text has none agrees with the full scan.
void CheckSlips(const std::u16string& Text, bool Node) {
  PATH_TEXT_SLIPS Slips = FindPathTextSlips(Text, Node);
  fuzz::Check(HoldsPathTextSlips(Text, Node) == !Slips.Slips.empty(), "the one pass and the full scan of slips differ");
  for (const PATH_TEXT_SLIP& Slip : Slips.Slips) {
    fuzz::Check(Slip.Position <= Text.size(), "a slip lies past the end of the text");
    fuzz::Check(!Slip.Line.empty(), "a slip without its line");
  }
  for (const TEXT_RANGE& Range : Slips.Quiet) {
    fuzz::Check(Range.Start <= Range.End && Range.End <= Text.size(), "a quiet range outside the text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::PoolBalance Balance;
  std::u16string Text = fuzz::TextOf(Data, Size);

  std::vector<UINT8> First = fuzz::TakePath(TextToDevicePath(Text.c_str()));
  std::vector<UINT8> Second = fuzz::TakePath(TextToDevicePath(Text.c_str()));
  fuzz::Check(First == Second, "TextToDevicePath differs between two runs");

  std::vector<UINT8> Node = fuzz::TakeNode(TextToDeviceNode(Text.c_str()));
  std::vector<UINT8> Again = fuzz::TakeNode(TextToDeviceNode(Text.c_str()));
  fuzz::Check(Node == Again, "TextToDeviceNode differs between two runs");

  FINDINGS Plain = {&Text, u""};
  FINDINGS Twice = {&Text, u""};
  UINTN Findings = CheckDevicePathText(Text.c_str(), CheckFinding, &Plain);
  fuzz::Check(Findings == CheckDevicePathText(Text.c_str(), CheckFinding, &Twice) && Plain.Lines == Twice.Lines,
              "the findings differ between two runs");
  // The walker's path stands for the nodes the check builds: the same findings.
  if (!First.empty()) {
    FINDINGS Built = {&Text, u""};
    UINTN Count = CheckBuiltDevicePathText(Text.c_str(), (const EFI_DEVICE_PATH_PROTOCOL*)First.data(), CheckFinding,
                                           &Built);
    fuzz::Check(Count == Findings && Built.Lines == Plain.Lines, "the findings differ with the built path");
  }
  CheckSlips(Text, false);
  CheckSlips(Text, true);
  return 0;
}
