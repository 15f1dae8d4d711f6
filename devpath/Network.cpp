// Network nodes: MAC, IPv4, IPv6, iSCSI, VLAN, DNS, URI, Bluetooth, Wi-Fi, Bluetooth LE.
#include "devpath/FieldNode.h"
#include "devpath/NodeKind.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/AddressParse.h"
#include "support/Arithmetic.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "support/Print.h"

// Login option bits of the iSCSI node.
#define ISCSI_HEADER_DIGEST_CRC32C 0x0002
#define ISCSI_DATA_DIGEST_CRC32C 0x0008
#define ISCSI_AUTH_NONE 0x0800
#define ISCSI_AUTH_CHAP_UNI 0x1000

#define IP_PROTOCOL_TCP 6
#define IP_PROTOCOL_UDP 17

namespace {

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

struct ISCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 NetworkProtocol;
  UINT16 LoginOption;
  UINT8 Lun[8];  // most significant byte first
  UINT16 TargetPortalGroupTag;
  CHAR8 TargetName[];  // NUL-terminated ASCII
};

struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VlanId;
};

struct DNS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 IsIPv6;
  UINT8 DnsServerIp[];  // one 16-byte address slot per server
};

struct URI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR8 Uri[];  // to the end of the node, no terminator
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
FIELD_AT(MAC_ADDR_DEVICE_PATH, MacAddress, 4);
FIELD_AT(MAC_ADDR_DEVICE_PATH, IfType, 36);

static_assert(sizeof(IPV4_DEVICE_PATH) == 27, "IPv4 node");
FIELD_AT(IPV4_DEVICE_PATH, LocalIpAddress, 4);
FIELD_AT(IPV4_DEVICE_PATH, RemoteIpAddress, 8);
FIELD_AT(IPV4_DEVICE_PATH, LocalPort, 12);
FIELD_AT(IPV4_DEVICE_PATH, RemotePort, 14);
FIELD_AT(IPV4_DEVICE_PATH, Protocol, 16);
FIELD_AT(IPV4_DEVICE_PATH, StaticIpAddress, 18);
FIELD_AT(IPV4_DEVICE_PATH, GatewayIpAddress, 19);
FIELD_AT(IPV4_DEVICE_PATH, SubnetMask, 23);

static_assert(sizeof(IPV6_DEVICE_PATH) == 60, "IPv6 node");
FIELD_AT(IPV6_DEVICE_PATH, LocalIpAddress, 4);
FIELD_AT(IPV6_DEVICE_PATH, RemoteIpAddress, 20);
FIELD_AT(IPV6_DEVICE_PATH, LocalPort, 36);
FIELD_AT(IPV6_DEVICE_PATH, RemotePort, 38);
FIELD_AT(IPV6_DEVICE_PATH, Protocol, 40);
FIELD_AT(IPV6_DEVICE_PATH, IpAddressOrigin, 42);
FIELD_AT(IPV6_DEVICE_PATH, PrefixLength, 43);
FIELD_AT(IPV6_DEVICE_PATH, GatewayIpAddress, 44);

static_assert(sizeof(ISCSI_DEVICE_PATH) == 18, "iSCSI fixed part");
FIELD_AT(ISCSI_DEVICE_PATH, NetworkProtocol, 4);
FIELD_AT(ISCSI_DEVICE_PATH, LoginOption, 6);
FIELD_AT(ISCSI_DEVICE_PATH, Lun, 8);
FIELD_AT(ISCSI_DEVICE_PATH, TargetPortalGroupTag, 16);
FIELD_AT(ISCSI_DEVICE_PATH, TargetName, 18);

static_assert(sizeof(VLAN_DEVICE_PATH) == 6, "VLAN node");
FIELD_AT(VLAN_DEVICE_PATH, VlanId, 4);

static_assert(sizeof(DNS_DEVICE_PATH) == 5, "DNS fixed part");
FIELD_AT(DNS_DEVICE_PATH, IsIPv6, 4);
FIELD_AT(DNS_DEVICE_PATH, DnsServerIp, 5);

