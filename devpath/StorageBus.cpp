// Storage and bus nodes of the messaging type: disks and the buses and controllers they
// hang on, and the SAS device in its vendor and extended forms.
//
// Node to text: each converter reads only its fixed fields. A node shorter than its kind
// is written in the generic form; bytes past the fixed fields of a longer node are not
// shown, as for the named vendor forms.
#include "devpath/FieldNode.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "devpath/SasVendor.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

// DeviceTopology bits.
#define SAS_TOPOLOGY_AMOUNT 0x000F  // 0 none, 1 one byte, 2 two bytes, 3 to 15 reserved
// This and the next value are compared with the whole masked amount, not tested as single bits: an
// amount of 3 has both bits set and is reserved.
#define SAS_TOPOLOGY_ONE_BYTE 0x0001
#define SAS_TOPOLOGY_TWO_BYTES 0x0002
#define SAS_TOPOLOGY_SATA 0x0010
#define SAS_TOPOLOGY_EXTERNAL 0x0020
#define SAS_TOPOLOGY_EXPANDED 0x0040
#define SAS_TOPOLOGY_RESERVED 0x0080
#define SAS_TOPOLOGY_LOCATION_SHIFT 5    // the external bit
// A connection of 1 shifted by 6 gives 0x40, the expanded bit; 3 gives 0xC0, which sets the
// reserved bit too.
#define SAS_TOPOLOGY_CONNECTION_SHIFT 6  // the expanded bit and the reserved one above it
#define SAS_TOPOLOGY_BAY_SHIFT 8         // the second byte: the drive bay less one

// SataFromText stores this for an empty parameter; SataToText writes it as a plain number, which
// reads back to the same value.
#define SATA_NO_PORT_MULTIPLIER 0xFFFF

namespace {

#pragma pack(push, 1)
// These records are laid straight over a node's bytes, so they are packed: without it the 64-bit
// fields would pad SAS_DEVICE_PATH from 44 to 48 bytes. Packing also lets a record lie at any
// address, as a node behind one of odd length does.
struct ATAPI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;  // only 1 means the secondary channel
  UINT8 SlaveMaster;       // only 1 means the slave
  UINT16 Lun;
};

struct SCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 Pun;
  UINT16 Lun;
};

// Wwn and Lun are plain integers here. The Ex record below has the same offsets but keeps both as
// byte arrays in the opposite order, so the two cannot share a converter.
struct FIBRECHANNEL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 Wwn;
  UINT64 Lun;
};

struct FIBRECHANNELEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  // A byte array, not a UINT64, so that no code reads it as a native integer by mistake; it goes
  // through LoadBigEndian64 and StoreBigEndian64.
  UINT8 Wwn[8];  // most significant byte first
  UINT8 Lun[8];  // most significant byte first
};

struct I1394_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 UniqueId;
};

struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};

struct I2O_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Tid;
};

struct INFINIBAND_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ResourceFlags;
  // Handled as a GUID in both directions: written with %g and read by StoreParsedGuid.
  EFI_GUID PortGid;
  UINT64 ServiceId;
  UINT64 TargetPortId;
  UINT64 DeviceId;
};

struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HbaPortNumber;
  UINT16 PortMultiplierPortNumber;  // SATA_NO_PORT_MULTIPLIER: none
  UINT16 Lun;
};

// Differs from SAS_DEVICE_PATH in more than the missing GUID: there is no Reserved field, and
// address and LUN are byte arrays instead of integers. Only the two topology fields at the end
// have the same form.
struct SASEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SasAddress[8];  // most significant byte first
  UINT8 Lun[8];         // most significant byte first
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};

struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  // The text's first pair is Eui64[7] and its last is Eui64[0]. NvmeToText, NvmeFromText and
  // NvmeSettle each turn the order round and have to agree on it.
  UINT8 Eui64[8];  // the text shows these from the last byte down
};

struct UFS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Pun;
  UINT8 Lun;
};

struct SD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};

struct EMMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};

// A messaging vendor node carrying SasDeviceGuid.
struct SAS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  // Stands before the address in the node but comes last in the text.
  UINT32 Reserved;
  // A native integer, unlike the byte array of the SAS Ex record, so it is printed and parsed
  // without a change of byte order.
  UINT64 SasAddress;
  UINT64 Lun;
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};
#pragma pack(pop)

// NewFixedNode takes sizeof(Record) as the node's Length, so a change of size here would change
// the binary form of the nodes. The sizes and offsets below pin that form; offset 4 is the first
// byte behind the header.
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8, "ATAPI node");
FIELD_AT(ATAPI_DEVICE_PATH, PrimarySecondary, 4);
FIELD_AT(ATAPI_DEVICE_PATH, SlaveMaster, 5);
FIELD_AT(ATAPI_DEVICE_PATH, Lun, 6);

