// The three dispatch tables. Row order is part of the interface: a walker takes the first
// matching row, and callers may rely on the row positions.
#include "devpath/Tables.h"

#include "devpath/Converters.h"
#include "devpath/Params.h"

constexpr EFI_DEVICE_PATH_PROTOCOL EndDevicePath = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, NODE_HEADER_LENGTH};

constexpr NODE_TO_TEXT_ROW NodeToTextTable[NODE_TO_TEXT_ROW_COUNT + 1] = {
    // Hardware
    {HARDWARE_DEVICE_PATH,   HW_PCI_DP,                         PciToText},
    {HARDWARE_DEVICE_PATH,   HW_PCCARD_DP,                      PcCardToText},
    {HARDWARE_DEVICE_PATH,   HW_MEMMAP_DP,                      MemoryMappedToText},
    {HARDWARE_DEVICE_PATH,   HW_VENDOR_DP,                      VendorToText},
    {HARDWARE_DEVICE_PATH,   HW_CONTROLLER_DP,                  CtrlToText},
    {HARDWARE_DEVICE_PATH,   HW_BMC_DP,                         BmcToText},
    // ACPI
    {ACPI_DEVICE_PATH,       ACPI_DP,                           AcpiToText},
    {ACPI_DEVICE_PATH,       ACPI_EXTENDED_DP,                  AcpiExToText},
    {ACPI_DEVICE_PATH,       ACPI_ADR_DP,                       AcpiAdrToText},
    // Messaging
    {MESSAGING_DEVICE_PATH,  MSG_ATAPI_DP,                      AtaToText},
    {MESSAGING_DEVICE_PATH,  MSG_SCSI_DP,                       ScsiToText},
    {MESSAGING_DEVICE_PATH,  MSG_FIBRECHANNEL_DP,               FibreToText},
    {MESSAGING_DEVICE_PATH,  MSG_FIBRECHANNELEX_DP,             FibreExToText},
    {MESSAGING_DEVICE_PATH,  MSG_SASEX_DP,                      SasExToText},
    {MESSAGING_DEVICE_PATH,  MSG_NVME_NAMESPACE_DP,             NvmeToText},
    {MESSAGING_DEVICE_PATH,  MSG_UFS_DP,                        UfsToText},
    {MESSAGING_DEVICE_PATH,  MSG_SD_DP,                         SdToText},
    {MESSAGING_DEVICE_PATH,  MSG_EMMC_DP,                       EmmcToText},
    {MESSAGING_DEVICE_PATH,  MSG_1394_DP,                       I1394ToText},
    {MESSAGING_DEVICE_PATH,  MSG_USB_DP,                        UsbToText},
    {MESSAGING_DEVICE_PATH,  MSG_USB_WWID_DP,                   UsbWwidToText},
    {MESSAGING_DEVICE_PATH,  MSG_DEVICE_LOGICAL_UNIT_DP,        UnitToText},
    {MESSAGING_DEVICE_PATH,  MSG_USB_CLASS_DP,                  UsbClassToText},
    {MESSAGING_DEVICE_PATH,  MSG_SATA_DP,                       SataToText},
    {MESSAGING_DEVICE_PATH,  MSG_I2O_DP,                        I2oToText},
    {MESSAGING_DEVICE_PATH,  MSG_MAC_ADDR_DP,                   MacToText},
    {MESSAGING_DEVICE_PATH,  MSG_IPV4_DP,                       Ipv4ToText},
    {MESSAGING_DEVICE_PATH,  MSG_IPV6_DP,                       Ipv6ToText},
    {MESSAGING_DEVICE_PATH,  MSG_INFINIBAND_DP,                 InfinibandToText},
    {MESSAGING_DEVICE_PATH,  MSG_UART_DP,                       UartToText},
    {MESSAGING_DEVICE_PATH,  MSG_VENDOR_DP,                     VendorToText},
    {MESSAGING_DEVICE_PATH,  MSG_ISCSI_DP,                      IscsiToText},
    {MESSAGING_DEVICE_PATH,  MSG_VLAN_DP,                       VlanToText},
    {MESSAGING_DEVICE_PATH,  MSG_DNS_DP,                        DnsToText},
    {MESSAGING_DEVICE_PATH,  MSG_URI_DP,                        UriToText},
    {MESSAGING_DEVICE_PATH,  MSG_BLUETOOTH_DP,                  BluetoothToText},
    {MESSAGING_DEVICE_PATH,  MSG_WIFI_DP,                       WifiToText},
    {MESSAGING_DEVICE_PATH,  MSG_BLUETOOTH_LE_DP,               BluetoothLeToText},
    // Media
    {MEDIA_DEVICE_PATH,      MEDIA_HARDDRIVE_DP,                HardDriveToText},
    {MEDIA_DEVICE_PATH,      MEDIA_CDROM_DP,                    CdromToText},
    {MEDIA_DEVICE_PATH,      MEDIA_VENDOR_DP,                   VendorToText},
    {MEDIA_DEVICE_PATH,      MEDIA_PROTOCOL_DP,                 MediaProtocolToText},
    {MEDIA_DEVICE_PATH,      MEDIA_FILEPATH_DP,                 FilePathToText},
    {MEDIA_DEVICE_PATH,      MEDIA_PIWG_FW_VOL_DP,              FvToText},
    {MEDIA_DEVICE_PATH,      MEDIA_PIWG_FW_FILE_DP,             FvFileToText},
    {MEDIA_DEVICE_PATH,      MEDIA_RELATIVE_OFFSET_RANGE_DP,    OffsetToText},
    {MEDIA_DEVICE_PATH,      MEDIA_RAM_DISK_DP,                 RamDiskToText},
    // BBS
    {BBS_DEVICE_PATH,        BBS_BBS_DP,                        BbsToText},
    // End of instance
    {END_DEVICE_PATH_TYPE,   END_INSTANCE_DEVICE_PATH_SUBTYPE,  EndInstanceToText},
    {0, 0, NULL},
};

