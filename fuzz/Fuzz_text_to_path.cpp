// Text to path and to node: no crash, leak or undefined behaviour, well-formed results,
// and the same result each time for the same text.
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::PoolBalance Balance;
  std::u16string Text = fuzz::TextOf(Data, Size);

  std::vector<UINT8> First = fuzz::TakePath(TextToDevicePath(Text.c_str()));
  std::vector<UINT8> Second = fuzz::TakePath(TextToDevicePath(Text.c_str()));
  fuzz::Check(First == Second, "TextToDevicePath differs between two runs");

  std::vector<UINT8> Node = fuzz::TakeNode(TextToDeviceNode(Text.c_str()));
  std::vector<UINT8> Again = fuzz::TakeNode(TextToDeviceNode(Text.c_str()));
  fuzz::Check(Node == Again, "TextToDeviceNode differs between two runs");
  return 0;
}
