#include "tests/twins/PlainWalkers.h"

namespace {

const UINTN kLongestText = 1000000;
const UINTN kLongestNode = 0xFFFF;
const UINTN kNone = ~(UINTN)0;

using plain::TEXT_WALKER;
using plain::WALK_RESULT;

WALK_RESULT Fault(DEVICE_PATH_FAULT Fault, UINTN Position) { return {false, {}, {Fault, Position}}; }

UINTN TextLength(const CHAR16* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) ++Length;
  return Length;
}

// One node text from Start: it ends at the first '/' or ',' outside parentheses, or at the
// NUL. Open is its first '(' (kNone without one), Close the ')' that first closes all
// parentheses again.
struct NODE_TEXT {
  UINTN Start;
  UINTN End;
  UINTN Open;
  UINTN Close;
};

bool CutNodeText(const CHAR16* Text, UINTN Start, NODE_TEXT* Node, WALK_RESULT* Failure) {
  UINTN Depth = 0;
  UINTN LastOpenedAtTop = kNone;
  *Node = {Start, Start, kNone, kNone};
  UINTN Index = Start;
  for (;; ++Index) {
    CHAR16 Character = Text[Index];
    if (Character == 0) break;
    if (Depth == 0 && (Character == u'/' || Character == u',')) break;
    if (Character == u'(') {
      if (Depth == 0) LastOpenedAtTop = Index;
      if (Node->Open == kNone) Node->Open = Index;
      ++Depth;
    } else if (Character == u')') {
      if (Depth == 0) {
        *Failure = Fault(DevicePathUnopenedParenthesis, Index);
        return false;
      }
      --Depth;
      if (Depth == 0 && Node->Close == kNone) Node->Close = Index;
    }
  }
  if (Depth != 0) {
    *Failure = Fault(DevicePathUnclosedParenthesis, LastOpenedAtTop);
    return false;
  }
  Node->End = Index;
  return true;
}

const TEXT_TO_NODE_ROW* FindRow(const TEXT_TO_NODE_ROW* Table, const CHAR16* Keyword, UINTN Length) {
  for (const TEXT_TO_NODE_ROW* Row = Table; Row->Keyword != NULL; ++Row) {
    UINTN Index = 0;
    while (Index < Length && Row->Keyword[Index] == Keyword[Index]) ++Index;
    if (Index == Length && Row->Keyword[Length] == 0) return Row;
  }
  return NULL;
}

void PutHeader(std::vector<UINT8>* Bytes, UINT8 Type, UINT8 SubType, UINTN Length) {
  Bytes->push_back(Type);
  Bytes->push_back(SubType);
  Bytes->push_back((UINT8)Length);
  Bytes->push_back((UINT8)(Length >> 8));
}

// Appends the node the node text writes; FALSE with Failure set when it cannot be built.
bool AppendNode(const TEXT_WALKER& Walker, const CHAR16* Text, const NODE_TEXT& Node, std::vector<UINT8>* Bytes,
                WALK_RESULT* Failure) {
  if (Node.Open == kNone) {
    // A bare file path: the characters and a NUL.
    UINTN Count = Node.End - Node.Start;
    UINTN Length = 4 + 2 * (Count + 1);
    if (Length > kLongestNode) {
      *Failure = Fault(DevicePathFilePathTooLong, Node.Start);
      return false;
    }
    PutHeader(Bytes, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, Length);
    for (UINTN Index = Node.Start; Index <= Node.End; ++Index) {
      CHAR16 Character = Index < Node.End ? Text[Index] : 0;
      Bytes->push_back((UINT8)Character);
      Bytes->push_back((UINT8)(Character >> 8));
    }
    return true;
  }
  if (Node.Close + 1 != Node.End) {
    *Failure = Fault(DevicePathTextAfterNode, Node.Close + 1);
    return false;
  }
  const TEXT_TO_NODE_ROW* Row = FindRow(Walker.Table, Text + Node.Start, Node.Open - Node.Start);
  if (Row == NULL) {
    *Failure = Fault(DevicePathUnknownKeyword, Node.Start);
    return false;
  }
  std::vector<CHAR16> Parameters;
  for (UINTN Index = Node.Open + 1; Index < Node.Close; ++Index) Parameters.push_back(Text[Index]);
  Parameters.push_back(0);
  EFI_DEVICE_PATH_PROTOCOL* Built = Row->Converter(Parameters.data());
  if (Built == NULL) {
    *Failure = Fault(DevicePathNodeNotBuilt, Node.Start);
    return false;
  }
  UINTN Length = Built->Length;
  const UINT8* Node8 = (const UINT8*)Built;
  if (Length >= 4) Bytes->insert(Bytes->end(), Node8, Node8 + Length);
  Walker.Free(Built);
  if (Length < 4) {
    *Failure = Fault(DevicePathNodeNotBuilt, Node.Start);
    return false;
  }
  return true;
}

}  // namespace

namespace plain {

WALK_RESULT TextToDeviceNode(const TEXT_WALKER& Walker, const CHAR16* Text) {
  if (Text == NULL) return Fault(DevicePathNullInput, 0);
  WALK_RESULT Result = {true, {}, {DevicePathNoFault, 0}};
  // "," is the text the end-of-instance node writes.
  if (Text[0] == u',' && Text[1] == 0) {
    PutHeader(&Result.Bytes, END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4);
    return Result;
  }
  if (TextLength(Text) > kLongestText) return Fault(DevicePathTextTooLong, kLongestText);
  NODE_TEXT Node;
  WALK_RESULT Failure;
  if (!CutNodeText(Text, 0, &Node, &Failure)) return Failure;
  if (Text[Node.End] != 0) return Fault(DevicePathSeveralNodes, Node.End);
  if (!AppendNode(Walker, Text, Node, &Result.Bytes, &Failure)) return Failure;
  return Result;
}

// A "/" stands only between two nodes, so an empty node text beside one is an empty file
// path; an empty instance ("A," or ",B") has no node. Each "," outside parentheses ends an
// instance.
WALK_RESULT TextToDevicePath(const TEXT_WALKER& Walker, const CHAR16* Text) {
  if (Text == NULL) return Fault(DevicePathNullInput, 0);
  if (TextLength(Text) > kLongestText) return Fault(DevicePathTextTooLong, kLongestText);
  WALK_RESULT Result = {true, {}, {DevicePathNoFault, 0}};
  CHAR16 Before = 0;
  for (UINTN Start = 0;;) {
    NODE_TEXT Node;
    WALK_RESULT Failure;
    if (!CutNodeText(Text, Start, &Node, &Failure)) return Failure;
    CHAR16 After = Text[Node.End];
    if (Node.End != Start || Before == u'/' || After == u'/') {
      if (!AppendNode(Walker, Text, Node, &Result.Bytes, &Failure)) return Failure;
    }
    if (After == 0) break;
    if (After == u',') PutHeader(&Result.Bytes, END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4);
    Before = After;
    Start = Node.End + 1;
  }
  PutHeader(&Result.Bytes, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4);
  return Result;
}

}  // namespace plain