constexpr TEXT_TO_NODE_ROW TextToNodeTable[TEXT_TO_NODE_ROW_COUNT + 1] = {
    {u"Path",                       PathFromText},
    {u"HardwarePath",               HardwarePathFromText},
    {u"Pci",                        PciFromText},
    {u"PcCard",                     PcCardFromText},
    {u"MemoryMapped",               MemoryMappedFromText},
    {u"VenHw",                      VenHwFromText},
    {u"Ctrl",                       CtrlFromText},
    {u"BMC",                        BmcFromText},
    {u"AcpiPath",                   AcpiPathFromText},
    {u"Acpi",                       AcpiFromText},
    {u"PciRoot",                    PciRootFromText},
    {u"PcieRoot",                   PcieRootFromText},
    {u"Floppy",                     FloppyFromText},
    {u"Keyboard",                   KeyboardFromText},
    {u"Serial",                     SerialFromText},
    {u"ParallelPort",               ParallelPortFromText},
    {u"AcpiEx",                     AcpiExFromText},
    {u"AcpiExp",                    AcpiExpFromText},
    {u"AcpiAdr",                    AcpiAdrFromText},
    {u"Msg",                        MsgFromText},
    {u"Ata",                        AtaFromText},
    {u"Scsi",                       ScsiFromText},
    {u"Fibre",                      FibreFromText},
    {u"FibreEx",                    FibreExFromText},
    {u"I1394",                      I1394FromText},
    {u"USB",                        UsbFromText},
    {u"I2O",                        I2oFromText},
    {u"Infiniband",                 InfinibandFromText},
    {u"VenMsg",                     VenMsgFromText},
    {u"VenPcAnsi",                  VenPcAnsiFromText},
    {u"VenVt100",                   VenVt100FromText},
    {u"VenVt100Plus",               VenVt100PlusFromText},
    {u"VenUtf8",                    VenUtf8FromText},
    {u"UartFlowCtrl",               UartFlowCtrlFromText},
    {u"SAS",                        SasFromText},
    {u"SasEx",                      SasExFromText},
    {u"NVMe",                       NvmeFromText},
    {u"UFS",                        UfsFromText},
    {u"SD",                         SdFromText},
    {u"eMMC",                       EmmcFromText},
    {u"DebugPort",                  DebugPortFromText},
    {u"MAC",                        MacFromText},
    {u"IPv4",                       Ipv4FromText},
    {u"IPv6",                       Ipv6FromText},
    {u"Uart",                       UartFromText},
    {u"UsbClass",                   UsbClassFromText},
    {u"UsbAudio",                   UsbAudioFromText},
    {u"UsbCDCControl",              UsbCDCControlFromText},
    {u"UsbHID",                     UsbHIDFromText},
    {u"UsbImage",                   UsbImageFromText},
    {u"UsbPrinter",                 UsbPrinterFromText},
    {u"UsbMassStorage",             UsbMassStorageFromText},
    {u"UsbHub",                     UsbHubFromText},
    {u"UsbCDCData",                 UsbCDCDataFromText},
    {u"UsbSmartCard",               UsbSmartCardFromText},
    {u"UsbVideo",                   UsbVideoFromText},
    {u"UsbDiagnostic",              UsbDiagnosticFromText},
    {u"UsbWireless",                UsbWirelessFromText},
    {u"UsbDeviceFirmwareUpdate",    UsbDeviceFirmwareUpdateFromText},
    {u"UsbIrdaBridge",              UsbIrdaBridgeFromText},
    {u"UsbTestAndMeasurement",      UsbTestAndMeasurementFromText},
    {u"UsbWwid",                    UsbWwidFromText},
    {u"Unit",                       UnitFromText},
    {u"iSCSI",                      IscsiFromText},
    {u"Vlan",                       VlanFromText},
    {u"Dns",                        DnsFromText},
    {u"Uri",                        UriFromText},
    {u"Bluetooth",                  BluetoothFromText},
    {u"Wi-Fi",                      WifiFromText},
    {u"BluetoothLE",                BluetoothLeFromText},
    {u"MediaPath",                  MediaPathFromText},
    {u"HD",                         HardDriveFromText},
    {u"CDROM",                      CdromFromText},
    {u"VenMedia",                   VenMediaFromText},
    {u"Media",                      MediaProtocolFromText},
    {u"Fv",                         FvFromText},
    {u"FvFile",                     FvFileFromText},
    {u"Offset",                     OffsetFromText},
    {u"RamDisk",                    RamDiskFromText},
    {u"VirtualDisk",                VirtualDiskFromText},
    {u"VirtualCD",                  VirtualCdFromText},
    {u"PersistentVirtualDisk",      PersistentVirtualDiskFromText},
    {u"PersistentVirtualCD",        PersistentVirtualCdFromText},
    {u"BbsPath",                    BbsPathFromText},
    {u"BBS",                        BbsFromText},
    {u"Sata",                       SataFromText},
    {NULL, NULL},
};

