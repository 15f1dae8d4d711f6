// Settling a node text without writing the node back: a node kind whose writer has a
// settler says, from the node's bytes alone, whether the text the library writes for the
// node would read every parameter of a given text as written. The strict check asks it
// before it writes the node; TRUE means the write-back would find nothing, FALSE only that
// the settler cannot tell (the check then writes the node back). Host code only: the
// image's check writes every node back.
#pragma once
#include "devpath/DevicePath.h"

// The parameters of a node text, read in place: Next is the first character of the next
// one, End the ")" that closes them all, and a parameter runs to the next "," or to End.
struct SETTLE_CURSOR {
  const CHAR16* Next;
  const CHAR16* End;
  BOOLEAN Done;  // past the last parameter
};

static inline CHAR16 LowerAscii(CHAR16 Character) {
  return Character >= u'A' && Character <= u'Z' ? (CHAR16)(Character - u'A' + u'a') : Character;
}
// Whether Left is the whole of Right[0, RightLength) in any ASCII case.
static inline BOOLEAN SameIgnoringCase(const CHAR16* Left, const CHAR16* Right, UINTN RightLength) {
  for (UINTN Index = 0; Index < RightLength; ++Index) {
    if (Left[Index] == 0 || LowerAscii(Left[Index]) != LowerAscii(Right[Index])) return FALSE;
  }
  return Left[RightLength] == 0;
}
// A number as ParseUint reads it, but whole: blanks, then decimal digits or 0x and hex
// digits, nothing after, no overflow.
BOOLEAN WholeNumber(const CHAR16* Text, UINTN* Value);

// Each settles the cursor's next parameter against the one the writer writes there: TRUE
// when the text leaves it out (an empty parameter stands for the default, and a text may
// stop before the writer does) or writes it as the check reads the written one. None of the
// texts they match holds a "," or a ")", so a match never runs past its parameter.
// The writer writes a number of this value, in any form a whole number reads.
BOOLEAN SettleNumber(SETTLE_CURSOR* Params, UINT64 Value);
// The writer writes this text (a keyword, a letter); NULL, a text it has none for, fails.
BOOLEAN SettleWord(SETTLE_CURSOR* Params, const CHAR16* Word);
// The writer writes two hex digits a byte (of either case here), each group of Group bytes
// apart from the next by Separator (none for 0): a MAC address, an NVMe EUI-64, an IPv6
// address.
BOOLEAN SettleHexBytes(SETTLE_CURSOR* Params, const UINT8* Bytes, UINTN Count, UINTN Group, CHAR16 Separator);
// The writer writes the GUID in a node field in its usual 8-4-4-4-12 form.
BOOLEAN SettleGuid(SETTLE_CURSOR* Params, const VOID* Field);
// The writer writes the four bytes in decimal with dots between.
BOOLEAN SettleIpv4(SETTLE_CURSOR* Params, const UINT8* Address);
// The writer writes the ASCII string of at most Count bytes, up to its first NUL. Only a
// string of printable characters without a comma or a parenthesis is settled: those would
// cut the written text elsewhere than the string ends.
BOOLEAN SettleAscii(SETTLE_CURSOR* Params, const UINT8* String, UINTN Count);
// The node has no place for further parameters: each left must be empty.
BOOLEAN SettleRest(SETTLE_CURSOR* Params);

// Keyword[0, KeywordLength) is the node text's keyword, Params its parameters. A settler
// also holds the keyword to the one its writer writes (the check compares a text only with
// a written one of its own keyword).
typedef BOOLEAN (*NODE_SETTLER)(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                                SETTLE_CURSOR* Params);
// Whether Keyword[0, KeywordLength) is Written, exactly.
BOOLEAN IsKeyword(const CHAR16* Keyword, UINTN KeywordLength, const CHAR16* Written);

// The node as its Record, for a settler: when its Length covers MinLength bytes (as the
// writer's NodeRecord asks) and the text's keyword is Written, the writer's own; NULL when
// the settler cannot tell.
template <typename Record>
const Record* SettleRecord(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                           const CHAR16* Written, UINTN MinLength = sizeof(Record)) {
  if (NodeLength(Node) < MinLength || !IsKeyword(Keyword, KeywordLength, Written)) return NULL;
  return (const Record*)Node;
}

// A node kind's settler; the rows are in the family files, beside the writers they settle.
struct NODE_SETTLE_ROW {
  UINT8 Type;
  UINT8 SubType;
  NODE_SETTLER Settle;
};
// The settler of a node's type and subtype, NULL for a kind without one (gathered in Tables.cpp).
NODE_SETTLER FindNodeSettler(UINT8 Type, UINT8 SubType);
