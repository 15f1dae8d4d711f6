// Media nodes (other than vendor media), the BBS node and the end-of-instance separator.
#include "devpath/Converters.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/AddressParse.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

#define MEDIA_HARDDRIVE_DP 0x01
#define MEDIA_CDROM_DP 0x02
#define MEDIA_FILEPATH_DP 0x04
#define MEDIA_PROTOCOL_DP 0x05
#define MEDIA_PIWG_FW_FILE_DP 0x06
#define MEDIA_PIWG_FW_VOL_DP 0x07
#define MEDIA_RELATIVE_OFFSET_RANGE_DP 0x08
#define MEDIA_RAM_DISK_DP 0x09
#define BBS_BBS_DP 0x01

#define PARTITION_FORMAT_MBR 0x01
#define PARTITION_FORMAT_GPT 0x02
#define SIGNATURE_TYPE_MBR 0x01
#define SIGNATURE_TYPE_GUID 0x02

#pragma pack(push, 1)
struct HARDDRIVE_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  UINT8 Signature[16];  // MBR: a UINT32 and 12 zero bytes; GPT: an EFI_GUID
  UINT8 PartitionFormat;
  UINT8 SignatureType;
};

struct CDROM_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 BootEntry;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
};

// The NUL-terminated UTF-16 path name follows the header.
struct FILEPATH_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
};

// Media protocol, firmware file and firmware volume nodes: one GUID each.
struct MEDIA_GUID_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
};

struct OFFSET_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 StartingOffset;
  UINT64 EndingOffset;
};

struct RAM_DISK_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT64 StartingAddress;
  UINT64 EndingAddress;
  EFI_GUID TypeGuid;
  UINT16 Instance;
};

// The NUL-terminated ASCII description follows the status flag.
struct BBS_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
};
#pragma pack(pop)

static_assert(sizeof(HARDDRIVE_NODE) == 42, "hard drive node");
static_assert(__builtin_offsetof(HARDDRIVE_NODE, PartitionNumber) == 4, "PartitionNumber");
static_assert(__builtin_offsetof(HARDDRIVE_NODE, PartitionStart) == 8, "PartitionStart");
static_assert(__builtin_offsetof(HARDDRIVE_NODE, PartitionSize) == 16, "PartitionSize");
static_assert(__builtin_offsetof(HARDDRIVE_NODE, Signature) == 24, "Signature");
static_assert(__builtin_offsetof(HARDDRIVE_NODE, PartitionFormat) == 40, "PartitionFormat");
static_assert(__builtin_offsetof(HARDDRIVE_NODE, SignatureType) == 41, "SignatureType");

static_assert(sizeof(CDROM_NODE) == 24, "CD-ROM node");
static_assert(__builtin_offsetof(CDROM_NODE, BootEntry) == 4, "BootEntry");
static_assert(__builtin_offsetof(CDROM_NODE, PartitionStart) == 8, "PartitionStart");
static_assert(__builtin_offsetof(CDROM_NODE, PartitionSize) == 16, "PartitionSize");

static_assert(sizeof(FILEPATH_NODE) == 4, "file path node, fixed part");

static_assert(sizeof(MEDIA_GUID_NODE) == 20, "media GUID node");
static_assert(__builtin_offsetof(MEDIA_GUID_NODE, Guid) == 4, "Guid");

static_assert(sizeof(OFFSET_NODE) == 24, "relative offset range node");
static_assert(__builtin_offsetof(OFFSET_NODE, Reserved) == 4, "Reserved");
static_assert(__builtin_offsetof(OFFSET_NODE, StartingOffset) == 8, "StartingOffset");
static_assert(__builtin_offsetof(OFFSET_NODE, EndingOffset) == 16, "EndingOffset");

static_assert(sizeof(RAM_DISK_NODE) == 38, "RAM disk node");
static_assert(__builtin_offsetof(RAM_DISK_NODE, StartingAddress) == 4, "StartingAddress");
static_assert(__builtin_offsetof(RAM_DISK_NODE, EndingAddress) == 12, "EndingAddress");
static_assert(__builtin_offsetof(RAM_DISK_NODE, TypeGuid) == 20, "TypeGuid");
static_assert(__builtin_offsetof(RAM_DISK_NODE, Instance) == 36, "Instance");

static_assert(sizeof(BBS_NODE) == 8, "BBS node, fixed part");
static_assert(__builtin_offsetof(BBS_NODE, DeviceType) == 4, "DeviceType");
static_assert(__builtin_offsetof(BBS_NODE, StatusFlag) == 6, "StatusFlag");

