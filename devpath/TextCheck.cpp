// Strict reading of path text: each node is built leniently, written back, and its
// parameters compared with the text the library writes for what it stored.
#include "devpath/TextCheck.h"

#include "devpath/NodeText.h"
#include "devpath/ParamSettle.h"
#include "devpath/Tables.h"
#include "devpath/Walkers.h"
#include "support/AddressParse.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

namespace {

UINTN LengthOf(const CHAR16* Text) { return BoundedLength(Text, MAX_TEXT_BOUND); }

// A non-empty text of the Allowed characters, and hex digits where HexDigits says so.
BOOLEAN OnlyOf(const CHAR16* Text, const CHAR16* Allowed, BOOLEAN HexDigits) {
  if (*Text == 0) return FALSE;
  for (; *Text != 0; ++Text) {
    const CHAR16* Find = Allowed;
    while (*Find != 0 && *Find != *Text) ++Find;
    if (*Find == 0 && !(HexDigits && IsHexCharacter(*Text))) return FALSE;
  }
  return TRUE;
}

BOOLEAN SameBytes(const UINT8* Left, const UINT8* Right, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Left[Index] != Right[Index]) return FALSE;
  }
  return TRUE;
}

// Addresses written in another spelling of the same value (01.02.03.004, ::1).
BOOLEAN SameAddress(const CHAR16* Written, const CHAR16* Stored) {
  if (OnlyOf(Written, u".0123456789", FALSE) && OnlyOf(Stored, u".0123456789", FALSE)) {
    EFI_IPv4_ADDRESS Left, Right;
    return !EFI_ERROR(ParseIpv4Address(Written, &Left)) && !EFI_ERROR(ParseIpv4Address(Stored, &Right)) &&
           SameBytes(Left.Addr, Right.Addr, sizeof(Left.Addr));
  }
  if (OnlyOf(Written, u":.", TRUE) && OnlyOf(Stored, u":.", TRUE)) {
    EFI_IPv6_ADDRESS Left, Right;
    return !EFI_ERROR(ParseIpv6Address(Written, &Left)) && !EFI_ERROR(ParseIpv6Address(Stored, &Right)) &&
           SameBytes(Left.Addr, Right.Addr, sizeof(Left.Addr));
  }
  return FALSE;
}

// Parameters as NextParam cuts them, without its endless empty tail.
struct PARAM_CURSOR {
  CHAR16* Next;
  BOOLEAN Done;
};

CHAR16* TakeParam(PARAM_CURSOR* Cursor) {
  if (Cursor->Done) return NULL;
  CHAR16* Param = Cursor->Next;
  CHAR16* Comma = Param;
  while (*Comma != 0 && *Comma != u',') ++Comma;
  if (*Comma == 0) {
    Cursor->Done = TRUE;
  } else {
    *Comma = 0;
    Cursor->Next = Comma + 1;
  }
  return Param;
}

// Splits keyword(parameters) in place: Text keeps the keyword, the result is the
// parameter text. NULL when Text has no parenthesis.
CHAR16* CutNodeText(CHAR16* Text) {
  CHAR16* Open = Text;
  while (*Open != 0 && *Open != u'(') ++Open;
  if (*Open == 0) return NULL;
  *Open = 0;
  CHAR16* Close = Open + 1 + LengthOf(Open + 1);
  while (Close > Open + 1 && *Close != u')') --Close;
  *Close = 0;
  return Open + 1;
}

BOOLEAN IsKeywordCharacter(CHAR16 Character) {
  CHAR16 Lower = LowerAscii(Character);
  return IsDecimalCharacter(Character) || (Lower >= u'a' && Lower <= u'z') || Character == u'-';
}

// Whether Text[0, Count) is a keyword of the table in any case. Keywords are letters, digits
// and "-" only (the tests hold the table to that), so a file path with a backslash or a dot
// is none without a look at the table.
BOOLEAN IsNodeKeyword(const CHAR16* Text, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (!IsKeywordCharacter(Text[Index])) return FALSE;
  }
  for (const TEXT_TO_NODE_ROW* Row = TextToNodeRows(); Row->Keyword != NULL; ++Row) {
    UINTN Index = 0;
    while (Index < Count && Row->Keyword[Index] != 0 && LowerAscii(Text[Index]) == LowerAscii(Row->Keyword[Index])) {
      ++Index;
    }
    if (Index == Count && Row->Keyword[Index] == 0) return TRUE;
  }
  return FALSE;
}

// Whether Text[0, Count) is the whole of Written.
BOOLEAN SameText(const CHAR16* Text, UINTN Count, const CHAR16* Written) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Written[Index] != Text[Index]) return FALSE;
  }
  return Written[Count] == 0;
}