constexpr NODE_TYPE_NAME_ROW NodeTypeNameTable[NODE_TYPE_NAME_ROW_COUNT + 1] = {
    {HARDWARE_DEVICE_PATH,  u"HardwarePath"},
    {ACPI_DEVICE_PATH,      u"AcpiPath"},
    {MESSAGING_DEVICE_PATH, u"Msg"},
    {MEDIA_DEVICE_PATH,     u"MediaPath"},
    {BBS_DEVICE_PATH,       u"BbsPath"},
    {0, NULL},
};

// Each table holds exactly its counted rows before the terminator: a row left out or one
// too many fails here rather than shifting the row positions.
static_assert(NodeToTextTable[NODE_TO_TEXT_ROW_COUNT - 1].Type != 0, "node-to-text rows");
static_assert(NodeToTextTable[NODE_TO_TEXT_ROW_COUNT].Converter == NULL, "node-to-text terminator");
static_assert(TextToNodeTable[TEXT_TO_NODE_ROW_COUNT - 1].Keyword[0] != 0, "text-to-node rows");
static_assert(TextToNodeTable[TEXT_TO_NODE_ROW_COUNT].Converter == NULL, "text-to-node terminator");
static_assert(NodeTypeNameTable[NODE_TYPE_NAME_ROW_COUNT - 1].Type != 0, "type name rows");
static_assert(NodeTypeNameTable[NODE_TYPE_NAME_ROW_COUNT].Name == NULL, "type name terminator");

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
  for (UINTN Row = NODE_TO_TEXT_ROW_COUNT; Row-- > 0;) {
    const NODE_TO_TEXT_ROW& Entry = NodeToTextTable[Row];
    Index.Rows[NodeSlotType(Entry.Type)][NodeSlotSubType(Entry.SubType)] = (UINT8)(Row + 1);
  }
  return Index;
}

