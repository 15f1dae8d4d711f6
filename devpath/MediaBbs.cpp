// Media nodes (other than vendor media), the BBS node and the end-of-instance separator.
#include "devpath/FieldNode.h"
#include "devpath/NodeKind.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

#define PARTITION_FORMAT_MBR 0x01
#define PARTITION_FORMAT_GPT 0x02
#define SIGNATURE_TYPE_MBR 0x01
#define SIGNATURE_TYPE_GUID 0x02

namespace {

#pragma pack(push, 1)
struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  UINT8 Signature[16];  // MBR: a UINT32 and 12 zero bytes; GPT: an EFI_GUID
  UINT8 PartitionFormat;
  UINT8 SignatureType;
};

struct CDROM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 BootEntry;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
};

struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[];  // NUL-terminated
};

// Media protocol, firmware file and firmware volume nodes: one GUID each.
struct MEDIA_GUID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
};

struct MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 StartingOffset;
  UINT64 EndingOffset;
};

struct MEDIA_RAM_DISK_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT64 StartingAddress;
  UINT64 EndingAddress;
  EFI_GUID TypeGuid;
  UINT16 Instance;
};

struct BBS_BBS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
  CHAR8 String[];  // the NUL-terminated ASCII description
};
#pragma pack(pop)

static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42, "hard drive node");
FIELD_AT(HARDDRIVE_DEVICE_PATH, PartitionNumber, 4);
FIELD_AT(HARDDRIVE_DEVICE_PATH, PartitionStart, 8);
FIELD_AT(HARDDRIVE_DEVICE_PATH, PartitionSize, 16);
FIELD_AT(HARDDRIVE_DEVICE_PATH, Signature, 24);
FIELD_AT(HARDDRIVE_DEVICE_PATH, PartitionFormat, 40);
FIELD_AT(HARDDRIVE_DEVICE_PATH, SignatureType, 41);

static_assert(sizeof(CDROM_DEVICE_PATH) == 24, "CD-ROM node");
FIELD_AT(CDROM_DEVICE_PATH, BootEntry, 4);
FIELD_AT(CDROM_DEVICE_PATH, PartitionStart, 8);
FIELD_AT(CDROM_DEVICE_PATH, PartitionSize, 16);

static_assert(sizeof(FILEPATH_DEVICE_PATH) == 4, "file path node, fixed part");
FIELD_AT(FILEPATH_DEVICE_PATH, PathName, 4);

static_assert(sizeof(MEDIA_GUID_DEVICE_PATH) == 20, "media GUID node");
FIELD_AT(MEDIA_GUID_DEVICE_PATH, Guid, 4);

static_assert(sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH) == 24, "relative offset range node");
FIELD_AT(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, Reserved, 4);
FIELD_AT(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, StartingOffset, 8);
FIELD_AT(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, EndingOffset, 16);

static_assert(sizeof(MEDIA_RAM_DISK_DEVICE_PATH) == 38, "RAM disk node");
FIELD_AT(MEDIA_RAM_DISK_DEVICE_PATH, StartingAddress, 4);
FIELD_AT(MEDIA_RAM_DISK_DEVICE_PATH, EndingAddress, 12);
FIELD_AT(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid, 20);
FIELD_AT(MEDIA_RAM_DISK_DEVICE_PATH, Instance, 36);

static_assert(sizeof(BBS_BBS_DEVICE_PATH) == 8, "BBS node, fixed part");
FIELD_AT(BBS_BBS_DEVICE_PATH, DeviceType, 4);
FIELD_AT(BBS_BBS_DEVICE_PATH, StatusFlag, 6);
FIELD_AT(BBS_BBS_DEVICE_PATH, String, 8);

// A BBS node of 9 + 65526 bytes is the longest a 16-bit Length holds.
constexpr UINTN kMaxBbsDescription = MAX_NODE_LENGTH - sizeof(BBS_BBS_DEVICE_PATH) - 1;
static_assert(kMaxBbsDescription == 65526, "longest BBS description");