// Whether Written's keyword, the text before its first "(", is Text[0, Open); FALSE when
// Written has no "(".
BOOLEAN SameKeyword(const CHAR16* Text, UINTN Open, const CHAR16* Written) {
  for (UINTN Index = 0; Index < Open; ++Index) {
    if (Written[Index] != Text[Index]) return FALSE;
  }
  return Written[Open] == u'(';
}

#ifdef FIRMWARE_HOST_BUILD
// A node text settled without writing the node: a file path that is no keyword, a keyword
// whose parameters are all left out, or a text whose node kind has a settler that finds
// each parameter as the writer would write it. Nothing to report then; FALSE when it
// cannot tell.
BOOLEAN SettledUnwritten(const CHAR16* Text, UINTN Count, UINTN Open, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (Open == Count) return !IsNodeKeyword(Text, Count);
  if (Count < Open + 2 || Text[Count - 1] != u')') return FALSE;
  BOOLEAN LeftOut = TRUE;
  for (UINTN Index = Open + 1; Index + 1 < Count && LeftOut; ++Index) LeftOut = Text[Index] == u',';
  if (LeftOut) return TRUE;
  NODE_SETTLER Settle = FindNodeSettler(Node->Type, Node->SubType);
  if (Settle == NULL) return FALSE;
  SETTLE_CURSOR Params = {Text + Open + 1, Text + Count - 1, FALSE};
  return Settle(Node, Text, Open, &Params);
}
#else
// The image's check writes every node back.
BOOLEAN SettledUnwritten(const CHAR16*, UINTN, UINTN, const EFI_DEVICE_PATH_PROTOCOL*) { return FALSE; }
#endif

// A node text the library writes itself, under the first flag setting whose text has the
// node text's keyword, or a file path that is no keyword: nothing to report. Most texts are
// such, and this settles them without the copies and the cutting of the comparison.
BOOLEAN WrittenAsIs(const CHAR16* Text, UINTN Count, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINTN Open = 0;
  while (Open < Count && Text[Open] != u'(') ++Open;
  if (Open == Count) return !IsNodeKeyword(Text, Count);
  for (UINTN Flags = 0; Flags < 4; ++Flags) {
    CHAR16* Written = DeviceNodeToText(Node, (BOOLEAN)(Flags >> 1), (BOOLEAN)(Flags & 1));
    if (Written == NULL) return FALSE;
    BOOLEAN Keyword = SameKeyword(Text, Open, Written);
    BOOLEAN Same = Keyword && SameText(Text, Count, Written);
    FreeBuffer(Written);
    if (Keyword) return Same;
  }
  return FALSE;
}

// The text the library writes for the node under the first flag setting that keeps its
// keyword, cut like the node's own text; NULL when none does.
CHAR16* WrittenWithKeyword(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, CHAR16** Params) {
  for (UINTN Flags = 0; Flags < 4; ++Flags) {
    CHAR16* Written = DeviceNodeToText(Node, (BOOLEAN)(Flags >> 1), (BOOLEAN)(Flags & 1));
    if (Written == NULL) return NULL;
    *Params = CutNodeText(Written);
    if (*Params != NULL && TextEquals(Written, Keyword)) return Written;
    FreeBuffer(Written);
  }
  return NULL;
}

struct NODE_CHECK {
  TEXT_CHECK_REPORT Report;
  VOID* Context;
  UINTN Found;
  BOOLEAN Settle;  // FALSE: every node is written back, the settlers' plain twin
};

VOID Emit(NODE_CHECK* Check, const TEXT_CHECK_FINDING& Finding) {
  Check->Report(Check->Context, &Finding);
  ++Check->Found;
}

// Keyword(WrittenParams) with the parameter at Slot replaced by Param builds Node again.
BOOLEAN SameNodeWith(const CHAR16* Keyword, const CHAR16* WrittenParams, const CHAR16* Slot, const CHAR16* Param,
                     const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINTN KeywordLength = LengthOf(Keyword);
  UINTN Before = (UINTN)(Slot - WrittenParams);
  UINTN SlotLength = 0;
  while (Slot[SlotLength] != 0 && Slot[SlotLength] != u',') ++SlotLength;
  UINTN ParamLength = LengthOf(Param);
  UINTN After = LengthOf(Slot + SlotLength);
  UINTN Count = KeywordLength + 1 + Before + ParamLength + After + 1;
  CHAR16* Text = (CHAR16*)AllocateBuffer(sizeof(CHAR16) * (Count + 1));
  if (Text == NULL) return FALSE;
  CHAR16* Out = Text;
  CopyMayOverlap(Out, Keyword, sizeof(CHAR16) * KeywordLength);
  Out += KeywordLength;
  *Out++ = u'(';
  CopyMayOverlap(Out, WrittenParams, sizeof(CHAR16) * Before);
  Out += Before;
  CopyMayOverlap(Out, Param, sizeof(CHAR16) * ParamLength);
  Out += ParamLength;
  CopyMayOverlap(Out, Slot + SlotLength, sizeof(CHAR16) * After);
  Out += After;
  *Out++ = u')';
  *Out = 0;
  EFI_DEVICE_PATH_PROTOCOL* Again = TextToDeviceNode(Text);
  FreeBuffer(Text);
  BOOLEAN Same = Again != NULL && NodeLength(Again) == NodeLength(Node) &&
                 SameBytes((const UINT8*)Again, (const UINT8*)Node, NodeLength(Node));
  if (Again != NULL) FreeBuffer(Again);
  return Same;
}