static_assert(sizeof(SCSI_DEVICE_PATH) == 8, "SCSI node");
FIELD_AT(SCSI_DEVICE_PATH, Pun, 4);
FIELD_AT(SCSI_DEVICE_PATH, Lun, 6);

static_assert(sizeof(FIBRECHANNEL_DEVICE_PATH) == 24, "Fibre Channel node");
FIELD_AT(FIBRECHANNEL_DEVICE_PATH, Reserved, 4);
FIELD_AT(FIBRECHANNEL_DEVICE_PATH, Wwn, 8);
FIELD_AT(FIBRECHANNEL_DEVICE_PATH, Lun, 16);

static_assert(sizeof(FIBRECHANNELEX_DEVICE_PATH) == 24, "Fibre Channel Ex node");
FIELD_AT(FIBRECHANNELEX_DEVICE_PATH, Reserved, 4);
FIELD_AT(FIBRECHANNELEX_DEVICE_PATH, Wwn, 8);
FIELD_AT(FIBRECHANNELEX_DEVICE_PATH, Lun, 16);

static_assert(sizeof(I1394_DEVICE_PATH) == 16, "1394 node");
FIELD_AT(I1394_DEVICE_PATH, Reserved, 4);
FIELD_AT(I1394_DEVICE_PATH, UniqueId, 8);

static_assert(sizeof(USB_DEVICE_PATH) == 6, "USB node");
FIELD_AT(USB_DEVICE_PATH, ParentPortNumber, 4);
FIELD_AT(USB_DEVICE_PATH, InterfaceNumber, 5);

static_assert(sizeof(I2O_DEVICE_PATH) == 8, "I2O node");
FIELD_AT(I2O_DEVICE_PATH, Tid, 4);

static_assert(sizeof(INFINIBAND_DEVICE_PATH) == 48, "InfiniBand node");
FIELD_AT(INFINIBAND_DEVICE_PATH, ResourceFlags, 4);
FIELD_AT(INFINIBAND_DEVICE_PATH, PortGid, 8);
FIELD_AT(INFINIBAND_DEVICE_PATH, ServiceId, 24);
FIELD_AT(INFINIBAND_DEVICE_PATH, TargetPortId, 32);
FIELD_AT(INFINIBAND_DEVICE_PATH, DeviceId, 40);

static_assert(sizeof(SATA_DEVICE_PATH) == 10, "SATA node");
FIELD_AT(SATA_DEVICE_PATH, HbaPortNumber, 4);
FIELD_AT(SATA_DEVICE_PATH, PortMultiplierPortNumber, 6);
FIELD_AT(SATA_DEVICE_PATH, Lun, 8);

static_assert(sizeof(SASEX_DEVICE_PATH) == 24, "SAS Ex node");
FIELD_AT(SASEX_DEVICE_PATH, SasAddress, 4);
FIELD_AT(SASEX_DEVICE_PATH, Lun, 12);
FIELD_AT(SASEX_DEVICE_PATH, DeviceTopology, 20);
FIELD_AT(SASEX_DEVICE_PATH, RelativeTargetPort, 22);

static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16, "NVMe namespace node");
FIELD_AT(NVME_NAMESPACE_DEVICE_PATH, NamespaceId, 4);
FIELD_AT(NVME_NAMESPACE_DEVICE_PATH, Eui64, 8);

static_assert(sizeof(UFS_DEVICE_PATH) == 6, "UFS node");
FIELD_AT(UFS_DEVICE_PATH, Pun, 4);
FIELD_AT(UFS_DEVICE_PATH, Lun, 5);

static_assert(sizeof(SD_DEVICE_PATH) == 5, "SD node");
FIELD_AT(SD_DEVICE_PATH, SlotNumber, 4);

static_assert(sizeof(EMMC_DEVICE_PATH) == 5, "eMMC node");
FIELD_AT(EMMC_DEVICE_PATH, SlotNumber, 4);

// 4 header, 16 GUID, 4 reserved, 8 address, 8 LUN, 2 topology and 2 target port bytes make 44.
static_assert(sizeof(SAS_DEVICE_PATH) == 44, "SAS vendor node");
FIELD_AT(SAS_DEVICE_PATH, Guid, 4);
FIELD_AT(SAS_DEVICE_PATH, Reserved, 20);
FIELD_AT(SAS_DEVICE_PATH, SasAddress, 24);
FIELD_AT(SAS_DEVICE_PATH, Lun, 32);
FIELD_AT(SAS_DEVICE_PATH, DeviceTopology, 40);
FIELD_AT(SAS_DEVICE_PATH, RelativeTargetPort, 42);