static_assert(sizeof(URI_DEVICE_PATH) == 4, "URI fixed part");
FIELD_AT(URI_DEVICE_PATH, Uri, 4);

static_assert(sizeof(BLUETOOTH_DEVICE_PATH) == 10, "Bluetooth node");
FIELD_AT(BLUETOOTH_DEVICE_PATH, Address, 4);

static_assert(sizeof(WIFI_DEVICE_PATH) == 36, "Wi-Fi node");
FIELD_AT(WIFI_DEVICE_PATH, Ssid, 4);

static_assert(sizeof(BLUETOOTH_LE_DEVICE_PATH) == 11, "Bluetooth LE node");
FIELD_AT(BLUETOOTH_LE_DEVICE_PATH, Address, 4);
FIELD_AT(BLUETOOTH_LE_DEVICE_PATH, AddressType, 10);

constexpr UINTN kDnsSlotSize = 16;
// 5 + 16 * 4095 = 65525 is the largest DNS node a 16-bit Length holds.
constexpr UINTN kMaxDnsSlots = (MAX_NODE_LENGTH - sizeof(DNS_DEVICE_PATH)) / kDnsSlotSize;
// Widest slot text: an IPv6 address.
constexpr UINTN kDnsSlotChars = 39;

constexpr UINTN kMaxIscsiName = MAX_NODE_LENGTH - sizeof(ISCSI_DEVICE_PATH) - 1;  // 65516
constexpr UINTN kMaxUriLength = MAX_NODE_LENGTH - sizeof(URI_DEVICE_PATH);        // 65531
constexpr UINTN kWifiSsidLength = sizeof(WIFI_DEVICE_PATH::Ssid);
constexpr UINTN kBluetoothAddressDigits = 12;

constexpr CHAR16 kIpv4Format[] = u"%d.%d.%d.%d";
constexpr CHAR16 kIpv6Format[] = u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x";

#define IPV4_BYTES(A) (UINTN)(A)[0], (UINTN)(A)[1], (UINTN)(A)[2], (UINTN)(A)[3]
#define IPV6_BYTES(A)                                                                        \
  (UINTN)(A)[0], (UINTN)(A)[1], (UINTN)(A)[2], (UINTN)(A)[3], (UINTN)(A)[4], (UINTN)(A)[5],  \
      (UINTN)(A)[6], (UINTN)(A)[7], (UINTN)(A)[8], (UINTN)(A)[9], (UINTN)(A)[10],            \
      (UINTN)(A)[11], (UINTN)(A)[12], (UINTN)(A)[13], (UINTN)(A)[14], (UINTN)(A)[15]

constexpr KEYWORD_VALUE kIpProtocolWords[] = {
    {u"UDP", IP_PROTOCOL_UDP},
    {u"TCP", IP_PROTOCOL_TCP},
};
static_assert(ARRAY_SIZE(kIpProtocolWords) == 2, "two IP protocol keywords");

constexpr KEYWORD_VALUE kIpv4OriginWords[] = {
    {u"DHCP",   0},
    {u"Static", 1},
};
static_assert(ARRAY_SIZE(kIpv4OriginWords) == 2, "two IPv4 origin keywords");

// Text to node: any other word is the stateful origin; node to text: so is any origin past 1.
constexpr UINTN kIpv6Stateful = 2;
constexpr KEYWORD_VALUE kIpv6OriginWords[] = {
    {u"Static",                 0},
    {u"StatelessAutoConfigure", 1},
    {u"StatefulAutoConfigure",  kIpv6Stateful},
};
static_assert(ARRAY_SIZE(kIpv6OriginWords) == 3, "three IPv6 origin keywords");

// Each digest is one login option bit: CRC32C when set, any other word clears it.
constexpr KEYWORD_VALUE kIscsiDigestWords[] = {
    {u"None",   0},
    {u"CRC32C", 1},
};
static_assert(ARRAY_SIZE(kIscsiDigestWords) == 2, "two iSCSI digest keywords");