// The widest field a named number fills (a protocol); wider numbers are narrowed to it.
constexpr UINTN kWidestNamedValue = 0xFFFF;

// Whether the written parameter reads as the stored one: the same text in any case, the
// same number, the same address, or (for a number the writer names, as 6 for TCP, or a
// word it reads as a number) the same node when it stands in the written text's place.
BOOLEAN ReadAsWritten(const CHAR16* Written, const CHAR16* Stored, const CHAR16* Keyword, CHAR16* WrittenParams,
                      CHAR16* StoredSlot, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINTN StoredLength = LengthOf(Stored);
  if (SameIgnoringCase(Written, Stored, StoredLength)) return TRUE;
  // A string the writer quotes ("abc" of a serial number).
  if (StoredLength >= 2 && Stored[0] == u'"' && Stored[StoredLength - 1] == u'"' &&
      SameIgnoringCase(Written, Stored + 1, StoredLength - 2)) {
    return TRUE;
  }
  UINTN Left = 0, Right = 0;
  BOOLEAN WrittenNumber = WholeNumber(Written, &Left);
  BOOLEAN StoredNumber = WholeNumber(Stored, &Right);
  if (WrittenNumber && StoredNumber) return Left == Right;
  if (SameAddress(Written, Stored)) return TRUE;
  if (WrittenNumber) {
    return Left <= kWidestNamedValue && SameNodeWith(Keyword, WrittenParams, StoredSlot, Written, Node);
  }
  // A word the node reads as a number (DEFAULT for 8 data bits). A word it does not know
  // reads as 0, so only a value other than 0 proves the word was known; a text that starts
  // with a digit is a number with characters after it.
  const CHAR16* First = Written;
  while (*First == u' ') ++First;
  return !IsDecimalCharacter(*First) && StoredNumber && Right != 0 &&
         SameNodeWith(Keyword, WrittenParams, StoredSlot, Written, Node);
}

VOID CompareParams(NODE_CHECK* Check, const CHAR16* Keyword, CHAR16* Params, UINTN Base, CHAR16* WrittenParams,
                   const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINTN ParamsLength = LengthOf(WrittenParams);
  // The written parameters are cut below; a pristine copy serves the substitution test.
  CHAR16* Pristine = (CHAR16*)AllocateCopy(sizeof(CHAR16) * (ParamsLength + 1), WrittenParams);
  if (Pristine == NULL) return;
  PARAM_CURSOR Mine = {Params, FALSE};
  PARAM_CURSOR Theirs = {WrittenParams, FALSE};
  for (UINTN Index = 0;; ++Index) {
    CHAR16* Param = TakeParam(&Mine);
    if (Param == NULL) break;
    CHAR16* Stored = TakeParam(&Theirs);
    UINTN At = Base + (UINTN)(Param - Params);
    if (*Param == 0) continue;  // left out: the default
    if (Stored == NULL) {
      Emit(Check, TEXT_CHECK_FINDING{TextCheckIgnored, At, Keyword, Index, Param, u""});
    } else if (!ReadAsWritten(Param, Stored, Keyword, Pristine, Pristine + (Stored - WrittenParams), Node)) {
      Emit(Check, TEXT_CHECK_FINDING{TextCheckNotAsWritten, At, Keyword, Index, Param, Stored});
    }
  }
  FreeBuffer(Pristine);
}

