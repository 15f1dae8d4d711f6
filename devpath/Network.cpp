// Network nodes: MAC, IPv4, IPv6, iSCSI, VLAN, DNS, URI, Bluetooth, Wi-Fi, Bluetooth LE.
#include "devpath/Converters.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/AddressParse.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "support/Print.h"

#define MSG_MAC_ADDR_DP 0x0B
#define MSG_IPV4_DP 0x0C
#define MSG_IPV6_DP 0x0D
#define MSG_ISCSI_DP 0x13
#define MSG_VLAN_DP 0x14
#define MSG_URI_DP 0x18
#define MSG_BLUETOOTH_DP 0x1B
#define MSG_WIFI_DP 0x1C
#define MSG_BLUETOOTH_LE_DP 0x1E
#define MSG_DNS_DP 0x1F

#pragma pack(push, 1)
struct MAC_ADDR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_MAC_ADDRESS MacAddress;
  UINT8 IfType;
};

struct IPV4_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv4_ADDRESS LocalIpAddress;
  EFI_IPv4_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  UINT8 StaticIpAddress;
  EFI_IPv4_ADDRESS GatewayIpAddress;  // gateway and mask exist only at full length
  EFI_IPv4_ADDRESS SubnetMask;
};

struct IPV6_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv6_ADDRESS LocalIpAddress;
  EFI_IPv6_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  UINT8 IpAddressOrigin;
  UINT8 PrefixLength;  // prefix and gateway exist only at full length
  EFI_IPv6_ADDRESS GatewayIpAddress;
};

// The target name, n ASCII characters and a zero byte, follows the fixed part.
struct ISCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 NetworkProtocol;
  UINT16 LoginOption;
  UINT8 Lun[8];  // most significant byte first
  UINT16 TargetPortalGroupTag;
};

struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VlanId;
};

// One 16-byte address slot per server follows the family byte.
struct DNS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 IsIPv6;
};

// The URI bytes follow the header, without a terminator.
struct URI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
};

struct BLUETOOTH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];
};

struct WIFI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Ssid[32];  // no terminator when all 32 bytes are used
};

struct BLUETOOTH_LE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];
  UINT8 AddressType;
};
#pragma pack(pop)

static_assert(sizeof(MAC_ADDR_DEVICE_PATH) == 37, "MAC node");
static_assert(__builtin_offsetof(MAC_ADDR_DEVICE_PATH, MacAddress) == 4, "MAC address");
static_assert(__builtin_offsetof(MAC_ADDR_DEVICE_PATH, IfType) == 36, "MAC interface type");

static_assert(sizeof(IPV4_DEVICE_PATH) == 27, "IPv4 node");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, LocalIpAddress) == 4, "IPv4 local address");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, RemoteIpAddress) == 8, "IPv4 remote address");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, LocalPort) == 12, "IPv4 local port");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, RemotePort) == 14, "IPv4 remote port");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, Protocol) == 16, "IPv4 protocol");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, StaticIpAddress) == 18, "IPv4 static flag");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, GatewayIpAddress) == 19, "IPv4 gateway");
static_assert(__builtin_offsetof(IPV4_DEVICE_PATH, SubnetMask) == 23, "IPv4 subnet mask");

static_assert(sizeof(IPV6_DEVICE_PATH) == 60, "IPv6 node");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, LocalIpAddress) == 4, "IPv6 local address");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, RemoteIpAddress) == 20, "IPv6 remote address");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, LocalPort) == 36, "IPv6 local port");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, RemotePort) == 38, "IPv6 remote port");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, Protocol) == 40, "IPv6 protocol");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, IpAddressOrigin) == 42, "IPv6 origin");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, PrefixLength) == 43, "IPv6 prefix length");
static_assert(__builtin_offsetof(IPV6_DEVICE_PATH, GatewayIpAddress) == 44, "IPv6 gateway");