// Read both ways: the node-to-text side looks up the flag bit.
constexpr KEYWORD_VALUE kChannelWords[] = {{u"Primary", 0}, {u"Secondary", 1}};
// KeywordOrNumber takes a word or a number for these parameters, so "Slave" and "1" store the same
// value.
constexpr KEYWORD_VALUE kDriveWords[] = {{u"Master", 0}, {u"Slave", 1}};
constexpr KEYWORD_VALUE kLocationWords[] = {{u"Internal", 0}, {u"External", 1}};
constexpr KEYWORD_VALUE kConnectionWords[] = {{u"Direct", 0}, {u"Expanded", 1}};
// ValueKeyword is handed the result of a comparison, 0 or 1, so each table needs a word for both.
static_assert(ARRAY_SIZE(kChannelWords) == 2 && ARRAY_SIZE(kDriveWords) == 2, "two ATAPI words each");
static_assert(ARRAY_SIZE(kLocationWords) == 2 && ARRAY_SIZE(kConnectionWords) == 2, "two SAS words each");

// Shared by both SAS forms. A device type other than the three words is the raw topology
// word, so any value (reserved bits included) can be written and read back.
UINT16 EFIAPI ParseSasTopology(const CHAR16* DeviceType, const CHAR16* Location, const CHAR16* Connection,
                               const CHAR16* DriveBay) {
  // The other three parameters are not looked at here, nor when the device type is a raw number.
  if (TextEquals(DeviceType, u"NoTopology")) return 0;
  BOOLEAN Sata = TextEquals(DeviceType, u"SATA");
  // This is the way back for words AppendSasTopology cannot name: it writes 0x0083 as
  // "0x83,0,0,0", and the first parameter alone restores 0x0083. Only the low 16 bits of the
  // number are kept.
  if (!Sata && !TextEquals(DeviceType, u"SAS")) return (UINT16)ParseUint(DeviceType);

  // Bay 0 stands for the one-byte form, which has no bay; any other bay is stored less one. Bay 5
  // gives (5 - 1) << 8 | 2 = 0x0402. The number is cut to 16 bits before the test, so 65536 counts
  // as bay 0.
  UINT16 Bay = (UINT16)ParseUint(DriveBay);
  // Bay 257 keeps only the low 8 bits of 256 in bits 8-15: the shift is cut to 16 bits.
  UINTN Topology = Bay == 0 ? SAS_TOPOLOGY_ONE_BYTE
                            : ((((UINTN)Bay - 1) << SAS_TOPOLOGY_BAY_SHIFT) | SAS_TOPOLOGY_TWO_BYTES);
  // The flags are added to either form. "SATA,External,Expanded,5" builds 0x0402 | 0x10 | 0x20 |
  // 0x40 = 0x0472.
  if (Sata) Topology |= SAS_TOPOLOGY_SATA;
  // Only the lowest bit of a location number counts: 2 is stored as internal, 3 as external. The
  // mask keeps a larger number out of the connection bits.
  Topology |= (KeywordOrNumber(Location, kLocationWords) & 1) << SAS_TOPOLOGY_LOCATION_SHIFT;
  // A connection number of 2 or 3 reaches the reserved bit 7.
  Topology |= (KeywordOrNumber(Connection, kConnectionWords) & 3) << SAS_TOPOLOGY_CONNECTION_SHIFT;
  // Drops what the bay shift pushed past bit 15. Bay 257 makes 0x10002, which becomes 0x0002 and
  // is shown as bay 1.
  return (UINT16)Topology;
}