// One node text, Text[0, Count), at Position in the whole text, its first "(" at Open
// (Count without one); Built is the node the walker built from it, or NULL to build it here.
VOID CheckNodeText(NODE_CHECK* Check, const CHAR16* Text, UINTN Count, UINTN Open, UINTN Position,
                   const EFI_DEVICE_PATH_PROTOCOL* Built) {
  if (Built != NULL && IsEndOfPath(Built)) Built = NULL;  // a path shorter than its text
  if (Built != NULL && Check->Settle && SettledUnwritten(Text, Count, Open, Built)) return;
  if (Built != NULL && WrittenAsIs(Text, Count, Built)) return;
  CHAR16* Copy = (CHAR16*)AllocateBuffer(sizeof(CHAR16) * (Count + 1));
  if (Copy == NULL) return;
  CopyMayOverlap(Copy, Text, sizeof(CHAR16) * Count);
  Copy[Count] = 0;
  EFI_DEVICE_PATH_PROTOCOL* Owned = Built == NULL ? TextToDeviceNode(Copy) : NULL;
  const EFI_DEVICE_PATH_PROTOCOL* Node = Built != NULL ? Built : Owned;
  CHAR16* Params = Node == NULL ? NULL : CutNodeText(Copy);
  if (Node != NULL && Params == NULL && Count != 0 && IsNodeKeyword(Copy, Count)) {
    Emit(Check, TEXT_CHECK_FINDING{TextCheckKeywordAsFile, Position, Copy, 0, Copy, Copy});
  }
  CHAR16* WrittenParams = NULL;
  CHAR16* Written = Params == NULL ? NULL : WrittenWithKeyword(Node, Copy, &WrittenParams);
  if (Written != NULL) {
    CompareParams(Check, Copy, Params, Position + (UINTN)(Params - Copy), WrittenParams, Node);
    FreeBuffer(Written);
  }
  if (Owned != NULL) FreeBuffer(Owned);
  FreeBuffer(Copy);
}

BOOLEAN IsSeparator(CHAR16 Character) { return Character == u'/' || Character == u','; }

// The node after Node, NULL after the end of the path or without a path.
const EFI_DEVICE_PATH_PROTOCOL* NodeAfter(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node == NULL || IsEndOfPath(Node) ? NULL : NextDeviceNode(Node);
}

UINTN CheckNodeTexts(const CHAR16* Text, const EFI_DEVICE_PATH_PROTOCOL* Path, TEXT_CHECK_REPORT Report, VOID* Context,
                     BOOLEAN Settle) {
  NODE_CHECK Check = {Report, Context, 0, Settle};
  // The walker refuses a text over MAX_TEXT_LENGTH, so one it built a path from is not
  // measured again.
  if (Text == NULL || (Path == NULL && LengthOf(Text) > MAX_TEXT_LENGTH)) return 0;
  // Node texts end at a separator outside parentheses, as the walker cuts them, and Node
  // follows the walker's nodes: one for each text but an empty one between two instances
  // (an empty text beside "/" is an empty file path), one for each ",".
  const EFI_DEVICE_PATH_PROTOCOL* Node = Path;
  CHAR16 Before = 0;
  UINTN Start = 0;
  UINTN Open = MAX_UINTN;  // the node text's first "(", once met
  UINTN Depth = 0;
  for (UINTN Index = 0;; ++Index) {
    // The NUL, the separators and the parentheses all lie at "/" or below; inside
    // parentheses only the NUL and the parentheses matter, and they lie at ")" or below.
    CHAR16 Floor = Depth == 0 ? u'/' : u')';
    while (Text[Index] > Floor) ++Index;
    CHAR16 Character = Text[Index];
    if (Character == 0 || (Depth == 0 && IsSeparator(Character))) {
      UINTN Count = Index - Start;
      if (Count != 0) CheckNodeText(&Check, Text + Start, Count, Open == MAX_UINTN ? Count : Open - Start, Start, Node);
      if (Index != Start || Before == u'/' || Character == u'/') Node = NodeAfter(Node);
      if (Character == 0) break;
      if (Character == u',') Node = NodeAfter(Node);
      Before = Character;
      Start = Index + 1;
      Open = MAX_UINTN;
    } else if (Character == u'(') {
      if (Open == MAX_UINTN) Open = Index;
      ++Depth;
    } else if (Character == u')' && Depth != 0) {
      --Depth;
    }
  }
  return Check.Found;
}

}  // namespace

UINTN CheckBuiltDevicePathText(const CHAR16* Text, const EFI_DEVICE_PATH_PROTOCOL* Path, TEXT_CHECK_REPORT Report,
                               VOID* Context) {
  return CheckNodeTexts(Text, Path, Report, Context, TRUE);
}

UINTN CheckWrittenBackDevicePathText(const CHAR16* Text, const EFI_DEVICE_PATH_PROTOCOL* Path,
                                     TEXT_CHECK_REPORT Report, VOID* Context) {
  return CheckNodeTexts(Text, Path, Report, Context, FALSE);
}

UINTN CheckDevicePathText(const CHAR16* Text, TEXT_CHECK_REPORT Report, VOID* Context) {
  return CheckBuiltDevicePathText(Text, NULL, Report, Context);
}