// CHAP_BI is the absence of both authentication bits; None wins over CHAP_UNI.
constexpr KEYWORD_VALUE kIscsiAuthenticationWords[] = {
    {u"CHAP_BI",  0},
    {u"None",     ISCSI_AUTH_NONE},
    {u"CHAP_UNI", ISCSI_AUTH_CHAP_UNI},
};
static_assert(ARRAY_SIZE(kIscsiAuthenticationWords) == 3, "three iSCSI authentication keywords");

// 17 for UDP, 6 for TCP, any other text a number.
inline UINTN ParseIpProtocol(const CHAR16* Text) { return KeywordOrNumber(Text, kIpProtocolWords); }

// Room is counted in characters, the terminator included.
UINTN EFIAPI Ipv4SlotText(CHAR16* Text, UINTN Room, const UINT8* Slot) {
  return FormatUnicode(Text, Room * sizeof(CHAR16), kIpv4Format, IPV4_BYTES(Slot));
}

UINTN EFIAPI Ipv6SlotText(CHAR16* Text, UINTN Room, const UINT8* Slot) {
  return FormatUnicode(Text, Room * sizeof(CHAR16), kIpv6Format, IPV6_BYTES(Slot));
}

VOID EFIAPI AppendIpProtocol(TEXT_BUFFER* Buffer, UINTN Protocol) {
  const CHAR16* Keyword = ValueKeyword(Protocol, kIpProtocolWords);
  if (Keyword != NULL) {
    AppendText(Buffer, u",%s", Keyword);
    return;
  }
  AppendText(Buffer, u",0x%x", Protocol);
}

VOID EFIAPI AppendIpv6Address(TEXT_BUFFER* Buffer, const EFI_IPv6_ADDRESS* Address) {
  AppendText(Buffer, kIpv6Format, IPV6_BYTES(Address->Addr));
}

// Interface types 0 and 1 carry a 6-byte address; every other type uses the whole field.
UINTN MacAddressLength(UINT8 IfType) { return IfType <= 1 ? 6 : sizeof(EFI_MAC_ADDRESS); }

// The VLAN identifier is the one number written in decimal.
constexpr FIELD_NODE_FORM kVlanForm = {
    u"Vlan(%d)", MESSAGING_DEVICE_PATH, MSG_VLAN_DP, sizeof(VLAN_DEVICE_PATH), 1,
    {NODE_FIELD_OF(VLAN_DEVICE_PATH, VlanId)}};

// ------------------------------------------------------------------------- MAC address

VOID EFIAPI MacToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Mac = NodeRecord<MAC_ADDR_DEVICE_PATH>(Buffer, Node);
  if (Mac == NULL) return;
  AppendText(Buffer, u"MAC(");
  AppendHexBytes(Buffer, Mac->MacAddress.Addr, MacAddressLength(Mac->IfType));
  AppendText(Buffer, u",0x%x)", (UINTN)Mac->IfType);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI MacFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* AddressText = NextParam(&Cursor);
  const CHAR16* IfTypeText = NextParam(&Cursor);
  auto* Mac = NewFixedNode<MAC_ADDR_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP);
  if (Mac == NULL) return NULL;
  Mac->IfType = (UINT8)ParseUint(IfTypeText);
  UINTN Length = MacAddressLength(Mac->IfType);
  ParseHexBytes(AddressText, 2 * Length, Mac->MacAddress.Addr, Length);
  return &Mac->Header;
}

// -------------------------------------------------------------------------------- IPv4

VOID EFIAPI Ipv4ToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  // The short node that ends after the static flag is still an IPv4 node; anything
  // shorter takes the generic form, with or without DisplayOnly.
  auto* Ip = NodeRecord<IPV4_DEVICE_PATH>(Buffer, Node, __builtin_offsetof(IPV4_DEVICE_PATH, GatewayIpAddress));
  if (Ip == NULL) return;
