/*
 * Puts one input through the same conversions of two library backends and names the first result
 * that differs. A result that is not NULL is copied into an OUTCOME and then freed through the
 * backend that made it, so the comparison works on plain values and holds no pool memory.
 * Difference turns an unequal pair into a message; an empty string means agreement and lets the
 * next call run.
 */
#include "host/backend/BackendCompare.h"

#include <vector>

#include "devpath/PathUtil.h"

namespace {

// What one call gave, copied out of the backend's pool.
struct OUTCOME {
  // Kept apart from Bytes because NULL and an empty text both leave Bytes empty, and only this
  // field tells them apart.
  bool Null;
  std::vector<UINT8> Bytes;  // the path or node; the text's UTF-16 units
  DEVICE_PATH_ERROR Error;
};

// The position counts as well: two backends that report the same fault at different places do not
// agree.
bool operator==(const OUTCOME& Left, const OUTCOME& Right) {
  return Left.Null == Right.Null && Left.Bytes == Right.Bytes && Left.Error.Fault == Right.Error.Fault &&
         Left.Error.Position == Right.Error.Position;
}

OUTCOME TakeText(const LIBRARY_BACKEND* Library, CHAR16* Text, const DEVICE_PATH_ERROR& Error) {
  OUTCOME Result = {Text == NULL, {}, Error};
  if (Text == NULL) return Result;
  UINTN Length = 0;
  while (Text[Length] != 0) ++Length;
  // Length counts CHAR16 units, so the range spans twice as many bytes, without the terminator:
  // "Pci" gives the six bytes 50 00 63 00 69 00.
  Result.Bytes.assign((const UINT8*)Text, (const UINT8*)(Text + Length));
  Library->FreeResult(Text);
  return Result;
}

// A built path is measured by the host's own check, so a malformed one shows as no bytes.
OUTCOME TakePath(const LIBRARY_BACKEND* Library, EFI_DEVICE_PATH_PROTOCOL* Path, bool Node,
                 const DEVICE_PATH_ERROR& Error) {
  OUTCOME Result = {Path == NULL, {}, Error};
  if (Path == NULL) return Result;
  // The size of the built block is not known here, so the check gets the largest limit and the
  // path's own nodes decide the measure. A single node is measured by its Length field alone.
  UINTN Size = Node ? NodeLength(Path) : CheckDevicePath(Path, (UINTN)-1, NULL);
  Result.Bytes.assign((const UINT8*)Path, (const UINT8*)Path + Size);
  Library->FreeResult(Path);
  return Result;
}

// An empty result leaves nothing between the colon and the comma, where a NULL one shows the word
// NULL. Byte 7F is written as its high digit 7, then its low digit F.
std::string Describe(const LIBRARY_BACKEND* Library, const OUTCOME& Outcome) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Value = Outcome.Null ? "NULL" : "";
  for (UINT8 Byte : Outcome.Bytes) {
    Value += kDigits[Byte >> 4];
    Value += kDigits[Byte & 15];
  }
  return std::string(Library->Name) + ": " + Value + ", " + DevicePathFaultText(Outcome.Error.Fault) + " at " +
         std::to_string(Outcome.Error.Position);
}

// "" when both agree, else the call and both outcomes.
std::string Difference(const char* Call, const LIBRARY_BACKEND* Left, const OUTCOME& A, const LIBRARY_BACKEND* Right,
                       const OUTCOME& B) {
  if (A == B) return "";
  return std::string(Call) + " differs: " + Describe(Left, A) + "; " + Describe(Right, B);
}

// The start value of the error records, and the error given for calls that report none: there it
// is equal on both sides, so only the NULL flag and the bytes decide.
const DEVICE_PATH_ERROR kNoError = {DevicePathNoFault, 0};

}  // namespace