// Writes device type, location, connection and drive bay. Ending is "," in the SAS form,
// where Reserved follows, and "" in the SAS Ex form.
VOID EFIAPI AppendSasTopology(TEXT_BUFFER* Buffer, UINT16 Topology, const CHAR16* Ending) {
  UINTN Amount = Topology & SAS_TOPOLOGY_AMOUNT;
  // The reserved bit is part of this test, so 0x0080 goes on to the raw form instead of being
  // written as no topology. The remaining flags and the bay byte do not count without an amount:
  // 0x0020 is written as NoTopology too.
  if ((Topology & (SAS_TOPOLOGY_AMOUNT | SAS_TOPOLOGY_RESERVED)) == 0) {
    AppendText(Buffer, u"NoTopology,0,0,0%s", Ending);
    return;
  }
  // Amounts 3 to 15 and the reserved bit have no words, so the whole topology word is written as a
  // number. The three zeros keep the parameter count the same in every form, and with it the place
  // of the Reserved parameter that follows in the SAS form.
  if (Amount > SAS_TOPOLOGY_TWO_BYTES || (Topology & SAS_TOPOLOGY_RESERVED) != 0) {
    AppendText(Buffer, u"0x%x,0,0,0%s", (UINTN)Topology, Ending);
    return;
  }
  const CHAR16* DeviceType = (Topology & SAS_TOPOLOGY_SATA) != 0 ? u"SATA" : u"SAS";
  const CHAR16* Location = ValueKeyword((Topology & SAS_TOPOLOGY_EXTERNAL) != 0, kLocationWords);
  const CHAR16* Connection = ValueKeyword((Topology & SAS_TOPOLOGY_EXPANDED) != 0, kConnectionWords);
  // The second byte carries nothing in this form and is not shown. The 0 written for the bay makes
  // ParseSasTopology choose the one-byte form again.
  if (Amount == SAS_TOPOLOGY_ONE_BYTE) {
    AppendText(Buffer, u"%s,%s,%s,0%s", DeviceType, Location, Connection, Ending);
    return;
  }
  // Undoes the "less one" of ParseSasTopology: 0x0472 has 4 in its high byte and shows bay 0x5.
  // The result lies between 1 and 256, so it cannot be taken for the 0 of the one-byte form.
  AppendText(Buffer, u"%s,%s,%s,0x%x%s", DeviceType, Location, Connection,
             (UINTN)(Topology >> SAS_TOPOLOGY_BAY_SHIFT) + 1, Ending);
}

// The nodes made only of number fields.
constexpr FIELD_NODE_FORM kScsiForm = {
    u"Scsi(0x%x,0x%x)", MESSAGING_DEVICE_PATH, MSG_SCSI_DP, sizeof(SCSI_DEVICE_PATH), 2,
    {NODE_FIELD_OF(SCSI_DEVICE_PATH, Pun), NODE_FIELD_OF(SCSI_DEVICE_PATH, Lun)}};
// In each form the conversions of the format, the field count and the field list must agree in
// number and order. These two fields are 64 bits wide, hence %lx. Reserved has no entry and so
// does not appear in the text.
constexpr FIELD_NODE_FORM kFibreForm = {
    u"Fibre(0x%lx,0x%lx)", MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, sizeof(FIBRECHANNEL_DEVICE_PATH), 2,
    {NODE_FIELD_OF(FIBRECHANNEL_DEVICE_PATH, Wwn), NODE_FIELD_OF(FIBRECHANNEL_DEVICE_PATH, Lun)}};
constexpr FIELD_NODE_FORM kUfsForm = {
    u"UFS(0x%x,0x%x)", MESSAGING_DEVICE_PATH, MSG_UFS_DP, sizeof(UFS_DEVICE_PATH), 2,
    {NODE_FIELD_OF(UFS_DEVICE_PATH, Pun), NODE_FIELD_OF(UFS_DEVICE_PATH, Lun)}};
constexpr FIELD_NODE_FORM kSdForm = {
    u"SD(0x%x)", MESSAGING_DEVICE_PATH, MSG_SD_DP, sizeof(SD_DEVICE_PATH), 1,
    {NODE_FIELD_OF(SD_DEVICE_PATH, SlotNumber)}};
constexpr FIELD_NODE_FORM kEmmcForm = {
    u"eMMC(0x%x)", MESSAGING_DEVICE_PATH, MSG_EMMC_DP, sizeof(EMMC_DEVICE_PATH), 1,
    {NODE_FIELD_OF(EMMC_DEVICE_PATH, SlotNumber)}};
constexpr FIELD_NODE_FORM kUsbForm = {
    u"USB(0x%x,0x%x)", MESSAGING_DEVICE_PATH, MSG_USB_DP, sizeof(USB_DEVICE_PATH), 2,
    {NODE_FIELD_OF(USB_DEVICE_PATH, ParentPortNumber), NODE_FIELD_OF(USB_DEVICE_PATH, InterfaceNumber)}};
constexpr FIELD_NODE_FORM kI2oForm = {
    u"I2O(0x%x)", MESSAGING_DEVICE_PATH, MSG_I2O_DP, sizeof(I2O_DEVICE_PATH), 1,
    {NODE_FIELD_OF(I2O_DEVICE_PATH, Tid)}};

}  // namespace

// The extern declaration in SasVendor.h gives this constant external linkage; without it, a const
// at namespace scope would be private to this source file. The vendor family needs it to recognise
// SAS nodes, and SasFromText to write them.
const EFI_GUID SasDeviceGuid = {0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};

