// The three dispatch tables, gathered at compile time from the node families. Each family
// file ends with the table of its kinds, and each kind names its places in the exported
// tables, whose order is part of the interface: a walker takes the first matching row, and
// callers may rely on the row positions. The family files are compiled here, as part of
// this file, so that their tables are constants the gathering can read; adding a node kind
// touches its family file alone.
#include "devpath/Tables.h"

#include "devpath/NodeKind.h"
#include "devpath/Params.h"

#include "devpath/GenericNodes.cpp"
#include "devpath/HardwareAcpi.cpp"
#include "devpath/MediaBbs.cpp"
#include "devpath/Network.cpp"
#include "devpath/StorageBus.cpp"
#include "devpath/Usb.cpp"
#include "devpath/VendorUart.cpp"

constexpr EFI_DEVICE_PATH_PROTOCOL EndDevicePath = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, NODE_HEADER_LENGTH};

namespace {

// A family's table of rows, of its kinds or (in the host build) of its settlers.
template <typename ROW>
struct FAMILY_ROWS {
  const ROW* Rows;
  UINTN Count;
};

template <typename ROW, UINTN Count>
constexpr FAMILY_ROWS<ROW> Family(const ROW (&Rows)[Count]) {
  return {Rows, Count};
}

typedef FAMILY_ROWS<NODE_KIND> NODE_FAMILY;

constexpr NODE_FAMILY kFamilies[] = {
    Family(kGenericKinds), Family(kHardwareAcpiKinds), Family(kVendorUartKinds), Family(kStorageBusKinds),
    Family(kUsbKinds),     Family(kNetworkKinds),      Family(kMediaBbsKinds),
};

constexpr UINTN CountKinds() {
  UINTN Count = 0;
  for (const NODE_FAMILY& Family : kFamilies) Count += Family.Count;
  return Count;
}

// Every family's kinds, one after another: what the tables are gathered from.
struct ALL_KINDS {
  NODE_KIND Kinds[CountKinds()];
};

constexpr ALL_KINDS AllKinds() {
  ALL_KINDS All = {};
  UINTN Next = 0;
  for (const NODE_FAMILY& Family : kFamilies) {
    for (UINTN Index = 0; Index < Family.Count; ++Index) All.Kinds[Next++] = Family.Rows[Index];
  }
  return All;
}

constexpr ALL_KINDS kAllKinds = AllKinds();

// A kind's place in one of the two tables it may fill, and the row it fills there.
typedef UINT8 NODE_KIND::*PLACE;

constexpr UINTN CountPlaces(PLACE Place) {
  UINTN Count = 0;
  for (const NODE_KIND& Kind : kAllKinds.Kinds) {
    if (Kind.*Place != NO_TABLE_ROW) ++Count;
  }
  return Count;
}

// TRUE when the places below Count are each taken by one kind, and no kind takes another:
// a place left out, taken twice or past the end fails the build instead of shifting rows.
constexpr BOOLEAN EachPlaceOnce(PLACE Place, UINTN Count) {
  for (UINTN Row = 0; Row < Count; ++Row) {
    UINTN Takers = 0;
    for (const NODE_KIND& Kind : kAllKinds.Kinds) {
      if (Kind.*Place == Row) ++Takers;
    }
    if (Takers != 1) return FALSE;
  }
  return TRUE;
}

// A kind has a place for each half it fills: a node row has a type (no type is 0), a
// keyword row its keyword. (Converters are not compared here: the address of a template's
// instance need not be a constant to every compiler. The tests find a row without one.)
constexpr BOOLEAN HalvesMatchTheirPlaces() {
  for (const NODE_KIND& Kind : kAllKinds.Kinds) {
    if ((Kind.NodeRow != NO_TABLE_ROW) != (Kind.Node.Type != 0)) return FALSE;
    if ((Kind.KeywordRow != NO_TABLE_ROW) != (Kind.Keyword.Keyword != NULL)) return FALSE;
  }
  return TRUE;
}

constexpr UINTN kNodeToTextRows = CountPlaces(&NODE_KIND::NodeRow);
constexpr UINTN kTextToNodeRows = CountPlaces(&NODE_KIND::KeywordRow);
constexpr UINTN kNodeTypeNameRows = ARRAY_SIZE(kGenericTypeNames);

static_assert(HalvesMatchTheirPlaces(), "a kind has a place for each half it fills");
static_assert(EachPlaceOnce(&NODE_KIND::NodeRow, kNodeToTextRows), "each node-to-text row is one kind's");
static_assert(EachPlaceOnce(&NODE_KIND::KeywordRow, kTextToNodeRows), "each text-to-node row is one kind's");
static_assert(kNodeToTextRows <= MAX_TABLE_ROWS && kTextToNodeRows <= MAX_TABLE_ROWS, "rows the indexes hold");

}  // namespace