constexpr EFI_GUID kVirtualDiskGuid = {0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
constexpr EFI_GUID kVirtualCdGuid = {0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
constexpr EFI_GUID kPersistentVirtualDiskGuid = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
constexpr EFI_GUID kPersistentVirtualCdGuid = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

struct RAM_DISK_KIND {
  const EFI_GUID* TypeGuid;
  const CHAR16* Format;
};

// Compared in this order; the first match names the node.
constexpr RAM_DISK_KIND kRamDiskKinds[] = {
    {&kVirtualDiskGuid,           u"VirtualDisk(0x%lx,0x%lx,%d)"},
    {&kVirtualCdGuid,             u"VirtualCD(0x%lx,0x%lx,%d)"},
    {&kPersistentVirtualDiskGuid, u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
    {&kPersistentVirtualCdGuid,   u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
};
static_assert(ARRAY_SIZE(kRamDiskKinds) == 4, "four named RAM disk kinds");

constexpr KEYWORD_VALUE kSignatureWords[] = {
    {u"MBR", SIGNATURE_TYPE_MBR},
    {u"GPT", SIGNATURE_TYPE_GUID},
};
static_assert(ARRAY_SIZE(kSignatureWords) == 2, "two signature type keywords");

constexpr KEYWORD_VALUE kBbsDeviceTypes[] = {
    {u"Floppy",  1},
    {u"HD",      2},
    {u"CDROM",   3},
    {u"PCMCIA",  4},
    {u"USB",     5},
    {u"Network", 6},
};
static_assert(ARRAY_SIZE(kBbsDeviceTypes) == 6, "six BBS device type keywords");

// The text forms of the media nodes of one GUID.
constexpr CHAR16 kMediaProtocolFormat[] = u"Media(%g)";
constexpr CHAR16 kFvFormat[] = u"Fv(%g)";
constexpr CHAR16 kFvFileFormat[] = u"FvFile(%g)";

VOID AppendGuidNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Format) {
  auto* Media = NodeRecord<MEDIA_GUID_DEVICE_PATH>(Buffer, Node);
  if (Media == NULL) return;
  AppendText(Buffer, Format, &Media->Guid);
}

// One parameter, the GUID.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GuidNodeFromText(CHAR16* Text, UINT8 SubType) {
  CHAR16* Cursor = Text;
  const CHAR16* GuidText = NextParam(&Cursor);
  auto* Media = NewFixedNode<MEDIA_GUID_DEVICE_PATH>(MEDIA_DEVICE_PATH, SubType);
  if (Media == NULL) return NULL;
  StoreParsedGuid(&Media->Guid, GuidText);
  return &Media->Header;
}

// Parameters: start, end, instance, and the type GUID when the keyword names no kind.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI RamDiskNodeFromText(CHAR16* Text, const EFI_GUID* Kind) {
  CHAR16* Cursor = Text;
  UINT64 Start = NextUintParam(&Cursor);
  UINT64 End = NextUintParam(&Cursor);
  UINT16 Instance = (UINT16)NextUintParam(&Cursor);
  const CHAR16* TypeText = NextParam(&Cursor);
  auto* Disk = NewFixedNode<MEDIA_RAM_DISK_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP);
  if (Disk == NULL) return NULL;
  Disk->StartingAddress = Start;
  Disk->EndingAddress = End;
  Disk->Instance = Instance;
  if (Kind != NULL) {
    CopyMayOverlap(&Disk->TypeGuid, Kind, sizeof(EFI_GUID));
  } else {
    StoreParsedGuid(&Disk->TypeGuid, TypeText);
  }
  return &Disk->Header;
}

// The nodes made only of number fields.
constexpr FIELD_NODE_FORM kOffsetForm = {
    u"Offset(0x%lx,0x%lx)", MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP,
    sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH), 2,
    {NODE_FIELD_OF(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, StartingOffset),
     NODE_FIELD_OF(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, EndingOffset)}};

// -------------------------------------------------------------------------- hard drive

