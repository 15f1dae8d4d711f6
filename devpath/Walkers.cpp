// Walkers: whole nodes, paths and texts through the two converter tables.
#include "devpath/Walkers.h"

#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "devpath/Tables.h"
#include "support/Arithmetic.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

namespace {

const EFI_DEVICE_PATH_PROTOCOL kEndInstanceNode = {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE,
                                                   NODE_HEADER_LENGTH};

// ---- Node to text ----

BOOLEAN IsEndOfInstance(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

// A file path node that holds its NUL alone.
BOOLEAN IsEmptyFilePath(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const UINT8* Bytes = (const UINT8*)Node;
  return Node->Type == MEDIA_DEVICE_PATH && Node->SubType == MEDIA_FILEPATH_DP &&
         NodeLength(Node) == NODE_HEADER_LENGTH + sizeof(CHAR16) && Bytes[NODE_HEADER_LENGTH] == 0 &&
         Bytes[NODE_HEADER_LENGTH + 1] == 0;
}

// Room for the text of Bytes bytes of nodes: a node's text seldom takes more than two
// characters a byte and a few words (hexadecimal data, the fields with their keywords). Made
// before a path and before each node, so most texts are printed once, straight into the text
// they belong to, and a long one grows no more.
UINTN TextRoom(UINTN Bytes) { return Smaller(2 * Bytes + 32, MAX_TEXT_LENGTH); }

// A fresh text's first block, room for TextRoom(Bytes) characters and the terminator, the
// block ReserveText would make (at least its 64 bytes), without its tests of a buffer that
// holds text already: a conversion is short, and they cost a node's text a tenth of its way.
// FALSE, the buffer spent, when the pool is empty.
BOOLEAN EFIAPI StartText(TEXT_BUFFER* Buffer, UINTN Bytes) {
  UINTN Size = 2 * TextRoom(Bytes) + 2;
  CHAR16* Text = (CHAR16*)AllocateBuffer(Size);
  *Buffer = {Text, 0, Size};
  if (Text == NULL) return FALSE;
  Text[0] = 0;
  return TRUE;
}

// ReserveText of TextRoom(Bytes) more characters. The host build calls it only when the
// room is not there already; the image, held to its size, calls it every time.
BOOLEAN EFIAPI HoldsOrReserveText(TEXT_BUFFER* Buffer, UINTN Bytes) {
  UINTN Characters = TextRoom(Bytes);
#ifdef FIRMWARE_HOST_BUILD
  if (Buffer->Text != NULL && 2 * (Buffer->Length + Characters) + 2 <= Buffer->Size) return TRUE;
#endif
  return ReserveText(Buffer, Characters);
}

// Appends the node's text. The empty text reads back as the empty file path, and in a path
// only where a "/" stands beside it (alone in its instance it reads back as no node). Any
// other node whose converter writes nothing (the reserved flow control value) is written in
// the generic form. Inlined into both walkers, as it runs once a node.
__attribute__((always_inline)) inline VOID ConvertNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                                       BOOLEAN EmptyReadsBack) {
  UINTN Start = Buffer->Length;
  const NODE_TO_TEXT_ROW* Row = FindNodeToTextRow(Node->Type, Node->SubType);
  if (Row != NULL) Row->Converter(Buffer, Node, DisplayOnly, AllowShortcuts);
  if (Buffer->Length == Start && !(EmptyReadsBack && IsEmptyFilePath(Node))) AppendGenericNode(Buffer, Node);
}

// ---- Text to node ----

BOOLEAN IsSeparator(CHAR16 Character) { return Character == u'/' || Character == u','; }

// The first index from Index on whose character is Floor or below, or MAX_TEXT_BOUND when
// none comes first. Keywords, digits and the parameters between parentheses lie above the
// stops, so the bound is tested once for four characters, and no character past it is read.
__attribute__((always_inline)) inline UINTN PassAbove(const CHAR16* Text, UINTN Index, CHAR16 Floor) {
  for (; Index + 4 <= MAX_TEXT_BOUND; Index += 4) {
    if (Text[Index] <= Floor) return Index;
    if (Text[Index + 1] <= Floor) return Index + 1;
    if (Text[Index + 2] <= Floor) return Index + 2;
    if (Text[Index + 3] <= Floor) return Index + 3;
  }
  while (Index < MAX_TEXT_BOUND && Text[Index] > Floor) ++Index;
  return Index;
}

// Where the node text at Start ends (at the first "/" or "," outside parentheses, or at the
// end of the text), where its first "(" stands (End when it has none) and the ")" that
// closes that one.
struct NODE_EXTENT {
  UINTN Open;
  UINTN Close;
  UINTN End;
};

#ifdef FIRMWARE_HOST_BUILD
// The shape of nearly every node text: a keyword, "(", parameters with no character at ')'
// or below, and ")" with a separator or the end behind it; or a text with no character at
// '/' or below up to its separator. Found in two passes at the most; FALSE for any other
// text, which the loop below then reads from its start. Host only: the image keeps the loop.
__attribute__((always_inline)) inline BOOLEAN ScanCommonNodeText(const CHAR16* Text, UINTN Start, NODE_EXTENT* Extent) {
  UINTN Open = PassAbove(Text, Start, u'/');
  if (Open == MAX_TEXT_BOUND) return FALSE;
  CHAR16 Stop = Text[Open];
  if (Stop == 0 || IsSeparator(Stop)) {
    *Extent = {Open, MAX_UINTN, Open};
    return TRUE;
  }
  if (Stop != u'(') return FALSE;
  UINTN Close = PassAbove(Text, Open + 1, u')');
  // The character behind ")" is read only inside the bound.
  if (Close + 1 >= MAX_TEXT_BOUND || Text[Close] != u')') return FALSE;
  CHAR16 After = Text[Close + 1];
  if (After != 0 && !IsSeparator(After)) return FALSE;
  *Extent = {Open, Close, Close + 1};
  return TRUE;
}
#endif

// FALSE for parentheses that do not pair up, and for a text that runs on to MAX_TEXT_BOUND
// characters: the walkers measure the text only then, for they refuse an over-long text as
// such whatever fault they meet first.
BOOLEAN ScanNodeText(const CHAR16* Text, UINTN Start, NODE_EXTENT* Extent, DEVICE_PATH_ERROR* Error) {
#ifdef FIRMWARE_HOST_BUILD
  if (ScanCommonNodeText(Text, Start, Extent)) return TRUE;
#endif
  UINTN Depth = 0;
  UINTN Opened = Start;
  UINTN Open = MAX_UINTN;
  UINTN Close = MAX_UINTN;
  UINTN Index = Start;
  for (;; ++Index) {
    // The stops are the NUL, the parentheses and the separators, all at '/' or below; inside
    // parentheses only they and the NUL matter, and ',' and '/' lie above ')'.
    Index = PassAbove(Text, Index, Depth == 0 ? u'/' : u')');
    if (Index == MAX_TEXT_BOUND) {
      SetDevicePathError(Error, DevicePathTextTooLong, MAX_TEXT_LENGTH);
      return FALSE;
    }
    CHAR16 Character = Text[Index];
    if (Character == u'(') {
      if (Depth == 0) Opened = Index;
      if (Open == MAX_UINTN) Open = Index;
      ++Depth;
    } else if (Character == u')') {
      if (Depth == 0) {
        SetDevicePathError(Error, DevicePathUnopenedParenthesis, Index);
        return FALSE;
      }
      if (--Depth == 0 && Close == MAX_UINTN) Close = Index;
    } else if (Character == 0 || (Depth == 0 && IsSeparator(Character))) {
      break;
    }
  }
  if (Depth != 0) {
    SetDevicePathError(Error, DevicePathUnclosedParenthesis, Opened);
    return FALSE;
  }
  Extent->Open = Open == MAX_UINTN ? Index : Open;
  Extent->Close = Close;
  Extent->End = Index;
  return TRUE;
}

// A bare path reads back as the file path node that writes it: the characters and a NUL.
EFI_DEVICE_PATH_PROTOCOL* FilePathNode(const CHAR16* Path, UINTN Count, UINTN Position, DEVICE_PATH_ERROR* Error) {
  UINTN Length = NODE_HEADER_LENGTH + sizeof(CHAR16) * (Count + 1);
  if (Length > MAX_NODE_LENGTH) {
    SetDevicePathError(Error, DevicePathFilePathTooLong, Position);
    return NULL;
  }
  EFI_DEVICE_PATH_PROTOCOL* Node = NewNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, (UINT16)Length);
  if (Node == NULL) {
    SetDevicePathError(Error, DevicePathOutOfResources, Position);
    return NULL;
  }
  CopyMayOverlap((UINT8*)Node + NODE_HEADER_LENGTH, Path, sizeof(CHAR16) * Count);
  return Node;
}