// A BBS node of 9 + 65526 bytes is the longest a 16-bit Length holds.
#define MAX_BBS_DESCRIPTION_LENGTH (MAX_NODE_LENGTH - sizeof(BBS_NODE) - 1)
static_assert(MAX_BBS_DESCRIPTION_LENGTH == 65526, "longest BBS description");

static const EFI_GUID VirtualDiskGuid = {0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}};
static const EFI_GUID VirtualCdGuid = {0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}};
static const EFI_GUID PersistentVirtualDiskGuid = {
    0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}};
static const EFI_GUID PersistentVirtualCdGuid = {
    0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}};

struct RAM_DISK_KIND {
  const EFI_GUID* TypeGuid;
  const CHAR16* Format;
};

// Compared in this order; the first match names the node.
static const RAM_DISK_KIND RamDiskKinds[] = {
    {&VirtualDiskGuid,           u"VirtualDisk(0x%lx,0x%lx,%d)"},
    {&VirtualCdGuid,             u"VirtualCD(0x%lx,0x%lx,%d)"},
    {&PersistentVirtualDiskGuid, u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
    {&PersistentVirtualCdGuid,   u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
};
#define RAM_DISK_KIND_COUNT (sizeof(RamDiskKinds) / sizeof(RamDiskKinds[0]))
static_assert(RAM_DISK_KIND_COUNT == 4, "four named RAM disk kinds");

static const KEYWORD_VALUE BbsDeviceTypes[] = {
    {u"Floppy",  1},
    {u"HD",      2},
    {u"CDROM",   3},
    {u"PCMCIA",  4},
    {u"USB",     5},
    {u"Network", 6},
};
#define BBS_DEVICE_TYPE_COUNT (sizeof(BbsDeviceTypes) / sizeof(BbsDeviceTypes[0]))
static_assert(BBS_DEVICE_TYPE_COUNT == 6, "six BBS device type keywords");

// Packed GUID fields are read and written through aligned locals.
static EFI_GUID GuidAt(const VOID* Field) {
  EFI_GUID Guid;
  CopyBytes(&Guid, Field, sizeof(Guid));
  return Guid;
}

// ParseGuid leaves the local zero when the text is no GUID, so the field stays zero.
static VOID StoreParsedGuid(VOID* Field, const CHAR16* Text) {
  EFI_GUID Guid;
  ZeroBytes(&Guid, sizeof(Guid));
  ParseGuid(Text, &Guid);
  CopyBytes(Field, &Guid, sizeof(Guid));
}

// The partition number is unsigned 32-bit: written with %u so that numbers from 2^31 up
// read back instead of printing negative.
VOID EFIAPI HardDriveToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(HARDDRIVE_NODE))) return;
  const HARDDRIVE_NODE* Hd = (const HARDDRIVE_NODE*)Node;
  UINTN Number = Hd->PartitionNumber;
  UINT64 Start = Hd->PartitionStart;
  UINT64 Size = Hd->PartitionSize;
  // The signature type alone picks the form; the partition format never shows.
  if (Hd->SignatureType == SIGNATURE_TYPE_MBR) {
    UINT32 Signature;
    CopyBytes(&Signature, Hd->Signature, sizeof(Signature));
    AppendText(Buffer, u"HD(%u,%s,0x%08x,0x%lx,0x%lx)", Number, u"MBR", (UINTN)Signature, Start, Size);
    return;
  }
  if (Hd->SignatureType == SIGNATURE_TYPE_GUID) {
    EFI_GUID Signature = GuidAt(Hd->Signature);
    AppendText(Buffer, u"HD(%u,%s,%g,0x%lx,0x%lx)", Number, u"GPT", &Signature, Start, Size);
    return;
  }
  AppendText(Buffer, u"HD(%u,%d,0,0x%lx,0x%lx)", Number, (UINTN)Hd->SignatureType, Start, Size);
}

// Parameters: partition number, MBR or GPT or a signature type number, signature, start, size.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HardDriveFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Number = NextParam(&Cursor);
  const CHAR16* Type = NextParam(&Cursor);
  const CHAR16* Signature = NextParam(&Cursor);
  const CHAR16* Start = NextParam(&Cursor);
  const CHAR16* Size = NextParam(&Cursor);
  HARDDRIVE_NODE* Hd = (HARDDRIVE_NODE*)NewNode(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, sizeof(HARDDRIVE_NODE));
  if (Hd == NULL) return NULL;
  Hd->PartitionNumber = (UINT32)ParseUint(Number);
  if (TextEquals(Type, u"MBR")) {
    Hd->PartitionFormat = PARTITION_FORMAT_MBR;
    Hd->SignatureType = SIGNATURE_TYPE_MBR;
    UINT32 Mbr = (UINT32)ParseUint(Signature);
    CopyBytes(Hd->Signature, &Mbr, sizeof(Mbr));
  } else if (TextEquals(Type, u"GPT")) {
    Hd->PartitionFormat = PARTITION_FORMAT_GPT;
    Hd->SignatureType = SIGNATURE_TYPE_GUID;
    StoreParsedGuid(Hd->Signature, Signature);
  } else {
    // Any other text is the signature type number; no signature is read.
    Hd->SignatureType = (UINT8)ParseUint(Type);
  }
  Hd->PartitionStart = ParseUint(Start);
  Hd->PartitionSize = ParseUint(Size);
  return &Hd->Header;
}