// The converters are reached through the family's table alone; SasToText, which the vendor
// family calls, stands outside their namespace.
namespace {

// ------------------------------------------------------------------------------- ATAPI

VOID EFIAPI AtaToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  // For a node shorter than the record the generic form takes the place of this one, so on NULL
  // the converter adds nothing more. The other converters start the same way.
  auto* Ata = NodeRecord<ATAPI_DEVICE_PATH>(Buffer, Node);
  if (Ata == NULL) return;
  // The display form keeps only the LUN; read back, it lands in PrimarySecondary.
  if (DisplayOnly) {
    AppendText(Buffer, u"Ata(0x%x)", (UINTN)Ata->Lun);
    return;
  }
  // Only 1 selects the second word, so any other byte is shown as Primary or Master. A stored 2
  // therefore comes back as 0 after a trip through the text.
  AppendText(Buffer, u"Ata(%s,%s,0x%x)", ValueKeyword(Ata->PrimarySecondary == 1, kChannelWords),
             ValueKeyword(Ata->SlaveMaster == 1, kDriveWords), (UINTN)Ata->Lun);
}

// NextParam writes a NUL over each comma, so Text must be writable and is cut up afterwards.
// Parameters missing at the end arrive as empty strings, never NULL, and need no check.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AtaFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* Channel = NextParam(&Cursor);
  CHAR16* Drive = NextParam(&Cursor);
  CHAR16* Lun = NextParam(&Cursor);
  auto* Ata = NewFixedNode<ATAPI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP);
  if (Ata == NULL) return NULL;
  // A number is accepted in place of the word and cut to 8 bits. It is stored as it stands, so 2
  // stays 2 in the node even though AtaToText shows it as Primary.
  Ata->PrimarySecondary = (UINT8)KeywordOrNumber(Channel, kChannelWords);
  Ata->SlaveMaster = (UINT8)KeywordOrNumber(Drive, kDriveWords);
  // The low 16 bits are kept: 0x10001 stores 1. A number too large for 64 bits reads as all ones
  // and stores 0xFFFF.
  Ata->Lun = (UINT16)ParseUint(Lun);
  return &Ata->Header;
}

// -------------------------------------------------------------------------------- SCSI

// ----------------------------------------------------------------------- Fibre Channel

// -------------------------------------------------------------------- Fibre Channel Ex

// Sixteen zero-filled digits of the most-significant-first value are the eight bytes in
// memory order, two digits each, written in one append.
VOID EFIAPI FibreExToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Fibre = NodeRecord<FIBRECHANNELEX_DEVICE_PATH>(Buffer, Node);
  if (Fibre == NULL) return;
  // Wwn bytes 01 02 03 04 05 06 07 08 are loaded as 0x0102030405060708 and so appear in the text
  // in their memory order.
  AppendText(Buffer, u"FibreEx(0x%016lx,0x%016lx)", LoadBigEndian64(Fibre->Wwn), LoadBigEndian64(Fibre->Lun));
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI FibreExFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* Wwn = NextParam(&Cursor);
  CHAR16* Lun = NextParam(&Cursor);
  // The node arrives zero-filled, which is what sets Reserved: the text has no parameter for it.
  auto* Fibre = NewFixedNode<FIBRECHANNELEX_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP);
  if (Fibre == NULL) return NULL;
  // The parser delivers a native integer while the fields hold the most significant byte first, so
  // each value takes a detour through this variable.
  UINT64 Value;
  ParseUint64(Wwn, &Value);
  // "0x12" is stored as seven zero bytes followed by 12.
  StoreBigEndian64(Fibre->Wwn, Value);
  ParseUint64(Lun, &Value);
  StoreBigEndian64(Fibre->Lun, Value);
  return &Fibre->Header;
}

// --------------------------------------------------------------------------------- SAS