// Parameter texts up to this long are copied to the stack rather than to the pool.
const UINTN kShortParameters = 128;

// Builds the node written as Text[Start, Extent->End), a text whose parentheses pair up.
// Inlined into both walkers: a call costs more than a short node's own work here.
__attribute__((always_inline)) inline EFI_DEVICE_PATH_PROTOCOL* NodeFromText(const CHAR16* Text, UINTN Start,
                                                                             const NODE_EXTENT* Extent,
                                                                             DEVICE_PATH_ERROR* Error) {
  UINTN Open = Extent->Open;
  UINTN Close = Extent->Close;
  if (Open == Extent->End) return FilePathNode(Text + Start, Extent->End - Start, Start, Error);
  if (Close + 1 != Extent->End) {
    SetDevicePathError(Error, DevicePathTextAfterNode, Close + 1);
    return NULL;
  }
  const TEXT_TO_NODE_ROW* Row = FindTextToNodeRow(Text + Start, Open - Start);
  if (Row == NULL) {
    SetDevicePathError(Error, DevicePathUnknownKeyword, Start);
    return NULL;
  }

  // The converter cuts its parameters in place, so it gets a copy of its own.
  UINTN Count = Close - Open - 1;
  CHAR16 Short[kShortParameters + 1];
  CHAR16* Parameters = Count <= kShortParameters ? Short : (CHAR16*)AllocateBuffer(sizeof(CHAR16) * (Count + 1));
  if (Parameters == NULL) {
    SetDevicePathError(Error, DevicePathOutOfResources, Start);
    return NULL;
  }
  CopyDisjoint(Parameters, Text + Open + 1, sizeof(CHAR16) * Count);
  Parameters[Count] = 0;
  EFI_DEVICE_PATH_PROTOCOL* Node = Row->Converter(Parameters);
  if (Parameters != Short) FreeBuffer(Parameters);
  if (Node != NULL && NodeLength(Node) < NODE_HEADER_LENGTH) {
    FreeBuffer(Node);
    Node = NULL;
  }
  if (Node == NULL) SetDevicePathError(Error, DevicePathNodeNotBuilt, Start);
  return Node;
}

