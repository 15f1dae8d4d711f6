// Path and node to text under all four flag settings: no read outside the input, no leak
// or undefined behaviour, a text exactly when the bytes are a sound path (for the first
// node alone, whenever it holds its header), and the same text each time for the same bytes.
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::PoolBalance Balance;
  // libFuzzer's input is an exactly sized heap block: any read past Size is caught.
  const EFI_DEVICE_PATH_PROTOCOL* Path = (const EFI_DEVICE_PATH_PROTOCOL*)Data;
  bool Valid = CheckDevicePath(Path, Size, NULL) != 0;
  for (int Flags = 0; Flags < 4; ++Flags) {
    BOOLEAN DisplayOnly = (Flags & 1) != 0;
    BOOLEAN AllowShortcuts = (Flags & 2) != 0;
    bool FirstNull, SecondNull;
    std::u16string First = fuzz::TakeText(DevicePathToText(Path, Size, DisplayOnly, AllowShortcuts), &FirstNull);
    std::u16string Second = fuzz::TakeText(DevicePathToText(Path, Size, DisplayOnly, AllowShortcuts), &SecondNull);
    fuzz::Check(FirstNull == SecondNull && First == Second, "DevicePathToText differs between two runs");
    fuzz::Check(FirstNull == !Valid, "DevicePathToText accepts a malformed path or refuses a sound one");

    // The first node alone, when the input holds all of it (at least its header).
    if (Size >= NODE_HEADER_LENGTH && NodeLength(Path) <= Size) {
      UINTN Length = NodeLength(Path) < NODE_HEADER_LENGTH ? NODE_HEADER_LENGTH : NodeLength(Path);
      std::vector<UINT8> Exact(Data, Data + Length);
      Exact.shrink_to_fit();
      const EFI_DEVICE_PATH_PROTOCOL* Node = (const EFI_DEVICE_PATH_PROTOCOL*)Exact.data();
      std::u16string One = fuzz::TakeText(DeviceNodeToText(Node, DisplayOnly, AllowShortcuts), &FirstNull);
      std::u16string Two = fuzz::TakeText(DeviceNodeToText(Node, DisplayOnly, AllowShortcuts), &SecondNull);
      fuzz::Check(FirstNull == SecondNull && One == Two, "DeviceNodeToText differs between two runs");
      fuzz::Check(FirstNull == (NodeLength(Node) < NODE_HEADER_LENGTH), "DeviceNodeToText refuses a sound node");
    }
  }
  return 0;
}