VOID EFIAPI SasExToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Sas = NodeRecord<SASEX_DEVICE_PATH>(Buffer, Node);
  if (Sas == NULL) return;
  // The target port comes before the topology in the text, although it is the last field of the
  // node. The trailing comma leads over to the four parameters AppendSasTopology writes.
  AppendText(Buffer, u"SasEx(0x%016lx,0x%016lx,0x%x,", LoadBigEndian64(Sas->SasAddress), LoadBigEndian64(Sas->Lun),
             (UINTN)Sas->RelativeTargetPort);
  AppendSasTopology(Buffer, Sas->DeviceTopology, u"");
  AppendText(Buffer, u")");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI SasExFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  // Each call moves the shared cursor on, so the order of these lines is the order of the text.
  // Swapping two of them would swap the parameters' meaning.
  CHAR16* Address = NextParam(&Cursor);
  CHAR16* Lun = NextParam(&Cursor);
  CHAR16* TargetPort = NextParam(&Cursor);
  CHAR16* DeviceType = NextParam(&Cursor);
  CHAR16* Location = NextParam(&Cursor);
  CHAR16* Connection = NextParam(&Cursor);
  CHAR16* DriveBay = NextParam(&Cursor);
  auto* Sas = NewFixedNode<SASEX_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SASEX_DP);
  if (Sas == NULL) return NULL;
  UINT64 Value;
  ParseUint64(Address, &Value);
  StoreBigEndian64(Sas->SasAddress, Value);
  ParseUint64(Lun, &Value);
  StoreBigEndian64(Sas->Lun, Value);
  Sas->RelativeTargetPort = (UINT16)ParseUint(TargetPort);
  // The four pieces are passed on as text because the first one decides whether the others count
  // at all.
  Sas->DeviceTopology = ParseSasTopology(DeviceType, Location, Connection, DriveBay);
  return &Sas->Header;
}

}  // namespace

// VendorToText has matched the GUID; the Length is checked here before any SAS field is read.
VOID EFIAPI SasToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  auto* Sas = NodeRecord<SAS_DEVICE_PATH>(Buffer, Node);
  if (Sas == NULL) return;
  // Address and LUN are native integers here and are written without leading zeros, whereas SasEx
  // pads them to sixteen digits.
  AppendText(Buffer, u"SAS(0x%lx,0x%lx,0x%x,", Sas->SasAddress, Sas->Lun, (UINTN)Sas->RelativeTargetPort);
  AppendSasTopology(Buffer, Sas->DeviceTopology, u",");
  // Reserved closes the text. SasFromText reads it back as the eighth parameter.
  AppendText(Buffer, u"0x%x)", (UINTN)Sas->Reserved);
}

namespace {

EFI_DEVICE_PATH_PROTOCOL* EFIAPI SasFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* Address = NextParam(&Cursor);
  CHAR16* Lun = NextParam(&Cursor);
  CHAR16* TargetPort = NextParam(&Cursor);
  CHAR16* DeviceType = NextParam(&Cursor);
  CHAR16* Location = NextParam(&Cursor);
  CHAR16* Connection = NextParam(&Cursor);
  CHAR16* DriveBay = NextParam(&Cursor);
  CHAR16* Reserved = NextParam(&Cursor);
  // The result is an ordinary messaging vendor node, with no subtype of its own. Only the GUID
  // copied in below marks it as SAS.
  auto* Sas = NewFixedNode<SAS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP);
  if (Sas == NULL) return NULL;
  // Without this GUID the node would not be recognised as SAS on the way back to text, and
  // SasToText would not be called for it.
  CopyMayOverlap(&Sas->Guid, &SasDeviceGuid, sizeof(Sas->Guid));
  // The field is an integer in native order, so the parser stores straight into it, with no
  // StoreBigEndian64 as in SasExFromText.
  ParseUint64(Address, &Sas->SasAddress);
  ParseUint64(Lun, &Sas->Lun);
  Sas->RelativeTargetPort = (UINT16)ParseUint(TargetPort);
  Sas->DeviceTopology = ParseSasTopology(DeviceType, Location, Connection, DriveBay);
  Sas->Reserved = (UINT32)ParseUint(Reserved);
  return &Sas->Header;
}

// --------------------------------------------------------------- NVM Express namespace

VOID EFIAPI NvmeToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Nvme = NodeRecord<NVME_NAMESPACE_DEVICE_PATH>(Buffer, Node);
  if (Nvme == NULL) return;
  // Stored bytes 01 02 03 04 05 06 07 08 are written as 08-07-06-05-04-03-02-01.
  const UINT8* Id = Nvme->Eui64;
  AppendText(Buffer, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", (UINTN)Nvme->NamespaceId, (UINTN)Id[7],
             (UINTN)Id[6], (UINTN)Id[5], (UINTN)Id[4], (UINTN)Id[3], (UINTN)Id[2], (UINTN)Id[1], (UINTN)Id[0]);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI NvmeFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* NamespaceText = NextParam(&Cursor);
  // The identifier is split in two stages: the comma ends it here, and the loop below cuts it at
  // its dashes with a cursor of its own.
  CHAR16* Identifier = NextParam(&Cursor);
  auto* Nvme = NewFixedNode<NVME_NAMESPACE_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP);
  if (Nvme == NULL) return NULL;
  Nvme->NamespaceId = (UINT32)ParseUint(NamespaceText);
  // The first piece is the most significant byte, stored last; text after the eighth is ignored.
  CHAR16* PieceCursor = Identifier;
  // Index runs from 8 down to 1 and is used less one: counting an unsigned value down to 0
  // inclusive would wrap and never end. An identifier with fewer than eight pieces still passes
  // all eight rounds, the later ones on empty pieces.
  for (UINTN Index = sizeof(Nvme->Eui64); Index > 0; --Index) {
    // Reset in each round, so that no piece can inherit the value of the one before it.
    UINTN Value = 0;
    ParseHex(NextPiece(&PieceCursor, u'-'), NULL, &Value);
    // Only the low 8 bits of a piece are kept: "1ff" stores ff.
    Nvme->Eui64[Index - 1] = (UINT8)Value;
  }
  return &Nvme->Header;
}