struct NODE_TO_TEXT_TABLE {
  NODE_TO_TEXT_ROW Rows[kNodeToTextRows + 1];
};

struct TEXT_TO_NODE_TABLE {
  TEXT_TO_NODE_ROW Rows[kTextToNodeRows + 1];
};

struct NODE_TYPE_NAME_TABLE {
  NODE_TYPE_NAME_ROW Rows[kNodeTypeNameRows + 1];
};

// The row accessors of Tables.h read a table from its start.
static_assert(__builtin_offsetof(NODE_TO_TEXT_TABLE, Rows) == 0, "node-to-text rows first");
static_assert(__builtin_offsetof(TEXT_TO_NODE_TABLE, Rows) == 0, "text-to-node rows first");
static_assert(__builtin_offsetof(NODE_TYPE_NAME_TABLE, Rows) == 0, "type name rows first");

namespace {

// Each kind's half at its place; the terminating row stays zero.
template <typename TABLE, typename ROW>
constexpr TABLE Gather(PLACE Place, ROW NODE_KIND::*Half) {
  TABLE Table = {};
  for (const NODE_KIND& Kind : kAllKinds.Kinds) {
    if (Kind.*Place != NO_TABLE_ROW) Table.Rows[Kind.*Place] = Kind.*Half;
  }
  return Table;
}

constexpr NODE_TYPE_NAME_TABLE GatherTypeNames() {
  NODE_TYPE_NAME_TABLE Table = {};
  for (UINTN Row = 0; Row < kNodeTypeNameRows; ++Row) Table.Rows[Row] = kGenericTypeNames[Row];
  return Table;
}

}  // namespace

constexpr NODE_TO_TEXT_TABLE NodeToTextTable = Gather<NODE_TO_TEXT_TABLE>(&NODE_KIND::NodeRow, &NODE_KIND::Node);
constexpr TEXT_TO_NODE_TABLE TextToNodeTable = Gather<TEXT_TO_NODE_TABLE>(&NODE_KIND::KeywordRow, &NODE_KIND::Keyword);
constexpr NODE_TYPE_NAME_TABLE NodeTypeNameTable = GatherTypeNames();

// ---- Lookup indexes, computed from the tables at compile time ----
//
// Node to text: one slot per (Type & 7, SubType & 31) holding the first row of that key,
// plus one; the lookup confirms the row's key, so a node of another type or subtype that
// lands in the slot finds no row. No two keys of the table may share a slot.