VOID EFIAPI CdromToText(NODE_TO_TEXT_ARGS) {
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(CDROM_NODE))) return;
  const CDROM_NODE* Cdrom = (const CDROM_NODE*)Node;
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
  const CHAR16* Entry = NextParam(&Cursor);
  const CHAR16* Start = NextParam(&Cursor);
  const CHAR16* Size = NextParam(&Cursor);
  CDROM_NODE* Cdrom = (CDROM_NODE*)NewNode(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, sizeof(CDROM_NODE));
  if (Cdrom == NULL) return NULL;
  Cdrom->BootEntry = (UINT32)ParseUint(Entry);
  Cdrom->PartitionStart = ParseUint(Start);
  Cdrom->PartitionSize = ParseUint(Size);
  return &Cdrom->Header;
}

// The bare path; a path whose NUL is not inside the node is written in the generic form.
VOID EFIAPI FilePathToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(FILEPATH_NODE))) return;
  UINTN PathLength;
  if (!NodeUnicodeLength(Node, sizeof(FILEPATH_NODE), &PathLength)) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  AppendText(Buffer, u"%s", (const CHAR16*)((const UINT8*)Node + sizeof(FILEPATH_NODE)));
}

static VOID AppendGuidNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Format) {
  if (!NodeHolds(Buffer, Node, sizeof(MEDIA_GUID_NODE))) return;
  EFI_GUID Guid = GuidAt(&((const MEDIA_GUID_NODE*)Node)->Guid);
  AppendText(Buffer, Format, &Guid);
}

// One parameter, the GUID.
static EFI_DEVICE_PATH_PROTOCOL* GuidNodeFromText(UINT8 SubType, CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* GuidText = NextParam(&Cursor);
  MEDIA_GUID_NODE* Media = (MEDIA_GUID_NODE*)NewNode(MEDIA_DEVICE_PATH, SubType, sizeof(MEDIA_GUID_NODE));
  if (Media == NULL) return NULL;
  StoreParsedGuid(&Media->Guid, GuidText);
  return &Media->Header;
}

VOID EFIAPI MediaProtocolToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  AppendGuidNode(Buffer, Node, u"Media(%g)");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI MediaProtocolFromText(CHAR16* Text) { return GuidNodeFromText(MEDIA_PROTOCOL_DP, Text); }

// The firmware volume is subtype 0x07, the firmware file 0x06.
VOID EFIAPI FvToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  AppendGuidNode(Buffer, Node, u"Fv(%g)");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI FvFromText(CHAR16* Text) { return GuidNodeFromText(MEDIA_PIWG_FW_VOL_DP, Text); }

VOID EFIAPI FvFileToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  AppendGuidNode(Buffer, Node, u"FvFile(%g)");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI FvFileFromText(CHAR16* Text) { return GuidNodeFromText(MEDIA_PIWG_FW_FILE_DP, Text); }

VOID EFIAPI OffsetToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(OFFSET_NODE))) return;
  const OFFSET_NODE* Offset = (const OFFSET_NODE*)Node;
  AppendText(Buffer, u"Offset(0x%lx,0x%lx)", (UINT64)Offset->StartingOffset, (UINT64)Offset->EndingOffset);
}

// Parameters: starting offset, ending offset; the reserved field stays zero.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI OffsetFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Start = NextParam(&Cursor);
  const CHAR16* End = NextParam(&Cursor);
  OFFSET_NODE* Offset =
      (OFFSET_NODE*)NewNode(MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP, sizeof(OFFSET_NODE));
  if (Offset == NULL) return NULL;
  Offset->StartingOffset = ParseUint(Start);
  Offset->EndingOffset = ParseUint(End);
  return &Offset->Header;
}

VOID EFIAPI RamDiskToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(RAM_DISK_NODE))) return;
  const RAM_DISK_NODE* Disk = (const RAM_DISK_NODE*)Node;
  UINT64 Start = Disk->StartingAddress;
  UINT64 End = Disk->EndingAddress;
  UINTN Instance = Disk->Instance;
  EFI_GUID Type = GuidAt(&Disk->TypeGuid);
  for (UINTN Index = 0; Index < RAM_DISK_KIND_COUNT; ++Index) {
    if (!SameGuid(&Type, RamDiskKinds[Index].TypeGuid)) continue;
    AppendText(Buffer, RamDiskKinds[Index].Format, Start, End, Instance);
    return;
  }
  AppendText(Buffer, u"RamDisk(0x%lx,0x%lx,%d,%g)", Start, End, Instance, &Type);
}