static_assert(sizeof(ISCSI_DEVICE_PATH) == 18, "iSCSI fixed part");
static_assert(__builtin_offsetof(ISCSI_DEVICE_PATH, NetworkProtocol) == 4, "iSCSI protocol");
static_assert(__builtin_offsetof(ISCSI_DEVICE_PATH, LoginOption) == 6, "iSCSI login options");
static_assert(__builtin_offsetof(ISCSI_DEVICE_PATH, Lun) == 8, "iSCSI LUN");
static_assert(__builtin_offsetof(ISCSI_DEVICE_PATH, TargetPortalGroupTag) == 16, "iSCSI portal group");

static_assert(sizeof(VLAN_DEVICE_PATH) == 6, "VLAN node");
static_assert(__builtin_offsetof(VLAN_DEVICE_PATH, VlanId) == 4, "VLAN identifier");

static_assert(sizeof(DNS_DEVICE_PATH) == 5, "DNS fixed part");
static_assert(__builtin_offsetof(DNS_DEVICE_PATH, IsIPv6) == 4, "DNS family");

static_assert(sizeof(URI_DEVICE_PATH) == 4, "URI fixed part");

static_assert(sizeof(BLUETOOTH_DEVICE_PATH) == 10, "Bluetooth node");
static_assert(__builtin_offsetof(BLUETOOTH_DEVICE_PATH, Address) == 4, "Bluetooth address");

static_assert(sizeof(WIFI_DEVICE_PATH) == 36, "Wi-Fi node");
static_assert(__builtin_offsetof(WIFI_DEVICE_PATH, Ssid) == 4, "Wi-Fi SSID");

static_assert(sizeof(BLUETOOTH_LE_DEVICE_PATH) == 11, "Bluetooth LE node");
static_assert(__builtin_offsetof(BLUETOOTH_LE_DEVICE_PATH, Address) == 4, "Bluetooth LE address");
static_assert(__builtin_offsetof(BLUETOOTH_LE_DEVICE_PATH, AddressType) == 10, "Bluetooth LE type");

namespace {

// Login option bits of the iSCSI node.
const UINT16 ISCSI_HEADER_DIGEST_CRC32C = 0x0002;
const UINT16 ISCSI_DATA_DIGEST_CRC32C = 0x0008;
const UINT16 ISCSI_AUTH_NONE = 0x0800;
const UINT16 ISCSI_AUTH_CHAP_UNI = 0x1000;

const UINTN IP_PROTOCOL_TCP = 6;
const UINTN IP_PROTOCOL_UDP = 17;

const UINTN DNS_SLOT_SIZE = 16;
// 5 + 16 * 4095 = 65525 is the largest DNS node a 16-bit Length holds.
const UINTN DNS_MAX_SLOTS = (MAX_NODE_LENGTH - sizeof(DNS_DEVICE_PATH)) / DNS_SLOT_SIZE;
// Widest slot text: an IPv6 address (39 characters) and its comma.
const UINTN DNS_SLOT_TEXT = 40;

const UINTN ISCSI_MAX_NAME = MAX_NODE_LENGTH - sizeof(ISCSI_DEVICE_PATH) - 1;  // 65516
const UINTN URI_MAX_LENGTH = MAX_NODE_LENGTH - sizeof(URI_DEVICE_PATH);        // 65531
const UINTN WIFI_SSID_LENGTH = sizeof(WIFI_DEVICE_PATH::Ssid);
const UINTN BLUETOOTH_ADDRESS_DIGITS = 12;

const CHAR16 Ipv4Format[] = u"%d.%d.%d.%d";
const CHAR16 Ipv6Format[] = u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x";

#define IPV4_BYTES(A) (UINTN)(A)[0], (UINTN)(A)[1], (UINTN)(A)[2], (UINTN)(A)[3]
#define IPV6_BYTES(A)                                                                        \
  (UINTN)(A)[0], (UINTN)(A)[1], (UINTN)(A)[2], (UINTN)(A)[3], (UINTN)(A)[4], (UINTN)(A)[5],  \
      (UINTN)(A)[6], (UINTN)(A)[7], (UINTN)(A)[8], (UINTN)(A)[9], (UINTN)(A)[10],            \
      (UINTN)(A)[11], (UINTN)(A)[12], (UINTN)(A)[13], (UINTN)(A)[14], (UINTN)(A)[15]

const KEYWORD_VALUE IpProtocolWords[] = {
    {u"UDP", IP_PROTOCOL_UDP},
    {u"TCP", IP_PROTOCOL_TCP},
};

UINTN ParseIpProtocol(const CHAR16* Text) {
  return KeywordOrNumber(Text, IpProtocolWords, sizeof(IpProtocolWords) / sizeof(IpProtocolWords[0]));
}

VOID AppendIpProtocol(TEXT_BUFFER* Buffer, UINTN Protocol) {
  if (Protocol == IP_PROTOCOL_TCP) {
    AppendText(Buffer, u",TCP");
    return;
  }
  if (Protocol == IP_PROTOCOL_UDP) {
    AppendText(Buffer, u",UDP");
    return;
  }
  AppendText(Buffer, u",0x%x", Protocol);
}

VOID AppendIpv6Address(TEXT_BUFFER* Buffer, const EFI_IPv6_ADDRESS* Address) {
  AppendText(Buffer, Ipv6Format, IPV6_BYTES(Address->Addr));
}

// Interface types 0 and 1 carry a 6-byte address; every other type uses the whole field.
UINTN MacAddressLength(UINT8 IfType) { return IfType <= 1 ? 6 : sizeof(EFI_MAC_ADDRESS); }

}  // namespace