// --------------------------------------------------------------------------------- UFS

// ---------------------------------------------------------------------------------- SD

// -------------------------------------------------------------------------------- eMMC

// -------------------------------------------------------------------------------- 1394

VOID EFIAPI I1394ToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* I1394 = NodeRecord<I1394_DEVICE_PATH>(Buffer, Node);
  if (I1394 == NULL) return;
  // Always sixteen digits and no 0x in front, so the reader has to know that the number is
  // hexadecimal.
  AppendText(Buffer, u"I1394(%016lx)", I1394->UniqueId);
}

// The unique id is always hexadecimal, with or without 0x.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI I1394FromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* UniqueId = NextParam(&Cursor);
  auto* I1394 = NewFixedNode<I1394_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_1394_DP);
  if (I1394 == NULL) return NULL;
  // ParseUint would not do here: it takes digits without 0x as decimal, so an id of 16, written as
  // 0000000000000010, would come back as 10.
  I1394->UniqueId = HexTextValue(UniqueId);
  return &I1394->Header;
}

// --------------------------------------------------------------------------------- USB

// -------------------------------------------------------------------------------- SATA

VOID EFIAPI SataToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Sata = NodeRecord<SATA_DEVICE_PATH>(Buffer, Node);
  if (Sata == NULL) return;
  // A missing port multiplier is written as the number 0xFFFF, not as an empty parameter. Both
  // spellings give the same node when read.
  AppendText(Buffer, u"Sata(0x%x,0x%x,0x%x)", (UINTN)Sata->HbaPortNumber, (UINTN)Sata->PortMultiplierPortNumber,
             (UINTN)Sata->Lun);
}

// Only an empty port multiplier parameter means none; a blank reads as 0.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI SataFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* HbaPort = NextParam(&Cursor);
  CHAR16* MultiplierPort = NextParam(&Cursor);
  CHAR16* Lun = NextParam(&Cursor);
  auto* Sata = NewFixedNode<SATA_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_SATA_DP);
  if (Sata == NULL) return NULL;
  Sata->HbaPortNumber = (UINT16)ParseUint(HbaPort);
  // A parameter that is left out altogether is an empty piece as well, so "Sata(0x1)" and
  // "Sata(0x1,,0x0)" both store 0xFFFF here.
  Sata->PortMultiplierPortNumber =
      MultiplierPort[0] == 0 ? (UINT16)SATA_NO_PORT_MULTIPLIER : (UINT16)ParseUint(MultiplierPort);
  Sata->Lun = (UINT16)ParseUint(Lun);
  return &Sata->Header;
}

// --------------------------------------------------------------------------------- I2O

// -------------------------------------------------------------------------- InfiniBand

VOID EFIAPI InfinibandToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Infiniband = NodeRecord<INFINIBAND_DEVICE_PATH>(Buffer, Node);
  if (Infiniband == NULL) return;
  // %g takes the address of the GUID, while the other conversions take values; arguments and
  // conversions must stay in step.
  AppendText(Buffer, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)", (UINTN)Infiniband->ResourceFlags,
             &Infiniband->PortGid, Infiniband->ServiceId, Infiniband->TargetPortId, Infiniband->DeviceId);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI InfinibandFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* Flags = NextParam(&Cursor);
  // A GUID's text is joined by dashes and holds no comma, so it arrives here as one parameter.
  CHAR16* Gid = NextParam(&Cursor);
  CHAR16* ServiceId = NextParam(&Cursor);
  CHAR16* TargetPortId = NextParam(&Cursor);
  CHAR16* DeviceId = NextParam(&Cursor);
  auto* Infiniband = NewFixedNode<INFINIBAND_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP);
  if (Infiniband == NULL) return NULL;
  Infiniband->ResourceFlags = (UINT32)ParseUint(Flags);
  // A text that is no GUID does not fail the node: it is still built, with a zero PortGid.
  StoreParsedGuid(&Infiniband->PortGid, Gid);
  ParseUint64(ServiceId, &Infiniband->ServiceId);
  ParseUint64(TargetPortId, &Infiniband->TargetPortId);
  ParseUint64(DeviceId, &Infiniband->DeviceId);
  return &Infiniband->Header;
}