std::string CompareTextToPath(const LIBRARY_BACKEND* Left, const LIBRARY_BACKEND* Right, const CHAR16* Text) {
  struct CALL {
    const char* Name;
    OUTCOME (*Run)(const LIBRARY_BACKEND* Library, const CHAR16* Text);
  };
  // The lambdas capture nothing, so they convert to plain Run pointers. The form with an error
  // report comes before its plain twin, so a difference that shows in both is named with its fault
  // and position.
  static const CALL kCalls[] = {
      {"TextToDevicePathWithError",
       [](const LIBRARY_BACKEND* Library, const CHAR16* Text) {
         DEVICE_PATH_ERROR Error = kNoError;
         EFI_DEVICE_PATH_PROTOCOL* Path = Library->TextToDevicePathWithError(Text, &Error);
         return TakePath(Library, Path, false, Error);
       }},
      {"TextToDevicePath",
       [](const LIBRARY_BACKEND* Library, const CHAR16* Text) {
         return TakePath(Library, Library->TextToDevicePath(Text), false, kNoError);
       }},
      {"TextToDeviceNodeWithError",
       [](const LIBRARY_BACKEND* Library, const CHAR16* Text) {
         DEVICE_PATH_ERROR Error = kNoError;
         EFI_DEVICE_PATH_PROTOCOL* Node = Library->TextToDeviceNodeWithError(Text, &Error);
         return TakePath(Library, Node, true, Error);
       }},
      {"TextToDeviceNode",
       [](const LIBRARY_BACKEND* Library, const CHAR16* Text) {
         return TakePath(Library, Library->TextToDeviceNode(Text), true, kNoError);
       }},
  };
  for (const CALL& Call : kCalls) {
    // Both runs are arguments of one call, and C++ leaves open which backend goes first, so
    // neither run may depend on the other.
    std::string Found = Difference(Call.Name, Left, Call.Run(Left, Text), Right, Call.Run(Right, Text));
    if (!Found.empty()) return Found;
  }
  return "";
}

std::string ComparePathToText(const LIBRARY_BACKEND* Left, const LIBRARY_BACKEND* Right,
                              const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size) {
  // DeviceNodeToText takes no size, so the node must be known to fit first. The header test comes
  // before NodeLength, which reads the header: with Size 10, a node that claims 12 bytes is left
  // out.
  bool NodeFits = Size >= NODE_HEADER_LENGTH && NodeLength(Path) <= Size;
  // Bit 0 is display-only and bit 1 is shortcuts, so 0 to 3 covers the four settings; 2 means
  // shortcuts alone.
  for (int Flags = 0; Flags < 4; ++Flags) {
    BOOLEAN DisplayOnly = (Flags & 1) != 0 ? TRUE : FALSE;
    BOOLEAN AllowShortcuts = (Flags & 2) != 0 ? TRUE : FALSE;
    auto WithError = [&](const LIBRARY_BACKEND* Library) {
      DEVICE_PATH_ERROR Error = kNoError;
      CHAR16* Text = Library->DevicePathToTextWithError(Path, Size, DisplayOnly, AllowShortcuts, &Error);
      return TakeText(Library, Text, Error);
    };
    auto Plain = [&](const LIBRARY_BACKEND* Library) {
      return TakeText(Library, Library->DevicePathToText(Path, Size, DisplayOnly, AllowShortcuts), kNoError);
    };
    auto Node = [&](const LIBRARY_BACKEND* Library) {
      return TakeText(Library, Library->DeviceNodeToText(Path, DisplayOnly, AllowShortcuts), kNoError);
    };
    std::string Found = Difference("DevicePathToTextWithError", Left, WithError(Left), Right, WithError(Right));
    // Later calls run only while Found is empty, which keeps the first difference from being
    // overwritten.
    if (Found.empty()) Found = Difference("DevicePathToText", Left, Plain(Left), Right, Plain(Right));
    if (Found.empty() && NodeFits) Found = Difference("DeviceNodeToText", Left, Node(Left), Right, Node(Right));
    if (!Found.empty()) return Found + " (display-only " + std::to_string(DisplayOnly) + ", shortcuts " +
                               std::to_string(AllowShortcuts) + ")";
  }
  return "";
}