// The node of a text that must hold exactly one.
EFI_DEVICE_PATH_PROTOCOL* SingleNodeFromText(const CHAR16* Text, const NODE_EXTENT* Extent, DEVICE_PATH_ERROR* Error) {
  if (Text[Extent->End] != 0) {
    SetDevicePathError(Error, DevicePathSeveralNodes, Extent->End);
    return NULL;
  }
  return NodeFromText(Text, 0, Extent, Error);
}

// The entry test of both text walkers: clears Error, or sets it for a missing text.
BOOLEAN TextGiven(const CHAR16* Text, DEVICE_PATH_ERROR* Error) {
  SetDevicePathError(Error, Text == NULL ? DevicePathNullInput : DevicePathNoFault, 0);
  return Text != NULL;
}

// A walk that failed on a text over MAX_TEXT_LENGTH reports that instead of its fault.
VOID ReportOverlongText(const CHAR16* Text, DEVICE_PATH_ERROR* Error) {
  if (BoundedLength(Text, MAX_TEXT_BOUND) > MAX_TEXT_LENGTH) {
    SetDevicePathError(Error, DevicePathTextTooLong, MAX_TEXT_LENGTH);
  }
}

// A path's bytes gather on the stack, and the finished path is one pool copy of exactly its
// size; a path that outgrows the stack goes on in a pool builder.
const UINTN kStackPathBytes = 512;