// ---- MAC address

VOID EFIAPI MacToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(MAC_ADDR_DEVICE_PATH))) return;
  const MAC_ADDR_DEVICE_PATH* Mac = (const MAC_ADDR_DEVICE_PATH*)Node;
  AppendText(Buffer, u"MAC(");
  AppendHexBytes(Buffer, Mac->MacAddress.Addr, MacAddressLength(Mac->IfType));
  AppendText(Buffer, u",0x%x)", (UINTN)Mac->IfType);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI MacFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* AddressText = NextParam(&Cursor);
  const CHAR16* IfTypeText = NextParam(&Cursor);
  MAC_ADDR_DEVICE_PATH* Mac =
      (MAC_ADDR_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, sizeof(MAC_ADDR_DEVICE_PATH));
  if (Mac == NULL) return NULL;
  Mac->IfType = (UINT8)ParseUint(IfTypeText);
  UINTN Length = MacAddressLength(Mac->IfType);
  ParseHexBytes(AddressText, 2 * Length, Mac->MacAddress.Addr, Length);
  return &Mac->Header;
}

// ---- IPv4

VOID EFIAPI Ipv4ToText(NODE_TO_TEXT_ARGS) {
  (void)AllowShortcuts;
  // The short node that ends after the static flag is still an IPv4 node; anything
  // shorter takes the generic form, with or without DisplayOnly.
  if (!NodeHolds(Buffer, Node, __builtin_offsetof(IPV4_DEVICE_PATH, GatewayIpAddress))) return;
  const IPV4_DEVICE_PATH* Ip = (const IPV4_DEVICE_PATH*)Node;
  AppendText(Buffer, u"IPv4(");
  AppendText(Buffer, Ipv4Format, IPV4_BYTES(Ip->RemoteIpAddress.Addr));
  if (!DisplayOnly) {
    AppendIpProtocol(Buffer, Ip->Protocol);
    AppendText(Buffer, u",%s,", Ip->StaticIpAddress != 0 ? u"Static" : u"DHCP");
    AppendText(Buffer, Ipv4Format, IPV4_BYTES(Ip->LocalIpAddress.Addr));
    if (NodeLength(Node) == sizeof(IPV4_DEVICE_PATH)) {
      AppendText(Buffer, u",");
      AppendText(Buffer, Ipv4Format, IPV4_BYTES(Ip->GatewayIpAddress.Addr));
      AppendText(Buffer, u",");
      AppendText(Buffer, Ipv4Format, IPV4_BYTES(Ip->SubnetMask.Addr));
    }
  }
  AppendText(Buffer, u")");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI Ipv4FromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* RemoteText = NextParam(&Cursor);
  const CHAR16* ProtocolText = NextParam(&Cursor);
  const CHAR16* TypeText = NextParam(&Cursor);
  const CHAR16* LocalText = NextParam(&Cursor);
  const CHAR16* GatewayText = NextParam(&Cursor);
  const CHAR16* MaskText = NextParam(&Cursor);
  IPV4_DEVICE_PATH* Ip = (IPV4_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_IPV4_DP, sizeof(IPV4_DEVICE_PATH));
  if (Ip == NULL) return NULL;
  ParseIpv4Address(RemoteText, &Ip->RemoteIpAddress);
  Ip->Protocol = (UINT16)ParseIpProtocol(ProtocolText);
  Ip->StaticIpAddress = TextEquals(TypeText, u"Static") ? 1 : 0;
  ParseIpv4Address(LocalText, &Ip->LocalIpAddress);
  // Gateway and mask come as a pair: one without the other leaves both zero.
  if (GatewayText[0] != 0 && MaskText[0] != 0) {
    ParseIpv4Address(GatewayText, &Ip->GatewayIpAddress);
    ParseIpv4Address(MaskText, &Ip->SubnetMask);
  }
  return &Ip->Header;
}