namespace {

struct NODE_TO_TEXT_INDEX {
  UINT8 Rows[8][32];
};

constexpr UINTN NodeSlotType(UINT8 Type) { return Type & 7; }
constexpr UINTN NodeSlotSubType(UINT8 SubType) { return SubType & 31; }

constexpr NODE_TO_TEXT_INDEX BuildNodeToTextIndex() {
  NODE_TO_TEXT_INDEX Index = {};
  // Backwards, so that the first row of a key is the one left in its slot.
  for (UINTN Row = kNodeToTextRows; Row-- > 0;) {
    const NODE_TO_TEXT_ROW& Entry = NodeToTextTable.Rows[Row];
    Index.Rows[NodeSlotType(Entry.Type)][NodeSlotSubType(Entry.SubType)] = (UINT8)(Row + 1);
  }
  return Index;
}

constexpr BOOLEAN NodeKeysApart() {
  for (UINTN Left = 0; Left < kNodeToTextRows; ++Left) {
    for (UINTN Right = Left + 1; Right < kNodeToTextRows; ++Right) {
      const NODE_TO_TEXT_ROW& A = NodeToTextTable.Rows[Left];
      const NODE_TO_TEXT_ROW& B = NodeToTextTable.Rows[Right];
      BOOLEAN SameSlot = NodeSlotType(A.Type) == NodeSlotType(B.Type) && NodeSlotSubType(A.SubType) == NodeSlotSubType(B.SubType);
      if (SameSlot && (A.Type != B.Type || A.SubType != B.SubType)) return FALSE;
    }
  }
  return TRUE;
}

static_assert(kNodeToTextRows < 255, "a row and one fit a slot");
static_assert(NodeKeysApart(), "two node-to-text keys share an index slot");

constexpr NODE_TO_TEXT_INDEX kNodeToTextIndex = BuildNodeToTextIndex();

// Text to node: keywords hashed on their length and first and last characters into
// chains of rows in table order, so the first row of a keyword is found first.
constexpr UINTN kKeywordBuckets = 128;
constexpr UINT8 kNoRow = 0xFF;

struct TEXT_TO_NODE_INDEX {
  UINT8 First[kKeywordBuckets];
  UINT8 Next[kTextToNodeRows];
  UINT8 Lengths[kTextToNodeRows];  // of each row's keyword
};

constexpr UINTN KeywordBucket(const CHAR16* Keyword, UINTN Length) {
  return (Length * 7 + Keyword[0] * 3 + Keyword[Length - 1]) % kKeywordBuckets;
}

constexpr UINTN KeywordLength(const CHAR16* Keyword) {
  UINTN Length = 0;
  while (Keyword[Length] != 0) ++Length;
  return Length;
}

constexpr TEXT_TO_NODE_INDEX BuildTextToNodeIndex() {
  TEXT_TO_NODE_INDEX Index = {};
  UINT8 Last[kKeywordBuckets] = {};
  for (UINTN Bucket = 0; Bucket < kKeywordBuckets; ++Bucket) Index.First[Bucket] = kNoRow;
  for (UINTN Row = 0; Row < kTextToNodeRows; ++Row) {
    const CHAR16* Keyword = TextToNodeTable.Rows[Row].Keyword;
    UINTN Length = KeywordLength(Keyword);
    UINTN Bucket = KeywordBucket(Keyword, Length);
    Index.Lengths[Row] = (UINT8)Length;
    Index.Next[Row] = kNoRow;
    if (Index.First[Bucket] == kNoRow) {
      Index.First[Bucket] = (UINT8)Row;
    } else {
      Index.Next[Last[Bucket]] = (UINT8)Row;
    }
    Last[Bucket] = (UINT8)Row;
  }
  return Index;
}

constexpr BOOLEAN KeywordsFitLengths() {
  for (UINTN Row = 0; Row < kTextToNodeRows; ++Row) {
    if (KeywordLength(TextToNodeTable.Rows[Row].Keyword) > 0xFF) return FALSE;
  }
  return TRUE;
}

static_assert(kTextToNodeRows < kNoRow, "a row number fits a chain link");
static_assert(KeywordsFitLengths(), "a keyword's length fits its byte in the index");

constexpr TEXT_TO_NODE_INDEX kTextToNodeIndex = BuildTextToNodeIndex();

UINT64 LoadFourCharacters(const CHAR16* Text) {
  UINT64 Characters;
  __builtin_memcpy(&Characters, Text, sizeof(Characters));
  return Characters;
}

UINT32 LoadTwoCharacters(const CHAR16* Text) {
  UINT32 Characters;
  __builtin_memcpy(&Characters, Text, sizeof(Characters));
  return Characters;
}

// Compared a few characters at a time; the last group may overlap the one before it.
BOOLEAN SameCharacters(const CHAR16* Left, const CHAR16* Right, UINTN Length) {
  if (Length >= 4) {
    for (UINTN Index = 0; Index + 4 < Length; Index += 4) {
      if (LoadFourCharacters(Left + Index) != LoadFourCharacters(Right + Index)) return FALSE;
    }
    return LoadFourCharacters(Left + Length - 4) == LoadFourCharacters(Right + Length - 4);
  }
  if (Length >= 2) {
    return LoadTwoCharacters(Left) == LoadTwoCharacters(Right) &&
           LoadTwoCharacters(Left + Length - 2) == LoadTwoCharacters(Right + Length - 2);
  }
  return Length == 0 || *Left == *Right;
}

// The index holds each keyword's length, so the characters are compared only at the
// same length.
BOOLEAN KeywordIs(UINTN Row, const CHAR16* Text, UINTN Length) {
  return kTextToNodeIndex.Lengths[Row] == Length && SameCharacters(TextToNodeTable.Rows[Row].Keyword, Text, Length);
}

}  // namespace