struct PATH_BYTES {
  UINTN Length;  // bytes on the stack
  DEVICE_PATH_BUILDER Pool;  // Bytes is NULL while the stack holds the path
  UINT8 Stack[kStackPathBytes];
};

// The stack keeps room for the end node.
BOOLEAN AppendPathBytes(PATH_BYTES* Path, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINTN Length = NodeLength(Node);
  if (Path->Pool.Bytes == NULL) {
    if (Path->Length + Length + NODE_HEADER_LENGTH <= kStackPathBytes) {
      CopyDisjoint(Path->Stack + Path->Length, Node, Length);
      Path->Length += Length;
      return TRUE;
    }
    UINT8* Bytes = (UINT8*)GrowBuffer(NULL, 0, &Path->Pool.Size, 2 * kStackPathBytes);
    if (Bytes == NULL) return FALSE;
    Path->Pool.Bytes = (UINT8*)CopyMayOverlap(Bytes, Path->Stack, Path->Length);
    Path->Pool.Length = Path->Length;
  }
  return AppendDeviceNode(&Path->Pool, Node);
}

// NULL when memory runs out; the holder frees Pool.Bytes either way.
EFI_DEVICE_PATH_PROTOCOL* FinishPathBytes(PATH_BYTES* Path) {
  if (Path->Pool.Bytes != NULL) return FinishDevicePath(&Path->Pool);
  CopyDisjoint(Path->Stack + Path->Length, &EndDevicePath, NODE_HEADER_LENGTH);
  return (EFI_DEVICE_PATH_PROTOCOL*)AllocateCopy(Path->Length + NODE_HEADER_LENGTH, Path->Stack);
}

BOOLEAN AppendOwnedNode(PATH_BYTES* Path, EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Position, DEVICE_PATH_ERROR* Error) {
  BOOLEAN Appended = AppendPathBytes(Path, Node);
  FreeBuffer(Node);
  if (!Appended) SetDevicePathError(Error, DevicePathOutOfResources, Position);
  return Appended;
}

// Appends every node of the text to the path; FALSE on the first fault. Length receives
// the text's length in characters.
BOOLEAN BuildPath(const CHAR16* Text, PATH_BYTES* Path, UINTN* Length, DEVICE_PATH_ERROR* Error) {
  CHAR16 Before = 0;
  for (UINTN Start = 0;; ) {
    NODE_EXTENT Extent;
    if (!ScanNodeText(Text, Start, &Extent, Error)) return FALSE;
    UINTN End = Extent.End;
    CHAR16 After = Text[End];
    // "/" stands only between two nodes, so an empty text beside it is an empty file path;
    // an instance with no nodes at all ("A," or ",B") has none.
    if (End != Start || Before == u'/' || After == u'/') {
      EFI_DEVICE_PATH_PROTOCOL* Node = NodeFromText(Text, Start, &Extent, Error);
      if (Node == NULL) return FALSE;
      if (!AppendOwnedNode(Path, Node, Start, Error)) return FALSE;
    }
    if (After == 0) {
      *Length = End;
      return TRUE;
    }
    if (After == u',' && !AppendPathBytes(Path, &kEndInstanceNode)) {
      SetDevicePathError(Error, DevicePathOutOfResources, End);
      return FALSE;
    }
    Before = After;
    Start = End + 1;
  }
}

}  // namespace

CHAR16* EFIAPI DeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (Node == NULL || NodeLength(Node) < NODE_HEADER_LENGTH) return NULL;
  TEXT_BUFFER Buffer;
  if (!StartText(&Buffer, NodeLength(Node))) return NULL;
  ConvertNode(&Buffer, Node, DisplayOnly, AllowShortcuts, TRUE);
  return Buffer.Text;
}