// The partition number is unsigned 32-bit: written with %u so that numbers from 2^31 up
// read back instead of printing negative. The signature type alone picks the form; the
// partition format never shows.
VOID EFIAPI HardDriveToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Hd = NodeRecord<HARDDRIVE_DEVICE_PATH>(Buffer, Node);
  if (Hd == NULL) return;
  UINTN Number = Hd->PartitionNumber;
  UINT64 Start = Hd->PartitionStart;
  UINT64 Size = Hd->PartitionSize;
  const CHAR16* Keyword = ValueKeyword(Hd->SignatureType, kSignatureWords);
  if (Hd->SignatureType == SIGNATURE_TYPE_MBR) {
    // A constant-size move: one load at any alignment, where a copy call cost more.
    UINTN Signature = LoadHalfWord(Hd->Signature);
    AppendText(Buffer, u"HD(%u,%s,0x%08x,0x%lx,0x%lx)", Number, Keyword, Signature, Start, Size);
    return;
  }
  if (Hd->SignatureType == SIGNATURE_TYPE_GUID) {
    AppendText(Buffer, u"HD(%u,%s,%g,0x%lx,0x%lx)", Number, Keyword, Hd->Signature, Start, Size);
    return;
  }
  AppendText(Buffer, u"HD(%u,%d,0,0x%lx,0x%lx)", Number, (UINTN)Hd->SignatureType, Start, Size);
}

// Parameters: partition number, MBR or GPT or a signature type number, signature, start, size.
// The numbers are read as they are cut; the type is cut first, since its text says how to
// read it and the signature (a keyword or a number; an MBR number, or a GUID cut first).
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HardDriveFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  UINTN Number = NextUintParam(&Cursor);
  const CHAR16* Type = NextParam(&Cursor);
  UINTN SignatureType;
  BOOLEAN Named = KeywordValue(Type, kSignatureWords, &SignatureType);
  const CHAR16* Signature = Cursor;
  UINT32 Mbr = 0;
  if (Named && SignatureType == SIGNATURE_TYPE_MBR) {
    Mbr = (UINT32)NextUintParam(&Cursor);
  } else {
    NextParam(&Cursor);
  }
  UINTN Start = NextUintParam(&Cursor);
  UINTN Size = NextUintParam(&Cursor);
  auto* Hd = NewFixedNode<HARDDRIVE_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  if (Hd == NULL) return NULL;
  Hd->PartitionNumber = (UINT32)Number;
  if (!Named) {
    // Any other text is the signature type number; no signature is read.
    Hd->SignatureType = (UINT8)ParseUint(Type);
  } else if (SignatureType == SIGNATURE_TYPE_MBR) {
    Hd->PartitionFormat = PARTITION_FORMAT_MBR;
    Hd->SignatureType = SIGNATURE_TYPE_MBR;
    CopyDisjoint(Hd->Signature, &Mbr, sizeof(Mbr));
  } else {
    Hd->PartitionFormat = PARTITION_FORMAT_GPT;
    Hd->SignatureType = SIGNATURE_TYPE_GUID;
    StoreParsedGuid(Hd->Signature, Signature);
  }
  Hd->PartitionStart = Start;
  Hd->PartitionSize = Size;
  return &Hd->Header;
}

// ------------------------------------------------------------------------------ CD-ROM

VOID EFIAPI CdromToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  auto* Cdrom = NodeRecord<CDROM_DEVICE_PATH>(Buffer, Node);
  if (Cdrom == NULL) return;
  if (DisplayOnly) {
    AppendText(Buffer, u"CDROM(0x%x)", (UINTN)Cdrom->BootEntry);
    return;
  }
  AppendText(Buffer, u"CDROM(0x%x,0x%lx,0x%lx)", (UINTN)Cdrom->BootEntry, (UINT64)Cdrom->PartitionStart,
             (UINT64)Cdrom->PartitionSize);
}