#ifdef FIRMWARE_HOST_BUILD
  // The host build writes the common node, at full length with a named protocol, in one
  // print, as its six pieces below would write it; the image, held to its size, takes the
  // pieces.
  const CHAR16* Protocol = ValueKeyword(Ip->Protocol, kIpProtocolWords);
  if (!DisplayOnly && Protocol != NULL && NodeLength(Node) == sizeof(IPV4_DEVICE_PATH)) {
    AppendText(Buffer, u"IPv4(%d.%d.%d.%d,%s,%s,%d.%d.%d.%d,%d.%d.%d.%d,%d.%d.%d.%d)",
               IPV4_BYTES(Ip->RemoteIpAddress.Addr), Protocol,
               ValueKeyword(Ip->StaticIpAddress != 0, kIpv4OriginWords), IPV4_BYTES(Ip->LocalIpAddress.Addr),
               IPV4_BYTES(Ip->GatewayIpAddress.Addr), IPV4_BYTES(Ip->SubnetMask.Addr));
    return;
  }
#endif
  AppendText(Buffer, u"IPv4(");
  AppendText(Buffer, kIpv4Format, IPV4_BYTES(Ip->RemoteIpAddress.Addr));
  if (!DisplayOnly) {
    AppendIpProtocol(Buffer, Ip->Protocol);
    AppendText(Buffer, u",%s,", ValueKeyword(Ip->StaticIpAddress != 0, kIpv4OriginWords));
    AppendText(Buffer, kIpv4Format, IPV4_BYTES(Ip->LocalIpAddress.Addr));
    if (NodeLength(Node) == sizeof(IPV4_DEVICE_PATH)) {
      AppendText(Buffer, u",");
      AppendText(Buffer, kIpv4Format, IPV4_BYTES(Ip->GatewayIpAddress.Addr));
      AppendText(Buffer, u",");
      AppendText(Buffer, kIpv4Format, IPV4_BYTES(Ip->SubnetMask.Addr));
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
  auto* Ip = NewFixedNode<IPV4_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_IPV4_DP);
  if (Ip == NULL) return NULL;
  ParseIpv4Address(RemoteText, &Ip->RemoteIpAddress);
  Ip->Protocol = (UINT16)ParseIpProtocol(ProtocolText);
  UINTN Origin = 0;
  KeywordValue(TypeText, kIpv4OriginWords, &Origin);
  Ip->StaticIpAddress = (UINT8)Origin;
  ParseIpv4Address(LocalText, &Ip->LocalIpAddress);
  // Gateway and mask come as a pair: one without the other leaves both zero.
  if (GatewayText[0] != 0 && MaskText[0] != 0) {
    ParseIpv4Address(GatewayText, &Ip->GatewayIpAddress);
    ParseIpv4Address(MaskText, &Ip->SubnetMask);
  }
  return &Ip->Header;
}

// -------------------------------------------------------------------------------- IPv6

VOID EFIAPI Ipv6ToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  // As for IPv4: the node must reach the origin byte; prefix and gateway are optional.
  auto* Ip = NodeRecord<IPV6_DEVICE_PATH>(Buffer, Node, __builtin_offsetof(IPV6_DEVICE_PATH, PrefixLength));
  if (Ip == NULL) return;
  AppendText(Buffer, u"IPv6(");
  AppendIpv6Address(Buffer, &Ip->RemoteIpAddress);
  if (!DisplayOnly) {
    AppendIpProtocol(Buffer, Ip->Protocol);
    AppendText(Buffer, u",%s,", ValueKeyword(Smaller(Ip->IpAddressOrigin, kIpv6Stateful), kIpv6OriginWords));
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
  auto* Ip = NewFixedNode<IPV6_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_IPV6_DP);
  if (Ip == NULL) return NULL;
  ParseIpv6Address(RemoteText, &Ip->RemoteIpAddress);
  Ip->Protocol = (UINT16)ParseIpProtocol(ProtocolText);
  UINTN Origin = kIpv6Stateful;
  KeywordValue(OriginText, kIpv6OriginWords, &Origin);
  Ip->IpAddressOrigin = (UINT8)Origin;
  ParseIpv6Address(LocalText, &Ip->LocalIpAddress);
  // Prefix length and gateway come as a pair, like the IPv4 gateway and mask.
  if (PrefixText[0] != 0 && GatewayText[0] != 0) {
    ParseIpv6Address(GatewayText, &Ip->GatewayIpAddress);
    Ip->PrefixLength = (UINT8)ParseUint(PrefixText);
  }
  return &Ip->Header;
}