// ---- IPv6

VOID EFIAPI Ipv6ToText(NODE_TO_TEXT_ARGS) {
  (void)AllowShortcuts;
  // As for IPv4: the node must reach the origin byte; prefix and gateway are optional.
  if (!NodeHolds(Buffer, Node, __builtin_offsetof(IPV6_DEVICE_PATH, PrefixLength))) return;
  const IPV6_DEVICE_PATH* Ip = (const IPV6_DEVICE_PATH*)Node;
  AppendText(Buffer, u"IPv6(");
  AppendIpv6Address(Buffer, &Ip->RemoteIpAddress);
  if (!DisplayOnly) {
    AppendIpProtocol(Buffer, Ip->Protocol);
    if (Ip->IpAddressOrigin == 0) {
      AppendText(Buffer, u",Static,");
    } else if (Ip->IpAddressOrigin == 1) {
      AppendText(Buffer, u",StatelessAutoConfigure,");
    } else {
      AppendText(Buffer, u",StatefulAutoConfigure,");
    }
    AppendIpv6Address(Buffer, &Ip->LocalIpAddress);
    if (NodeLength(Node) == sizeof(IPV6_DEVICE_PATH)) {
      AppendText(Buffer, u",0x%x,", (UINTN)Ip->PrefixLength);
      AppendIpv6Address(Buffer, &Ip->GatewayIpAddress);
    }
  }
  AppendText(Buffer, u")");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI Ipv6FromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* RemoteText = NextParam(&Cursor);
  const CHAR16* ProtocolText = NextParam(&Cursor);
  const CHAR16* OriginText = NextParam(&Cursor);
  const CHAR16* LocalText = NextParam(&Cursor);
  const CHAR16* PrefixText = NextParam(&Cursor);
  const CHAR16* GatewayText = NextParam(&Cursor);
  IPV6_DEVICE_PATH* Ip = (IPV6_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_IPV6_DP, sizeof(IPV6_DEVICE_PATH));
  if (Ip == NULL) return NULL;
  ParseIpv6Address(RemoteText, &Ip->RemoteIpAddress);
  Ip->Protocol = (UINT16)ParseIpProtocol(ProtocolText);
  if (TextEquals(OriginText, u"Static")) {
    Ip->IpAddressOrigin = 0;
  } else if (TextEquals(OriginText, u"StatelessAutoConfigure")) {
    Ip->IpAddressOrigin = 1;
  } else {
    Ip->IpAddressOrigin = 2;
  }
  ParseIpv6Address(LocalText, &Ip->LocalIpAddress);
  // Prefix length and gateway come as a pair, like the IPv4 gateway and mask.
  if (PrefixText[0] != 0 && GatewayText[0] != 0) {
    ParseIpv6Address(GatewayText, &Ip->GatewayIpAddress);
    Ip->PrefixLength = (UINT8)ParseUint(PrefixText);
  }
  return &Ip->Header;
}

// ---- iSCSI