// Parameters: boot entry, start, size.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI CdromFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  UINT32 Entry = (UINT32)NextUintParam(&Cursor);
  UINT64 Start = NextUintParam(&Cursor);
  UINT64 Size = NextUintParam(&Cursor);
  auto* Cdrom = NewFixedNode<CDROM_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP);
  if (Cdrom == NULL) return NULL;
  Cdrom->BootEntry = Entry;
  Cdrom->PartitionStart = Start;
  Cdrom->PartitionSize = Size;
  return &Cdrom->Header;
}

// ----------------------------------------------------------------- file path and GUIDs

// The bare path; a path whose NUL is not inside the node is written in the generic form.
VOID EFIAPI FilePathToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* File = NodeRecord<FILEPATH_DEVICE_PATH>(Buffer, Node);
  if (File == NULL) return;
  if (!NodeHoldsUnicodeNul(Node, sizeof(FILEPATH_DEVICE_PATH))) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  AppendText(Buffer, u"%s", File->PathName);
}

// ----------------------------------------------------------------- offset and RAM disk

// The offset range is a field node; a RAM disk names its kind by the type GUID.
VOID EFIAPI RamDiskToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Disk = NodeRecord<MEDIA_RAM_DISK_DEVICE_PATH>(Buffer, Node);
  if (Disk == NULL) return;
  UINT64 Start = Disk->StartingAddress;
  UINT64 End = Disk->EndingAddress;
  UINTN Instance = Disk->Instance;
  EFI_GUID Type = GuidAt(&Disk->TypeGuid);
  for (const RAM_DISK_KIND& Kind : kRamDiskKinds) {
    if (!SameGuid(&Type, Kind.TypeGuid)) continue;
    AppendText(Buffer, Kind.Format, Start, End, Instance);
    return;
  }
  AppendText(Buffer, u"RamDisk(0x%lx,0x%lx,%d,%g)", Start, End, Instance, &Type);
}

// --------------------------------------------------------------------------------- BBS

// A description whose terminator is not inside the node is written in the generic form.
VOID EFIAPI BbsToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  auto* Bbs = NodeRecord<BBS_BBS_DEVICE_PATH>(Buffer, Node);
  if (Bbs == NULL) return;
  UINTN DescriptionLength;
  if (!NodeAsciiLength(Node, sizeof(BBS_BBS_DEVICE_PATH), &DescriptionLength)) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  const CHAR16* Keyword = ValueKeyword(Bbs->DeviceType, kBbsDeviceTypes);
  if (Keyword != NULL) {
    AppendText(Buffer, u"BBS(%s,%a", Keyword, Bbs->String);
  } else {
    AppendText(Buffer, u"BBS(0x%x,%a", (UINTN)Bbs->DeviceType, Bbs->String);
  }
  // The display form leaves the status flag out.
  if (DisplayOnly) {
    AppendText(Buffer, u")");
    return;
  }
  AppendText(Buffer, u",0x%x)", (UINTN)Bbs->StatusFlag);
}

// Parameters: device type keyword or number, description, status flag.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BbsFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Type = NextParam(&Cursor);
  const CHAR16* Description = NextParam(&Cursor);
  UINT16 Status = (UINT16)NextUintParam(&Cursor);
  // The scan stops one past the longest description that fits, which is then refused.
  UINTN Count = BoundedLength(Description, kMaxBbsDescription + 1);
  auto* Bbs = NewSizedNode<BBS_BBS_DEVICE_PATH>(BBS_DEVICE_PATH, BBS_BBS_DP, sizeof(BBS_BBS_DEVICE_PATH) + Count + 1);
  if (Bbs == NULL) return NULL;
  Bbs->DeviceType = (UINT16)KeywordOrNumber(Type, kBbsDeviceTypes);
  StoreAscii((UINT8*)Bbs->String, Description, Count);
  Bbs->StatusFlag = Status;
  return &Bbs->Header;
}

// --------------------------------------------------------------------- end of instance

// The separator between instances; nothing of the node is read.
VOID EFIAPI EndInstanceToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {
  AppendCharacter(Buffer, u',');
}