const NODE_TO_TEXT_ROW* EFIAPI FindNodeToTextRow(UINT8 Type, UINT8 SubType) {
  UINT8 Slot = kNodeToTextIndex.Rows[NodeSlotType(Type)][NodeSlotSubType(SubType)];
  if (Slot == 0) return NULL;
  const NODE_TO_TEXT_ROW* Row = &NodeToTextTable.Rows[Slot - 1];
  return Row->Type == Type && Row->SubType == SubType ? Row : NULL;
}

const TEXT_TO_NODE_ROW* FindTextToNodeRow(const CHAR16* Keyword, UINTN Length) {
  if (Length == 0) return NULL;
  for (UINT8 Row = kTextToNodeIndex.First[KeywordBucket(Keyword, Length)]; Row != kNoRow;
       Row = kTextToNodeIndex.Next[Row]) {
    if (KeywordIs(Row, Keyword, Length)) return &TextToNodeTable.Rows[Row];
  }
  return NULL;
}

#ifdef FIRMWARE_HOST_BUILD
// ---- The settlers, by node-to-text row (host code only) ----

namespace {

typedef FAMILY_ROWS<NODE_SETTLE_ROW> SETTLE_FAMILY;

constexpr SETTLE_FAMILY kSettleFamilies[] = {
    Family(kHardwareAcpiSettlers), Family(kVendorUartSettlers), Family(kStorageBusSettlers),
    Family(kUsbSettlers),          Family(kNetworkSettlers),    Family(kMediaBbsSettlers),
};

struct SETTLE_INDEX {
  NODE_SETTLER Rows[kNodeToTextRows];
};

// The first node-to-text row of the key, the one FindNodeToTextRow finds; kNodeToTextRows
// for a key without a row.
constexpr UINTN FirstNodeRow(UINT8 Type, UINT8 SubType) {
  for (UINTN Row = 0; Row < kNodeToTextRows; ++Row) {
    if (NodeToTextTable.Rows[Row].Type == Type && NodeToTextTable.Rows[Row].SubType == SubType) return Row;
  }
  return kNodeToTextRows;
}

// A settler row whose key has no writer, or a key settled twice, fails the build.
constexpr BOOLEAN EachSettlerHasItsWriter() {
  BOOLEAN Taken[kNodeToTextRows] = {};
  for (const SETTLE_FAMILY& Family : kSettleFamilies) {
    for (UINTN Index = 0; Index < Family.Count; ++Index) {
      UINTN Row = FirstNodeRow(Family.Rows[Index].Type, Family.Rows[Index].SubType);
      if (Row == kNodeToTextRows || Taken[Row]) return FALSE;
      Taken[Row] = TRUE;
    }
  }
  return TRUE;
}
static_assert(EachSettlerHasItsWriter(), "each settler row has a writer of its own");

constexpr SETTLE_INDEX BuildSettleIndex() {
  SETTLE_INDEX Index = {};
  for (const SETTLE_FAMILY& Family : kSettleFamilies) {
    for (UINTN Row = 0; Row < Family.Count; ++Row) {
      Index.Rows[FirstNodeRow(Family.Rows[Row].Type, Family.Rows[Row].SubType)] = Family.Rows[Row].Settle;
    }
  }
  return Index;
}

constexpr SETTLE_INDEX kSettleIndex = BuildSettleIndex();

}  // namespace

NODE_SETTLER FindNodeSettler(UINT8 Type, UINT8 SubType) {
  const NODE_TO_TEXT_ROW* Row = FindNodeToTextRow(Type, SubType);
  return Row == NULL ? NULL : kSettleIndex.Rows[Row - NodeToTextRows()];
}
#endif