// Every node is written straight into the path's text, whose room doubles as it grows.
CHAR16* EFIAPI DevicePathToTextWithError(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size, BOOLEAN DisplayOnly,
                                         BOOLEAN AllowShortcuts, DEVICE_PATH_ERROR* Error) {
  UINTN PathSize = CheckDevicePath(Path, Size, Error);
  if (PathSize == 0) return NULL;
  // An empty path (or one of empty texts) still gets a text.
  TEXT_BUFFER Text;
  const EFI_DEVICE_PATH_PROTOCOL* Failed = StartText(&Text, PathSize) ? NULL : Path;
  BOOLEAN InstanceStart = TRUE;
  for (const EFI_DEVICE_PATH_PROTOCOL* Node = Path; Failed == NULL && !IsEndOfPath(Node);
       Node = NextDeviceNode(Node)) {
    // The end-of-instance row writes "," itself; "/" goes only between two nodes.
    BOOLEAN EndOfInstance = IsEndOfInstance(Node);
    const EFI_DEVICE_PATH_PROTOCOL* Next = NextDeviceNode(Node);
    BOOLEAN BesideSlash = !InstanceStart || !(IsEndOfPath(Next) || IsEndOfInstance(Next));
    if (HoldsOrReserveText(&Text, NodeLength(Node))) {
      // The room just made holds the "/" too.
      if (!EndOfInstance && !InstanceStart) {
        Text.Text[Text.Length++] = u'/';
        Text.Text[Text.Length] = 0;
      }
      ConvertNode(&Text, Node, DisplayOnly, AllowShortcuts, BesideSlash);
    }
    if (TextBufferSpent(&Text)) Failed = Node;
    InstanceStart = EndOfInstance;
  }
  if (Failed != NULL) {
    SetDevicePathError(Error, DevicePathOutOfResources, (UINTN)((const UINT8*)Failed - (const UINT8*)Path));
    return NULL;
  }
  return Text.Text;
}

CHAR16* EFIAPI DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts) {
  return DevicePathToTextWithError(Path, Size, DisplayOnly, AllowShortcuts, NULL);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDeviceNodeWithError(const CHAR16* Text, DEVICE_PATH_ERROR* Error) {
  if (!TextGiven(Text, Error)) return NULL;
  // "," is what the end-of-instance node writes.
  if (Text[0] == u',' && Text[1] == 0) {
    EFI_DEVICE_PATH_PROTOCOL* Node = NewNode(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, NODE_HEADER_LENGTH);
    if (Node == NULL) SetDevicePathError(Error, DevicePathOutOfResources, 0);
    return Node;
  }
  NODE_EXTENT Extent;
  EFI_DEVICE_PATH_PROTOCOL* Node = ScanNodeText(Text, 0, &Extent, Error) ? SingleNodeFromText(Text, &Extent, Error) : NULL;
  if (Node == NULL) ReportOverlongText(Text, Error);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDeviceNode(const CHAR16* Text) { return TextToDeviceNodeWithError(Text, NULL); }

EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDevicePathWithError(const CHAR16* Text, DEVICE_PATH_ERROR* Error) {
  if (!TextGiven(Text, Error)) return NULL;
  // The stack part is left unset: only the bytes below Length are ever read.
  PATH_BYTES Bytes;
  Bytes.Length = 0;
  Bytes.Pool = {};
  EFI_DEVICE_PATH_PROTOCOL* Path = NULL;
  UINTN Length;
  if (!BuildPath(Text, &Bytes, &Length, Error)) {
    ReportOverlongText(Text, Error);
  } else {
    Path = FinishPathBytes(&Bytes);
    if (Path == NULL) SetDevicePathError(Error, DevicePathOutOfResources, Length);
  }
  if (Bytes.Pool.Bytes != NULL) FreeBuffer(Bytes.Pool.Bytes);
  return Path;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDevicePath(const CHAR16* Text) { return TextToDevicePathWithError(Text, NULL); }