// ---------------------------------------------------------------------- the family's kinds

// Each kind's place in NodeToTextTable, its type, subtype and converter; its keyword's place
// in TextToNodeTable, the keyword and converter. The SAS vendor form has a keyword only: its
// node is written by the vendor row.
constexpr NODE_KIND kStorageBusKinds[] = {
    NodeAndKeyword(9,  MESSAGING_DEVICE_PATH, MSG_ATAPI_DP,          AtaToText,        20, u"Ata",        AtaFromText),
    FieldKind<&kScsiForm>(10, 21, u"Scsi"),
    FieldKind<&kFibreForm>(11, 22, u"Fibre"),
    NodeAndKeyword(12, MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP, FibreExToText,    23, u"FibreEx",    FibreExFromText),
    NodeAndKeyword(13, MESSAGING_DEVICE_PATH, MSG_SASEX_DP,          SasExToText,      35, u"SasEx",      SasExFromText),
    NodeAndKeyword(14, MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, NvmeToText,       36, u"NVMe",       NvmeFromText),
    FieldKind<&kUfsForm>(15, 37, u"UFS"),
    FieldKind<&kSdForm>(16, 38, u"SD"),
    FieldKind<&kEmmcForm>(17, 39, u"eMMC"),
    NodeAndKeyword(18, MESSAGING_DEVICE_PATH, MSG_1394_DP,           I1394ToText,      24, u"I1394",      I1394FromText),
    FieldKind<&kUsbForm>(19, 25, u"USB"),
    NodeAndKeyword(23, MESSAGING_DEVICE_PATH, MSG_SATA_DP,           SataToText,       85, u"Sata",       SataFromText),
    FieldKind<&kI2oForm>(24, 26, u"I2O"),
    NodeAndKeyword(28, MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP,     InfinibandToText, 27, u"Infiniband", InfinibandFromText),
    KeywordOnly(34, u"SAS", SasFromText),
};

#ifdef FIRMWARE_HOST_BUILD
// ------------------------------------------------------------------- the family's settlers

BOOLEAN NvmeSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                   SETTLE_CURSOR* Params) {
  auto* Nvme = SettleRecord<NVME_NAMESPACE_DEVICE_PATH>(Node, Keyword, KeywordLength, u"NVMe");
  if (Nvme == NULL) return FALSE;
  UINT8 Shown[sizeof(Nvme->Eui64)];
  // Brings the identifier into the order of the text, Shown[0] = Eui64[7], as NvmeToText prints
  // it.
  for (UINTN Index = 0; Index < sizeof(Shown); ++Index) Shown[Index] = Nvme->Eui64[sizeof(Shown) - 1 - Index];
  // The helpers share one cursor, so they must be called in the order of the text's parameters.
  // The && chain keeps that order and stops at the first FALSE.
  return SettleNumber(Params, Nvme->NamespaceId) && SettleHexBytes(Params, Shown, sizeof(Shown), 1, u'-') &&
         SettleRest(Params);
}

BOOLEAN SataSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                   SETTLE_CURSOR* Params) {
  auto* Sata = SettleRecord<SATA_DEVICE_PATH>(Node, Keyword, KeywordLength, u"Sata");
  // The record is tested first because the fields are read through it. The port multiplier is
  // handled as a plain number even when it is 0xFFFF, the way SataToText writes it.
  return Sata != NULL && SettleNumber(Params, Sata->HbaPortNumber) && SettleNumber(Params, Sata->PortMultiplierPortNumber) &&
         SettleNumber(Params, Sata->Lun) && SettleRest(Params);
}

// Not every kind above has a row: Ata, FibreEx, SasEx, I1394, Infiniband and SAS have none. The
// field nodes use the same form objects as their converters, so a change to a form reaches both;
// NvmeSettle and SataSettle must be kept in step with their converters by hand.
constexpr NODE_SETTLE_ROW kStorageBusSettlers[] = {
    FieldSettleRow<&kScsiForm>(),
    FieldSettleRow<&kFibreForm>(),
    {MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, NvmeSettle},
    FieldSettleRow<&kUfsForm>(),
    FieldSettleRow<&kSdForm>(),
    FieldSettleRow<&kEmmcForm>(),
    FieldSettleRow<&kUsbForm>(),
    {MESSAGING_DEVICE_PATH, MSG_SATA_DP,           SataSettle},
    FieldSettleRow<&kI2oForm>(),
};
#endif

}  // namespace
