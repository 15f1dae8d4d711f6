// Text to path to text to path, in the full text form: every stage sound and repeatable.
// With FUZZ_STRICT_ROUND_TRIP=1 in the environment the second path must also equal the first.
#include "fuzz/FuzzCommon.h"

namespace {

bool Strict() {
  const char* Setting = std::getenv("FUZZ_STRICT_ROUND_TRIP");
  return Setting != NULL && Setting[0] == '1';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool kStrict = Strict();
  fuzz::PoolBalance Balance;
  std::vector<UINT8> Path = fuzz::TakePath(TextToDevicePath(fuzz::TextOf(Data, Size).c_str()));
  if (Path.empty()) return 0;

  bool Null, AgainNull;
  const EFI_DEVICE_PATH_PROTOCOL* Binary = (const EFI_DEVICE_PATH_PROTOCOL*)Path.data();
  std::u16string Text = fuzz::TakeText(DevicePathToText(Binary, Path.size(), FALSE, FALSE), &Null);
  std::u16string Again = fuzz::TakeText(DevicePathToText(Binary, Path.size(), FALSE, FALSE), &AgainNull);
  fuzz::Check(!Null, "DevicePathToText refuses a path that TextToDevicePath built");
  fuzz::Check(!AgainNull && Text == Again, "DevicePathToText differs between two runs");

  std::vector<UINT8> Back = fuzz::TakePath(TextToDevicePath(Text.c_str()));
  std::vector<UINT8> BackAgain = fuzz::TakePath(TextToDevicePath(Text.c_str()));
  fuzz::Check(Back == BackAgain, "TextToDevicePath differs between two runs");
  if (kStrict) fuzz::Check(Back == Path, "the text of a path reads back to other bytes");
  return 0;
}