// ------------------------------------------------------------------------------- iSCSI

VOID EFIAPI IscsiToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Iscsi = NodeRecord<ISCSI_DEVICE_PATH>(Buffer, Node);
  if (Iscsi == NULL) return;
  UINTN NameLength;
  // A target name whose zero byte is not inside the node would be read past its end.
  if (!NodeAsciiLength(Node, sizeof(ISCSI_DEVICE_PATH), &NameLength)) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  UINT16 Options = Iscsi->LoginOption;
  UINTN Authentication = (Options & ISCSI_AUTH_NONE) != 0 ? ISCSI_AUTH_NONE : Options & ISCSI_AUTH_CHAP_UNI;
  AppendText(Buffer, u"iSCSI(%a,0x%x,0x", Iscsi->TargetName, (UINTN)Iscsi->TargetPortalGroupTag);
  AppendHexBytes(Buffer, Iscsi->Lun, sizeof(Iscsi->Lun));
  AppendText(Buffer, u",%s,%s,%s,%s)", ValueKeyword((Options & ISCSI_HEADER_DIGEST_CRC32C) != 0, kIscsiDigestWords),
             ValueKeyword((Options & ISCSI_DATA_DIGEST_CRC32C) != 0, kIscsiDigestWords),
             ValueKeyword(Authentication, kIscsiAuthenticationWords), Iscsi->NetworkProtocol == 0 ? u"TCP" : u"reserved");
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
  UINTN NameLength = BoundedLength(NameText, kMaxIscsiName + 1);
  auto* Iscsi = NewSizedNode<ISCSI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_ISCSI_DP,
                                                sizeof(ISCSI_DEVICE_PATH) + NameLength + 1);
  if (Iscsi == NULL) return NULL;
  StoreAscii((UINT8*)Iscsi->TargetName, NameText, NameLength);
  Iscsi->TargetPortalGroupTag = (UINT16)ParseUint(TagText);
  UINT64 Lun;
  ParseUint64(LunText, &Lun);
  StoreBigEndian64(Iscsi->Lun, Lun);
  UINTN HeaderDigest = 0;
  UINTN DataDigest = 0;
  UINTN Authentication = 0;
  KeywordValue(HeaderDigestText, kIscsiDigestWords, &HeaderDigest);
  KeywordValue(DataDigestText, kIscsiDigestWords, &DataDigest);
  KeywordValue(AuthenticationText, kIscsiAuthenticationWords, &Authentication);
  UINTN Options = Authentication;
  if (HeaderDigest != 0) Options |= ISCSI_HEADER_DIGEST_CRC32C;
  if (DataDigest != 0) Options |= ISCSI_DATA_DIGEST_CRC32C;
  Iscsi->LoginOption = (UINT16)Options;
  Iscsi->NetworkProtocol = (ProtocolText[0] == 0 || TextEquals(ProtocolText, u"TCP")) ? 0 : 1;
  return &Iscsi->Header;
}

// --------------------------------------------------------------------------------- DNS