VOID EFIAPI IscsiToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(ISCSI_DEVICE_PATH))) return;
  UINTN NameLength;
  // A target name whose zero byte is not inside the node would be read past its end.
  if (!NodeAsciiLength(Node, sizeof(ISCSI_DEVICE_PATH), &NameLength)) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  const ISCSI_DEVICE_PATH* Iscsi = (const ISCSI_DEVICE_PATH*)Node;
  const CHAR8* Name = (const CHAR8*)Node + sizeof(ISCSI_DEVICE_PATH);
  UINT16 Options = Iscsi->LoginOption;
  const CHAR16* Authentication = u"CHAP_BI";
  if ((Options & ISCSI_AUTH_NONE) != 0) {
    Authentication = u"None";
  } else if ((Options & ISCSI_AUTH_CHAP_UNI) != 0) {
    Authentication = u"CHAP_UNI";
  }
  AppendText(Buffer, u"iSCSI(%a,0x%x,0x", Name, (UINTN)Iscsi->TargetPortalGroupTag);
  AppendHexBytes(Buffer, Iscsi->Lun, sizeof(Iscsi->Lun));
  AppendText(Buffer, u",%s,%s,%s,%s)",
             (Options & ISCSI_HEADER_DIGEST_CRC32C) != 0 ? u"CRC32C" : u"None",
             (Options & ISCSI_DATA_DIGEST_CRC32C) != 0 ? u"CRC32C" : u"None", Authentication,
             Iscsi->NetworkProtocol == 0 ? u"TCP" : u"reserved");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI IscsiFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* NameText = NextParam(&Cursor);
  const CHAR16* TagText = NextParam(&Cursor);
  const CHAR16* LunText = NextParam(&Cursor);
  const CHAR16* HeaderDigestText = NextParam(&Cursor);
  const CHAR16* DataDigestText = NextParam(&Cursor);
  const CHAR16* AuthenticationText = NextParam(&Cursor);
  const CHAR16* ProtocolText = NextParam(&Cursor);
  // A longer name would wrap the 16-bit Length: no node rather than a shortened name.
  UINTN NameLength = BoundedLength(NameText, ISCSI_MAX_NAME + 1);
  if (NameLength > ISCSI_MAX_NAME) return NULL;
  UINTN Length = sizeof(ISCSI_DEVICE_PATH) + NameLength + 1;
  ISCSI_DEVICE_PATH* Iscsi = (ISCSI_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, (UINT16)Length);
  if (Iscsi == NULL) return NULL;
  StoreAscii((UINT8*)Iscsi + sizeof(ISCSI_DEVICE_PATH), NameText, NameLength);  // zero byte from NewNode
  Iscsi->TargetPortalGroupTag = (UINT16)ParseUint(TagText);
  StoreBigEndian64(Iscsi->Lun, ParseUint(LunText));
  UINT16 Options = 0;
  if (TextEquals(HeaderDigestText, u"CRC32C")) Options |= ISCSI_HEADER_DIGEST_CRC32C;
  if (TextEquals(DataDigestText, u"CRC32C")) Options |= ISCSI_DATA_DIGEST_CRC32C;
  if (TextEquals(AuthenticationText, u"None")) Options |= ISCSI_AUTH_NONE;
  if (TextEquals(AuthenticationText, u"CHAP_UNI")) Options |= ISCSI_AUTH_CHAP_UNI;
  Iscsi->LoginOption = Options;
  Iscsi->NetworkProtocol = (ProtocolText[0] == 0 || TextEquals(ProtocolText, u"TCP")) ? 0 : 1;
  return &Iscsi->Header;
}

// ---- VLAN

VOID EFIAPI VlanToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(VLAN_DEVICE_PATH))) return;
  const VLAN_DEVICE_PATH* Vlan = (const VLAN_DEVICE_PATH*)Node;
  AppendText(Buffer, u"Vlan(%d)", (UINTN)Vlan->VlanId);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI VlanFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* IdText = NextParam(&Cursor);
  VLAN_DEVICE_PATH* Vlan = (VLAN_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_VLAN_DP, sizeof(VLAN_DEVICE_PATH));
  if (Vlan == NULL) return NULL;
  Vlan->VlanId = (UINT16)ParseUint(IdText);
  return &Vlan->Header;
}

// ---- DNS

