#include "tests/twins/PlainPathText.h"

namespace {

using plain::NODE_WALKER;
using plain::TEXT_RESULT;

UINTN LengthOf(const UINT8* Node) { return (UINTN)Node[2] | (UINTN)Node[3] << 8; }

bool IsEndOfPath(const UINT8* Node) { return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE; }

bool IsEndOfInstance(const UINT8* Node) {
  return Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

// A file path node holding only its NUL: its text is empty.
bool IsEmptyFilePath(const UINT8* Node) {
  return Node[0] == MEDIA_DEVICE_PATH && Node[1] == MEDIA_FILEPATH_DP && LengthOf(Node) == 6 && Node[4] == 0 &&
         Node[5] == 0;
}

std::u16string HexNumber(UINTN Value) {
  std::u16string Digits;
  do {
    Digits.insert(Digits.begin(), u"0123456789ABCDEF"[Value % 16]);
    Value /= 16;
  } while (Value != 0);
  return Digits;
}

// name(0xSUBTYPE,DATA) for the types the name table holds, Path(0xTYPE,0xSUBTYPE,DATA)
// for any other; DATA two upper-case digits a byte, left out with its comma when empty.
std::u16string GenericText(const NODE_WALKER& Walker, const UINT8* Node) {
  std::u16string Text;
  const CHAR16* Name = NULL;
  for (const NODE_TYPE_NAME_ROW* Row = Walker.Names; Row->Name != NULL; ++Row) {
    if (Row->Type == Node[0]) {
      Name = Row->Name;
      break;
    }
  }
  if (Name != NULL) {
    Text = std::u16string(Name) + u"(0x" + HexNumber(Node[1]);
  } else {
    Text = u"Path(0x" + HexNumber(Node[0]) + u",0x" + HexNumber(Node[1]);
  }
  UINTN Length = LengthOf(Node);
  if (Length > 4) {
    Text += u",";
    for (UINTN Index = 4; Index < Length; ++Index) {
      Text += u"0123456789ABCDEF"[Node[Index] / 16];
      Text += u"0123456789ABCDEF"[Node[Index] % 16];
    }
  }
  return Text + u")";
}

// What the node's row writes into a fresh buffer; empty for a node without a row.
std::u16string ConverterText(const NODE_WALKER& Walker, const UINT8* Node, BOOLEAN DisplayOnly,
                             BOOLEAN AllowShortcuts) {
  for (const NODE_TO_TEXT_ROW* Row = Walker.Table; Row->Converter != NULL; ++Row) {
    if (Row->Type != Node[0] || Row->SubType != Node[1]) continue;
    TEXT_BUFFER Buffer = {};
    Row->Converter(&Buffer, (const EFI_DEVICE_PATH_PROTOCOL*)Node, DisplayOnly, AllowShortcuts);
    std::u16string Text;
    if (Buffer.Text != NULL) {
      Text.assign(Buffer.Text, Buffer.Length);
      Walker.Free(Buffer.Text);
    }
    return Text;
  }
  return u"";
}

// An empty text stands for the empty file path only where it reads back as one; any other
// node that writes nothing is written in the generic form.
std::u16string NodeText(const NODE_WALKER& Walker, const UINT8* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                        bool EmptyReadsBack) {
  std::u16string Text = ConverterText(Walker, Node, DisplayOnly, AllowShortcuts);
  if (Text.empty() && !(EmptyReadsBack && IsEmptyFilePath(Node))) Text = GenericText(Walker, Node);
  return Text;
}

TEXT_RESULT Fault(DEVICE_PATH_FAULT Fault, UINTN Position) { return {false, u"", {Fault, Position}}; }

}  // namespace

namespace plain {

TEXT_RESULT DeviceNodeToText(const NODE_WALKER& Walker, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                             BOOLEAN AllowShortcuts) {
  if (Node == NULL || LengthOf((const UINT8*)Node) < 4) return Fault(DevicePathNoFault, 0);
  return {true, NodeText(Walker, (const UINT8*)Node, DisplayOnly, AllowShortcuts, true), {DevicePathNoFault, 0}};
}

// "/" goes between two nodes of an instance; the end-of-instance node writes its ",". An
// empty file path reads back only beside a "/".
TEXT_RESULT DevicePathToText(const NODE_WALKER& Walker, const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size,
                             BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (Path == NULL) return Fault(DevicePathNullInput, 0);
  const UINT8* Bytes = (const UINT8*)Path;
  // The check first: every node whole inside Size bytes, up to an end-of-entire-path node.
  UINTN PathSize = 0;
  for (UINTN Offset = 0;;) {
    if (Offset == Size) return Fault(DevicePathNoEndNode, Offset);
    if (Size - Offset < 4) return Fault(DevicePathHeaderCut, Offset);
    UINTN Length = LengthOf(Bytes + Offset);
    if (Length < 4) return Fault(DevicePathNodeTooShort, Offset);
    if (Length > Size - Offset) return Fault(DevicePathNodePastEnd, Offset);
    bool End = IsEndOfPath(Bytes + Offset);
    Offset += Length;
    if (End) {
      PathSize = Offset;
      break;
    }
  }
  std::u16string Text;
  bool InstanceStart = true;
  for (UINTN Offset = 0; !IsEndOfPath(Bytes + Offset); Offset += LengthOf(Bytes + Offset)) {
    const UINT8* Node = Bytes + Offset;
    const UINT8* Next = Node + LengthOf(Node);
    bool EndOfInstance = IsEndOfInstance(Node);
    bool BesideSlash = !InstanceStart || !(IsEndOfPath(Next) || IsEndOfInstance(Next));
    if (!EndOfInstance && !InstanceStart) Text += u"/";
    Text += NodeText(Walker, Node, DisplayOnly, AllowShortcuts, BesideSlash);
    InstanceStart = EndOfInstance;
  }
  return {true, Text, {DevicePathNoFault, PathSize}};
}

}  // namespace plain