VOID EFIAPI DnsToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Dns = NodeRecord<DNS_DEVICE_PATH>(Buffer, Node);
  if (Dns == NULL) return;
  TEXT_LIST Servers;
  Servers.Format = u"Dns(%s)";
  Servers.Items = Dns->DnsServerIp;
  // Bytes after the last whole slot are not an address.
  Servers.Count = (NodeLength(Node) - sizeof(DNS_DEVICE_PATH)) / kDnsSlotSize;
  Servers.ItemSize = kDnsSlotSize;
  Servers.ItemChars = kDnsSlotChars;
  Servers.Separator = u',';
  Servers.ItemText = Dns->IsIPv6 == 0 ? Ipv4SlotText : Ipv6SlotText;
  AppendTextList(Buffer, &Servers);
}

// The addresses are NextParam's pieces: one more than the commas unless the text ends in
// one. A text longer than MAX_TEXT_LENGTH gives no node.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI DnsFromText(CHAR16* Text) {
  UINTN TextLength = BoundedLength(Text, MAX_TEXT_BOUND);
  if (TextLength == 0 || TextLength > MAX_TEXT_LENGTH) return NULL;
  UINTN Slots = Text[TextLength - 1] == u',' ? 0 : 1;
  for (UINTN Index = 0; Index < TextLength; ++Index) {
    if (Text[Index] == u',') ++Slots;
  }
  // More than 4095 addresses would wrap the 16-bit Length: no node.
  if (Slots > kMaxDnsSlots) return NULL;
  auto* Dns = NewSizedNode<DNS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_DNS_DP,
                                            sizeof(DNS_DEVICE_PATH) + Slots * kDnsSlotSize);
  if (Dns == NULL) return NULL;
  // The first '.' or ':' of the whole text picks the family of every address.
  for (const CHAR16* Scan = Text; *Scan != 0; ++Scan) {
    if (*Scan == u'.') break;
    if (*Scan == u':') {
      Dns->IsIPv6 = 1;
      break;
    }
  }
  UINT8* Slot = Dns->DnsServerIp;
  CHAR16* Cursor = Text;
  for (UINTN Index = 0; Index < Slots; ++Index, Slot += kDnsSlotSize) {
    const CHAR16* AddressText = NextParam(&Cursor);
    if (Dns->IsIPv6 == 0) {
      ParseIpv4Address(AddressText, (EFI_IPv4_ADDRESS*)Slot);
    } else {
      ParseIpv6Address(AddressText, (EFI_IPv6_ADDRESS*)Slot);
    }
  }
  return &Dns->Header;
}

// --------------------------------------------------------------------------------- URI

VOID EFIAPI UriToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Uri = NodeRecord<URI_DEVICE_PATH>(Buffer, Node);
  if (Uri == NULL) return;
  AppendPlainText(Buffer, u"Uri(");
  AppendNodeString(Buffer, Uri->Uri, NodeLength(Node) - sizeof(URI_DEVICE_PATH), FALSE);
  AppendText(Buffer, u")");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI UriFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* UriText = NextParam(&Cursor);
  // Characters after the first 65531 are dropped, so Length stays within 16 bits.
  UINTN Length = Smaller(PieceLength(UriText, Cursor), kMaxUriLength);
  auto* Uri = NewSizedNode<URI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_URI_DP, sizeof(URI_DEVICE_PATH) + Length);
  if (Uri == NULL) return NULL;
  StoreAscii((UINT8*)Uri->Uri, UriText, Length);
  return &Uri->Header;
}

// --------------------------------------------------------------------------- Bluetooth

VOID EFIAPI BluetoothToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Bluetooth = NodeRecord<BLUETOOTH_DEVICE_PATH>(Buffer, Node);
  if (Bluetooth == NULL) return;
  const UINT8* A = Bluetooth->Address;
  AppendText(Buffer, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", (UINTN)A[0], (UINTN)A[1], (UINTN)A[2],
             (UINTN)A[3], (UINTN)A[4], (UINTN)A[5]);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI BluetoothFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* AddressText = NextParam(&Cursor);
  auto* Bluetooth = NewFixedNode<BLUETOOTH_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP);
  if (Bluetooth == NULL) return NULL;
  ParseHexBytes(AddressText, kBluetoothAddressDigits, Bluetooth->Address, sizeof(Bluetooth->Address));
  return &Bluetooth->Header;
}

