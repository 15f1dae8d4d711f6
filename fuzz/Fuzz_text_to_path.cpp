// Text to path and to node, and the strict reading of the text (the library's check and the
// tool's slips): no crash, leak or undefined behaviour, well-formed results, and the same
// result each time for the same text.
#include "devpath/TextCheck.h"
#include "fuzz/FuzzCommon.h"
#include "host/devpath-tool/PathTextSlips.h"

namespace {

// Every finding names a place inside the text.
VOID CheckFinding(VOID* Context, const TEXT_CHECK_FINDING* Finding) {
  const std::u16string* Text = (const std::u16string*)Context;
  fuzz::Check(Finding->Position < Text->size(), "a finding lies past the end of the text");
  fuzz::Check(Finding->Keyword != NULL && Finding->Written != NULL && Finding->Stored != NULL,
              "a finding without its texts");
}

// Every slip names a place inside the text (or its end, for a separator that ends it).
void CheckSlips(const std::u16string& Text, bool Node) {
  PATH_TEXT_SLIPS Slips = FindPathTextSlips(Text, Node);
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

  UINTN Findings = CheckDevicePathText(Text.c_str(), CheckFinding, &Text);
  fuzz::Check(Findings == CheckDevicePathText(Text.c_str(), CheckFinding, &Text), "the findings differ between two runs");
  CheckSlips(Text, false);
  CheckSlips(Text, true);
  return 0;
}