VOID EFIAPI DnsToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(DNS_DEVICE_PATH))) return;
  const DNS_DEVICE_PATH* Dns = (const DNS_DEVICE_PATH*)Node;
  // Bytes after the last whole slot are not an address.
  UINTN Slots = (NodeLength(Node) - sizeof(DNS_DEVICE_PATH)) / DNS_SLOT_SIZE;
  if (Slots == 0) {
    AppendText(Buffer, u"Dns()");
    return;
  }
  // The whole list goes into one temporary text and one append, so a long list costs
  // linear time instead of regrowing the buffer per address.
  UINTN TextSize = (Slots * DNS_SLOT_TEXT + 1) * sizeof(CHAR16);
  CHAR16* List = (CHAR16*)AllocateBuffer(TextSize);
  if (List == NULL) {
    SpendTextBuffer(Buffer);
    return;
  }
  const UINT8* Slot = (const UINT8*)Node + sizeof(DNS_DEVICE_PATH);
  CHAR16* Position = List;
  CHAR16* End = List + TextSize / sizeof(CHAR16);
  List[0] = 0;
  for (UINTN Index = 0; Index < Slots; ++Index, Slot += DNS_SLOT_SIZE) {
    if (Index != 0) *Position++ = u',';
    UINTN RoomBytes = (UINTN)(End - Position) * sizeof(CHAR16);
    if (Dns->IsIPv6 == 0) {
      Position += FormatUnicode(Position, RoomBytes, Ipv4Format, IPV4_BYTES(Slot));
    } else {
      Position += FormatUnicode(Position, RoomBytes, Ipv6Format, IPV6_BYTES(Slot));
    }
  }
  AppendText(Buffer, u"Dns(%s)", List);
  FreeBuffer(List);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI DnsFromText(CHAR16* Text) {
  // Count the addresses on a copy, so the text is cut only once, below. A text longer
  // than MAX_TEXT_LENGTH gives no node.
  UINTN TextLength = BoundedLength(Text, MAX_TEXT_BOUND);
  if (TextLength > MAX_TEXT_LENGTH) return NULL;
  CHAR16* Copy = (CHAR16*)AllocateCopy((TextLength + 1) * sizeof(CHAR16), Text);
  if (Copy == NULL) return NULL;
  UINTN Slots = 0;
  for (CHAR16* Cursor = Copy; *Cursor != 0; ++Slots) NextParam(&Cursor);
  FreeBuffer(Copy);
  // More than 4095 addresses would wrap the 16-bit Length: no node.
  if (Slots == 0 || Slots > DNS_MAX_SLOTS) return NULL;
  UINTN Length = sizeof(DNS_DEVICE_PATH) + Slots * DNS_SLOT_SIZE;
  DNS_DEVICE_PATH* Dns = (DNS_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_DNS_DP, (UINT16)Length);
  if (Dns == NULL) return NULL;
  // The first '.' or ':' of the whole text picks the family of every address.
  Dns->IsIPv6 = 0;
  for (const CHAR16* Scan = Text; *Scan != 0; ++Scan) {
    if (*Scan == u'.') break;
    if (*Scan == u':') {
      Dns->IsIPv6 = 1;
      break;
    }
  }
  UINT8* Slot = (UINT8*)Dns + sizeof(DNS_DEVICE_PATH);
  CHAR16* Cursor = Text;
  for (UINTN Index = 0; Index < Slots; ++Index, Slot += DNS_SLOT_SIZE) {
    const CHAR16* AddressText = NextParam(&Cursor);
    if (Dns->IsIPv6 == 0) {
      ParseIpv4Address(AddressText, (EFI_IPv4_ADDRESS*)Slot);
    } else {
      ParseIpv6Address(AddressText, (EFI_IPv6_ADDRESS*)Slot);
    }
  }
  return &Dns->Header;
}

// ---- URI

