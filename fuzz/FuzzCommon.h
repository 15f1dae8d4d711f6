// What every walker fuzz target shares: the host pool, input as text, whole-result copies,
// and the checks that turn a wrong result into a crash libFuzzer reports.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "devpath/Walkers.h"
#include "host/platform/HostPlatform.h"
#include "support/Memory.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* What) {
  std::fprintf(stderr, "fuzz: %s\n", What);
  std::abort();
}

inline void Check(bool Holds, const char* What) {
  if (!Holds) Fail(What);
}

// Each input byte is one character; a NUL ends the text early, as it would in firmware.
inline std::u16string TextOf(const uint8_t* Data, size_t Size) {
  std::u16string Text;
  for (size_t Index = 0; Index < Size && Data[Index] != 0; ++Index) Text += (char16_t)Data[Index];
  return Text;
}

// Takes the pool text (NULL allowed), frees it, and returns it with a mark for NULL.
inline std::u16string TakeText(CHAR16* Text, bool* Null) {
  *Null = Text == NULL;
  if (Text == NULL) return u"";
  std::u16string Copy(Text);
  FreeBuffer(Text);
  return Copy;
}

// A path from the walker must be well formed; its bytes through the end node.
inline std::vector<UINT8> TakePath(EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == NULL) return {};
  UINTN Size = CheckDevicePath(Path, (UINTN)-1, NULL);
  Check(Size != 0, "walker built a malformed path");
  std::vector<UINT8> Bytes((const UINT8*)Path, (const UINT8*)Path + Size);
  FreeBuffer(Path);
  return Bytes;
}

inline std::vector<UINT8> TakeNode(EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (Node == NULL) return {};
  Check(Node->Length >= NODE_HEADER_LENGTH, "walker built a node shorter than its header");
  std::vector<UINT8> Bytes((const UINT8*)Node, (const UINT8*)Node + Node->Length);
  FreeBuffer(Node);
  return Bytes;
}

// Every pool buffer a walk takes must come back.
class PoolBalance {
 public:
  PoolBalance() : Live(HostLiveAllocations()) {}
  ~PoolBalance() { Check(HostLiveAllocations() == Live, "pool buffers leaked"); }

 private:
  UINTN Live;
};

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  HostInstallBootServices();
  return 0;
}