// ---------------------------------------------------------------------- the family's kinds

// Each kind's place in NodeToTextTable, its type, subtype and converter; its keyword's place
// in TextToNodeTable, the keyword and converter. The RAM disk keywords other than RamDisk
// name the type GUID; the file path is written bare and the end of an instance as the
// separator, so neither has a keyword.
constexpr NODE_KIND kMediaBbsKinds[] = {
    NodeAndKeyword(38, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, HardDriveToText, 71, u"HD",    HardDriveFromText),
    NodeAndKeyword(39, MEDIA_DEVICE_PATH, MEDIA_CDROM_DP,     CdromToText,     72, u"CDROM", CdromFromText),
    NodeAndKeyword(41, MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP, BoundToText<AppendGuidNode, kMediaProtocolFormat>, 74, u"Media",
                   BoundFromText<GuidNodeFromText, MEDIA_PROTOCOL_DP>),
    NodeOnly(42, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, FilePathToText),
    NodeAndKeyword(43, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, BoundToText<AppendGuidNode, kFvFormat>, 75, u"Fv",
                   BoundFromText<GuidNodeFromText, MEDIA_PIWG_FW_VOL_DP>),
    NodeAndKeyword(44, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, BoundToText<AppendGuidNode, kFvFileFormat>, 76, u"FvFile",
                   BoundFromText<GuidNodeFromText, MEDIA_PIWG_FW_FILE_DP>),
    FieldKind<&kOffsetForm>(45, 77, u"Offset"),
    NodeAndKeyword(46, MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP, RamDiskToText, 78, u"RamDisk",
                   BoundFromText<RamDiskNodeFromText, static_cast<const EFI_GUID*>(NULL)>),
    KeywordOnly(79, u"VirtualDisk",           BoundFromText<RamDiskNodeFromText, &kVirtualDiskGuid>),
    KeywordOnly(80, u"VirtualCD",             BoundFromText<RamDiskNodeFromText, &kVirtualCdGuid>),
    KeywordOnly(81, u"PersistentVirtualDisk", BoundFromText<RamDiskNodeFromText, &kPersistentVirtualDiskGuid>),
    KeywordOnly(82, u"PersistentVirtualCD",   BoundFromText<RamDiskNodeFromText, &kPersistentVirtualCdGuid>),
    NodeAndKeyword(47, BBS_DEVICE_PATH, BBS_BBS_DP, BbsToText, 84, u"BBS", BbsFromText),
    NodeOnly(48, END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, EndInstanceToText),
};

#ifdef FIRMWARE_HOST_BUILD
// ------------------------------------------------------------------- the family's settlers

// The MBR and GPT forms; a signature type of another number is written back.
BOOLEAN HardDriveSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                        SETTLE_CURSOR* Params) {
  auto* Hd = SettleRecord<HARDDRIVE_DEVICE_PATH>(Node, Keyword, KeywordLength, u"HD");
  if (Hd == NULL || (Hd->SignatureType != SIGNATURE_TYPE_MBR && Hd->SignatureType != SIGNATURE_TYPE_GUID)) return FALSE;
  if (!SettleNumber(Params, Hd->PartitionNumber) ||
      !SettleWord(Params, ValueKeyword(Hd->SignatureType, kSignatureWords))) {
    return FALSE;
  }
  UINT32 Mbr;
  CopyMayOverlap(&Mbr, Hd->Signature, sizeof(Mbr));
  BOOLEAN Signature = Hd->SignatureType == SIGNATURE_TYPE_MBR ? SettleNumber(Params, Mbr)
                                                              : SettleGuid(Params, Hd->Signature);
  return Signature && SettleNumber(Params, Hd->PartitionStart) && SettleNumber(Params, Hd->PartitionSize) &&
         SettleRest(Params);
}

constexpr NODE_SETTLE_ROW kMediaBbsSettlers[] = {
    {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, HardDriveSettle},
    FieldSettleRow<&kOffsetForm>(),
};
#endif

}  // namespace