VOID EFIAPI UriToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(URI_DEVICE_PATH))) return;
  UINTN Length = NodeLength(Node) - sizeof(URI_DEVICE_PATH);
  CHAR8* Uri = (CHAR8*)AllocateBuffer(Length + 1);
  // Without the copy the text would silently lack this node: fail the buffer instead,
  // as a failed append does.
  if (Uri == NULL) {
    SpendTextBuffer(Buffer);
    return;
  }
  CopyBytes(Uri, (const UINT8*)Node + sizeof(URI_DEVICE_PATH), Length);
  Uri[Length] = 0;
  AppendText(Buffer, u"Uri(%a)", Uri);
  FreeBuffer(Uri);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI UriFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* UriText = NextParam(&Cursor);
  // Characters after the first 65531 are dropped, so Length stays within 16 bits.
  UINTN Length = BoundedLength(UriText, URI_MAX_LENGTH);
  EFI_DEVICE_PATH_PROTOCOL* Uri =
      NewNode(MESSAGING_DEVICE_PATH, MSG_URI_DP, (UINT16)(sizeof(URI_DEVICE_PATH) + Length));
  if (Uri == NULL) return NULL;
  StoreAscii((UINT8*)Uri + sizeof(URI_DEVICE_PATH), UriText, Length);
  return Uri;
}

// ---- Bluetooth

VOID EFIAPI BluetoothToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(BLUETOOTH_DEVICE_PATH))) return;
  const BLUETOOTH_DEVICE_PATH* Bluetooth = (const BLUETOOTH_DEVICE_PATH*)Node;
  const UINT8* A = Bluetooth->Address;
  AppendText(Buffer, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", (UINTN)A[0], (UINTN)A[1], (UINTN)A[2],
             (UINTN)A[3], (UINTN)A[4], (UINTN)A[5]);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI BluetoothFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* AddressText = NextParam(&Cursor);
  BLUETOOTH_DEVICE_PATH* Bluetooth =
      (BLUETOOTH_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP, sizeof(BLUETOOTH_DEVICE_PATH));
  if (Bluetooth == NULL) return NULL;
  ParseHexBytes(AddressText, BLUETOOTH_ADDRESS_DIGITS, Bluetooth->Address, sizeof(Bluetooth->Address));
  return &Bluetooth->Header;
}

// ---- Wi-Fi

VOID EFIAPI WifiToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(WIFI_DEVICE_PATH))) return;
  const WIFI_DEVICE_PATH* Wifi = (const WIFI_DEVICE_PATH*)Node;
  // A 32-character SSID has no terminator of its own.
  CHAR8 Ssid[WIFI_SSID_LENGTH + 1];
  CopyBytes(Ssid, Wifi->Ssid, WIFI_SSID_LENGTH);
  Ssid[WIFI_SSID_LENGTH] = 0;
  AppendText(Buffer, u"Wi-Fi(%a)", Ssid);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI WifiFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* SsidText = NextParam(&Cursor);
  WIFI_DEVICE_PATH* Wifi = (WIFI_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_WIFI_DP, sizeof(WIFI_DEVICE_PATH));
  if (Wifi == NULL) return NULL;
  StoreAscii(Wifi->Ssid, SsidText, BoundedLength(SsidText, WIFI_SSID_LENGTH));
  return &Wifi->Header;
}

// ---- Bluetooth LE

VOID EFIAPI BluetoothLeToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(BLUETOOTH_LE_DEVICE_PATH))) return;
  const BLUETOOTH_LE_DEVICE_PATH* Le = (const BLUETOOTH_LE_DEVICE_PATH*)Node;
  const UINT8* A = Le->Address;
  AppendText(Buffer, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", (UINTN)A[0], (UINTN)A[1],
             (UINTN)A[2], (UINTN)A[3], (UINTN)A[4], (UINTN)A[5], (UINTN)Le->AddressType);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI BluetoothLeFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* AddressText = NextParam(&Cursor);
  const CHAR16* TypeText = NextParam(&Cursor);
  BLUETOOTH_LE_DEVICE_PATH* Le = (BLUETOOTH_LE_DEVICE_PATH*)NewNode(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP,
                                                                   sizeof(BLUETOOTH_LE_DEVICE_PATH));
  if (Le == NULL) return NULL;
  Le->AddressType = (UINT8)ParseUint(TypeText);
  ParseHexBytes(AddressText, BLUETOOTH_ADDRESS_DIGITS, Le->Address, sizeof(Le->Address));
  return &Le->Header;
}