constexpr BOOLEAN NodeKeysApart() {
  for (UINTN Left = 0; Left < NODE_TO_TEXT_ROW_COUNT; ++Left) {
    for (UINTN Right = Left + 1; Right < NODE_TO_TEXT_ROW_COUNT; ++Right) {
      const NODE_TO_TEXT_ROW& A = NodeToTextTable[Left];
      const NODE_TO_TEXT_ROW& B = NodeToTextTable[Right];
      BOOLEAN SameSlot = NodeSlotType(A.Type) == NodeSlotType(B.Type) && NodeSlotSubType(A.SubType) == NodeSlotSubType(B.SubType);
      if (SameSlot && (A.Type != B.Type || A.SubType != B.SubType)) return FALSE;
    }
  }
  return TRUE;
}

static_assert(NODE_TO_TEXT_ROW_COUNT < 255, "a row and one fit a slot");
static_assert(NodeKeysApart(), "two node-to-text keys share an index slot");

constexpr NODE_TO_TEXT_INDEX kNodeToTextIndex = BuildNodeToTextIndex();

// Text to node: keywords hashed on their length and first and last characters into
// chains of rows in table order, so the first row of a keyword is found first.
constexpr UINTN kKeywordBuckets = 128;
constexpr UINT8 kNoRow = 0xFF;

struct TEXT_TO_NODE_INDEX {
  UINT8 First[kKeywordBuckets];
  UINT8 Next[TEXT_TO_NODE_ROW_COUNT];
  UINT8 Lengths[TEXT_TO_NODE_ROW_COUNT];  // of each row's keyword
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
  for (UINTN Row = 0; Row < TEXT_TO_NODE_ROW_COUNT; ++Row) {
    const CHAR16* Keyword = TextToNodeTable[Row].Keyword;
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
  for (UINTN Row = 0; Row < TEXT_TO_NODE_ROW_COUNT; ++Row) {
    if (KeywordLength(TextToNodeTable[Row].Keyword) > 0xFF) return FALSE;
  }
  return TRUE;
}

static_assert(TEXT_TO_NODE_ROW_COUNT < kNoRow, "a row number fits a chain link");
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
  return kTextToNodeIndex.Lengths[Row] == Length && SameCharacters(TextToNodeTable[Row].Keyword, Text, Length);
}

}  // namespace

const NODE_TO_TEXT_ROW* EFIAPI FindNodeToTextRow(UINT8 Type, UINT8 SubType) {
  UINT8 Slot = kNodeToTextIndex.Rows[NodeSlotType(Type)][NodeSlotSubType(SubType)];
  if (Slot == 0) return NULL;
  const NODE_TO_TEXT_ROW* Row = &NodeToTextTable[Slot - 1];
  return Row->Type == Type && Row->SubType == SubType ? Row : NULL;
}

const TEXT_TO_NODE_ROW* FindTextToNodeRow(const CHAR16* Keyword, UINTN Length) {
  if (Length == 0) return NULL;
  for (UINT8 Row = kTextToNodeIndex.First[KeywordBucket(Keyword, Length)]; Row != kNoRow;
       Row = kTextToNodeIndex.Next[Row]) {
    if (KeywordIs(Row, Keyword, Length)) return &TextToNodeTable[Row];
  }
  return NULL;
}