// ------------------------------------------------------------------------------- Wi-Fi

VOID EFIAPI WifiToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Wifi = NodeRecord<WIFI_DEVICE_PATH>(Buffer, Node);
  if (Wifi == NULL) return;
  // A 32-character SSID has no terminator of its own.
  AppendPlainText(Buffer, u"Wi-Fi(");
  AppendNodeString(Buffer, Wifi->Ssid, kWifiSsidLength, FALSE);
  AppendText(Buffer, u")");
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI WifiFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* SsidText = NextParam(&Cursor);
  auto* Wifi = NewFixedNode<WIFI_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_WIFI_DP);
  if (Wifi == NULL) return NULL;
  StoreAscii(Wifi->Ssid, SsidText, BoundedLength(SsidText, kWifiSsidLength));
  return &Wifi->Header;
}

// ------------------------------------------------------------------------ Bluetooth LE

VOID EFIAPI BluetoothLeToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Le = NodeRecord<BLUETOOTH_LE_DEVICE_PATH>(Buffer, Node);
  if (Le == NULL) return;
  const UINT8* A = Le->Address;
  AppendText(Buffer, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", (UINTN)A[0], (UINTN)A[1],
             (UINTN)A[2], (UINTN)A[3], (UINTN)A[4], (UINTN)A[5], (UINTN)Le->AddressType);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI BluetoothLeFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* AddressText = NextParam(&Cursor);
  const CHAR16* TypeText = NextParam(&Cursor);
  auto* Le = NewFixedNode<BLUETOOTH_LE_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP);
  if (Le == NULL) return NULL;
  Le->AddressType = (UINT8)ParseUint(TypeText);
  ParseHexBytes(AddressText, kBluetoothAddressDigits, Le->Address, sizeof(Le->Address));
  return &Le->Header;
}

// ---------------------------------------------------------------------- the family's kinds

// Each kind's place in NodeToTextTable, its type, subtype and converter; its keyword's place
// in TextToNodeTable, the keyword and converter. The VLAN node is a field node.
constexpr NODE_KIND kNetworkKinds[] = {
    NodeAndKeyword(25, MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP,     MacToText,         41, u"MAC",         MacFromText),
    NodeAndKeyword(26, MESSAGING_DEVICE_PATH, MSG_IPV4_DP,         Ipv4ToText,        42, u"IPv4",        Ipv4FromText),
    NodeAndKeyword(27, MESSAGING_DEVICE_PATH, MSG_IPV6_DP,         Ipv6ToText,        43, u"IPv6",        Ipv6FromText),
    NodeAndKeyword(31, MESSAGING_DEVICE_PATH, MSG_ISCSI_DP,        IscsiToText,       63, u"iSCSI",       IscsiFromText),
    FieldKind<&kVlanForm>(32, 64, u"Vlan"),
    NodeAndKeyword(33, MESSAGING_DEVICE_PATH, MSG_DNS_DP,          DnsToText,         65, u"Dns",         DnsFromText),
    NodeAndKeyword(34, MESSAGING_DEVICE_PATH, MSG_URI_DP,          UriToText,         66, u"Uri",         UriFromText),
    NodeAndKeyword(35, MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP,    BluetoothToText,   67, u"Bluetooth",   BluetoothFromText),
    NodeAndKeyword(36, MESSAGING_DEVICE_PATH, MSG_WIFI_DP,         WifiToText,        68, u"Wi-Fi",       WifiFromText),
    NodeAndKeyword(37, MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP, BluetoothLeToText, 69, u"BluetoothLE", BluetoothLeFromText),
};

#ifdef FIRMWARE_HOST_BUILD
// ------------------------------------------------------------------- the family's settlers