// Parameters: start, end, instance, and the type GUID when the keyword names no kind.
static EFI_DEVICE_PATH_PROTOCOL* RamDiskNodeFromText(CHAR16* Text, const EFI_GUID* Kind) {
  CHAR16* Cursor = Text;
  const CHAR16* Start = NextParam(&Cursor);
  const CHAR16* End = NextParam(&Cursor);
  const CHAR16* Instance = NextParam(&Cursor);
  const CHAR16* TypeText = NextParam(&Cursor);
  RAM_DISK_NODE* Disk = (RAM_DISK_NODE*)NewNode(MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP, sizeof(RAM_DISK_NODE));
  if (Disk == NULL) return NULL;
  Disk->StartingAddress = ParseUint(Start);
  Disk->EndingAddress = ParseUint(End);
  Disk->Instance = (UINT16)ParseUint(Instance);
  if (Kind != NULL) {
    CopyBytes(&Disk->TypeGuid, Kind, sizeof(EFI_GUID));
  } else {
    StoreParsedGuid(&Disk->TypeGuid, TypeText);
  }
  return &Disk->Header;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI RamDiskFromText(CHAR16* Text) { return RamDiskNodeFromText(Text, NULL); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VirtualDiskFromText(CHAR16* Text) { return RamDiskNodeFromText(Text, &VirtualDiskGuid); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VirtualCdFromText(CHAR16* Text) { return RamDiskNodeFromText(Text, &VirtualCdGuid); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PersistentVirtualDiskFromText(CHAR16* Text) {
  return RamDiskNodeFromText(Text, &PersistentVirtualDiskGuid);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PersistentVirtualCdFromText(CHAR16* Text) {
  return RamDiskNodeFromText(Text, &PersistentVirtualCdGuid);
}

static const CHAR16* BbsDeviceTypeKeyword(UINTN DeviceType) {
  for (UINTN Index = 0; Index < BBS_DEVICE_TYPE_COUNT; ++Index) {
    if (BbsDeviceTypes[Index].Value == DeviceType) return BbsDeviceTypes[Index].Keyword;
  }
  return NULL;
}

// A description whose terminator is not inside the node is written in the generic form.
VOID EFIAPI BbsToText(NODE_TO_TEXT_ARGS) {
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(BBS_NODE))) return;
  UINTN DescriptionLength;
  if (!NodeAsciiLength(Node, sizeof(BBS_NODE), &DescriptionLength)) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  const BBS_NODE* Bbs = (const BBS_NODE*)Node;
  const CHAR8* Description = (const CHAR8*)Node + sizeof(BBS_NODE);
  const CHAR16* Keyword = BbsDeviceTypeKeyword(Bbs->DeviceType);
  if (Keyword != NULL) {
    AppendText(Buffer, u"BBS(%s,%a", Keyword, Description);
  } else {
    AppendText(Buffer, u"BBS(0x%x,%a", (UINTN)Bbs->DeviceType, Description);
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
  const CHAR16* Status = NextParam(&Cursor);
  // The scan stops one past the longest description that fits, which is then refused.
  UINTN Count = BoundedLength(Description, MAX_BBS_DESCRIPTION_LENGTH + 1);
  UINTN Length = sizeof(BBS_NODE) + Count + 1;
  if (Length > MAX_NODE_LENGTH) return NULL;
  BBS_NODE* Bbs = (BBS_NODE*)NewNode(BBS_DEVICE_PATH, BBS_BBS_DP, (UINT16)Length);
  if (Bbs == NULL) return NULL;
  Bbs->DeviceType = (UINT16)KeywordOrNumber(Type, BbsDeviceTypes, BBS_DEVICE_TYPE_COUNT);
  // Each character keeps its low 8 bits; the zero byte after them comes from NewNode.
  CHAR8* Stored = (CHAR8*)Bbs + sizeof(BBS_NODE);
  for (UINTN Index = 0; Index < Count; ++Index) Stored[Index] = (CHAR8)(Description[Index] & 0xFF);
  Bbs->StatusFlag = (UINT16)ParseUint(Status);
  return &Bbs->Header;
}

// The separator between instances; nothing of the node is read.
VOID EFIAPI EndInstanceToText(NODE_TO_TEXT_ARGS) {
  (void)Node;
  (void)DisplayOnly;
  (void)AllowShortcuts;
  AppendText(Buffer, u",");
}