BOOLEAN MacSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                  SETTLE_CURSOR* Params) {
  auto* Mac = SettleRecord<MAC_ADDR_DEVICE_PATH>(Node, Keyword, KeywordLength, u"MAC");
  if (Mac == NULL) return FALSE;
  UINTN Length = MacAddressLength(Mac->IfType);
  return SettleHexBytes(Params, Mac->MacAddress.Addr, Length, Length, 0) && SettleNumber(Params, Mac->IfType) &&
         SettleRest(Params);
}

// The protocol as AppendIpProtocol writes it.
BOOLEAN SettleIpProtocol(SETTLE_CURSOR* Params, UINTN Protocol) {
  const CHAR16* Keyword = ValueKeyword(Protocol, kIpProtocolWords);
  return Keyword != NULL ? SettleWord(Params, Keyword) : SettleNumber(Params, Protocol);
}

// The full form, which the first flag setting writes.
BOOLEAN Ipv4Settle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                   SETTLE_CURSOR* Params) {
  auto* Ip = SettleRecord<IPV4_DEVICE_PATH>(Node, Keyword, KeywordLength, u"IPv4",
                                           __builtin_offsetof(IPV4_DEVICE_PATH, GatewayIpAddress));
  if (Ip == NULL || !SettleIpv4(Params, Ip->RemoteIpAddress.Addr) || !SettleIpProtocol(Params, Ip->Protocol) ||
      !SettleWord(Params, ValueKeyword(Ip->StaticIpAddress != 0, kIpv4OriginWords)) ||
      !SettleIpv4(Params, Ip->LocalIpAddress.Addr)) {
    return FALSE;
  }
  if (NodeLength(Node) == sizeof(IPV4_DEVICE_PATH) &&
      (!SettleIpv4(Params, Ip->GatewayIpAddress.Addr) || !SettleIpv4(Params, Ip->SubnetMask.Addr))) {
    return FALSE;
  }
  return SettleRest(Params);
}

// Eight groups of two bytes, as kIpv6Format writes them.
BOOLEAN SettleIpv6(SETTLE_CURSOR* Params, const EFI_IPv6_ADDRESS* Address) {
  return SettleHexBytes(Params, Address->Addr, sizeof(Address->Addr), 2, u':');
}

BOOLEAN Ipv6Settle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                   SETTLE_CURSOR* Params) {
  auto* Ip = SettleRecord<IPV6_DEVICE_PATH>(Node, Keyword, KeywordLength, u"IPv6",
                                           __builtin_offsetof(IPV6_DEVICE_PATH, PrefixLength));
  if (Ip == NULL || !SettleIpv6(Params, &Ip->RemoteIpAddress) || !SettleIpProtocol(Params, Ip->Protocol) ||
      !SettleWord(Params, ValueKeyword(Smaller(Ip->IpAddressOrigin, kIpv6Stateful), kIpv6OriginWords)) ||
      !SettleIpv6(Params, &Ip->LocalIpAddress)) {
    return FALSE;
  }
  if (NodeLength(Node) == sizeof(IPV6_DEVICE_PATH) &&
      (!SettleNumber(Params, Ip->PrefixLength) || !SettleIpv6(Params, &Ip->GatewayIpAddress))) {
    return FALSE;
  }
  return SettleRest(Params);
}

BOOLEAN UriSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                  SETTLE_CURSOR* Params) {
  auto* Uri = SettleRecord<URI_DEVICE_PATH>(Node, Keyword, KeywordLength, u"Uri");
  return Uri != NULL && SettleAscii(Params, (const UINT8*)Uri->Uri, NodeLength(Node) - sizeof(URI_DEVICE_PATH)) && SettleRest(Params);
}

constexpr NODE_SETTLE_ROW kNetworkSettlers[] = {
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, MacSettle},
    {MESSAGING_DEVICE_PATH, MSG_IPV4_DP,     Ipv4Settle},
    {MESSAGING_DEVICE_PATH, MSG_IPV6_DP,     Ipv6Settle},
    {MESSAGING_DEVICE_PATH, MSG_URI_DP,      UriSettle},
    FieldSettleRow<&kVlanForm>(),
};
#endif

}  // namespace
