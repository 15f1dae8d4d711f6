// Vendor-defined nodes of the hardware, messaging and media types, the well-known
// messaging vendor forms (terminals, UART flow control, debug port) and the UART node.
#include "devpath/NodeKind.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "devpath/SasVendor.h"
#ifdef FIRMWARE_HOST_BUILD
#include "devpath/ParamSettle.h"
#endif
#include "support/AddressParse.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

namespace {

#pragma pack(push, 1)
struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT8 VendorDefinedData[];  // Length - 20 bytes
};
struct UART_FLOW_CONTROL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT32 FlowControlMap;
};
struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 BaudRate;
  UINT8 DataBits;
  UINT8 Parity;
  UINT8 StopBits;
};
#pragma pack(pop)

static_assert(sizeof(VENDOR_DEVICE_PATH) == 20, "vendor node");
FIELD_AT(VENDOR_DEVICE_PATH, Guid, 4);
FIELD_AT(VENDOR_DEVICE_PATH, VendorDefinedData, 20);
static_assert(sizeof(UART_FLOW_CONTROL_DEVICE_PATH) == 24, "flow control node");
FIELD_AT(UART_FLOW_CONTROL_DEVICE_PATH, Guid, 4);
FIELD_AT(UART_FLOW_CONTROL_DEVICE_PATH, FlowControlMap, 20);
static_assert(sizeof(UART_DEVICE_PATH) == 19, "UART node");
FIELD_AT(UART_DEVICE_PATH, Reserved, 4);
FIELD_AT(UART_DEVICE_PATH, BaudRate, 8);
FIELD_AT(UART_DEVICE_PATH, DataBits, 16);
FIELD_AT(UART_DEVICE_PATH, Parity, 17);
FIELD_AT(UART_DEVICE_PATH, StopBits, 18);

constexpr UINTN kMaxVendorData = MAX_NODE_LENGTH - sizeof(VENDOR_DEVICE_PATH);

constexpr EFI_GUID kPcAnsiGuid = {0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID kVt100Guid = {0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID kVt100PlusGuid = {0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
constexpr EFI_GUID kVtUtf8Guid = {0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
constexpr EFI_GUID kUartFlowControlGuid = {0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
constexpr EFI_GUID kDebugPortGuid = {0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};

// The word after "Ven" for each node type that has a vendor node.
constexpr KEYWORD_VALUE kVendorTypeWords[] = {
    {u"Hw",    HARDWARE_DEVICE_PATH},
    {u"Msg",   MESSAGING_DEVICE_PATH},
    {u"Media", MEDIA_DEVICE_PATH},
};
static_assert(ARRAY_SIZE(kVendorTypeWords) == 3, "three vendor node types");

enum NAMED_VENDOR_KIND { NamedPlain, NamedFlowControl, NamedSas };

struct NAMED_VENDOR_FORM {
  const EFI_GUID* Guid;
  NAMED_VENDOR_KIND Kind;
  const CHAR16* Text;  // the whole text of a plain form
};

// Messaging vendor nodes with a named form, tested in this order.
constexpr NAMED_VENDOR_FORM kNamedVendorForms[] = {
    {&kPcAnsiGuid,          NamedPlain,       u"VenPcAnsi()"},
    {&kVt100Guid,           NamedPlain,       u"VenVt100()"},
    {&kVt100PlusGuid,       NamedPlain,       u"VenVt100Plus()"},
    {&kVtUtf8Guid,          NamedPlain,       u"VenUtf8()"},
    {&kUartFlowControlGuid, NamedFlowControl, NULL},
    {&SasDeviceGuid,        NamedSas,         NULL},
    {&kDebugPortGuid,       NamedPlain,       u"DebugPort()"},
};
static_assert(ARRAY_SIZE(kNamedVendorForms) == 7, "seven named vendor forms");

// FlowControlMap bits 0 and 1; the reserved value 3 has no name, and any other word is None.
constexpr KEYWORD_VALUE kFlowControlWords[] = {{u"None", 0}, {u"Hardware", 1}, {u"XonXoff", 2}};
static_assert(ARRAY_SIZE(kFlowControlWords) == 3, "three flow control keywords");

// Parity by index, both ways.
constexpr CHAR16 kParityLetters[] = u"DNEOMS";
constexpr UINTN kParityCount = ARRAY_SIZE(kParityLetters) - 1;
static_assert(kParityCount == 6, "six parity letters");

constexpr KEYWORD_VALUE kDataBitsWords[] = {{u"DEFAULT", 8}};
constexpr KEYWORD_VALUE kStopBitsWords[] = {{u"D", 0}, {u"1", 1}, {u"1.5", 2}, {u"2", 3}};
static_assert(ARRAY_SIZE(kStopBitsWords) == 4, "four stop bits keywords");

constexpr UINT64 kDefaultBaudRate = 115200;

// TRUE when the named form was written (or, for the reserved flow control value, deliberately
// nothing was); FALSE leaves the node to the generic vendor form.
BOOLEAN AppendNamedVendorForm(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, const EFI_GUID* Guid) {
  for (const NAMED_VENDOR_FORM& Form : kNamedVendorForms) {
    if (!SameGuid(Guid, Form.Guid)) continue;
    switch (Form.Kind) {
      case NamedPlain:
        AppendText(Buffer, u"%s", Form.Text);
        return TRUE;
      case NamedFlowControl: {
        auto* Flow = NodeRecord<UART_FLOW_CONTROL_DEVICE_PATH>(Buffer, Node);
        if (Flow == NULL) return TRUE;
        const CHAR16* Name = ValueKeyword(Flow->FlowControlMap & 3, kFlowControlWords);
        if (Name != NULL) AppendText(Buffer, u"UartFlowCtrl(%s)", Name);
        return TRUE;
      }
      case NamedSas:
        // Writes a node too short for its fields in the generic form itself.
        SasToText(Buffer, Node);
        return TRUE;
    }
  }
  return FALSE;
}

// The fixed forms read no parameter: whatever stands between the parentheses is ignored.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FixedVendorNode(CHAR16*, const EFI_GUID* Guid) {
  auto* Vendor = NewFixedNode<VENDOR_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP);
  if (Vendor == NULL) return NULL;
  CopyDisjoint(&Vendor->Guid, Guid, sizeof(EFI_GUID));
  return &Vendor->Header;
}

// Parameters: GUID, data. One data byte per two characters, an odd last one counting whole;
// data that is not an even run of hex digits leaves the bytes zero. NULL when the data
// would pass the 16-bit Length (more than 65515 bytes).
EFI_DEVICE_PATH_PROTOCOL* EFIAPI VendorFromText(CHAR16* Text, UINT8 Type, UINT8 SubType) {
  CHAR16* Cursor = Text;
  CHAR16* GuidText = NextParam(&Cursor);
  CHAR16* DataText = NextParam(&Cursor);
  UINTN DataChars = BoundedLength(DataText, 2 * kMaxVendorData + 1);
  UINTN DataLength = (DataChars + 1) / 2;
  auto* Vendor = NewSizedNode<VENDOR_DEVICE_PATH>(Type, SubType, sizeof(VENDOR_DEVICE_PATH) + DataLength);
  if (Vendor == NULL) return NULL;
  StoreParsedGuid(&Vendor->Guid, GuidText);
  ParseHexBytes(DataText, 2 * DataLength, Vendor->VendorDefinedData, DataLength);
  return &Vendor->Header;
}

// ------------------------------------------------------------------------------ vendor

// Named forms only for messaging nodes and only with AllowShortcuts; they read no byte
// past the fields they name. Data runs go out in one append.
VOID EFIAPI VendorToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN AllowShortcuts) {
  auto* Vendor = NodeRecord<VENDOR_DEVICE_PATH>(Buffer, Node);
  if (Vendor == NULL) return;
  const CHAR16* Word = ValueKeyword(Node->Type, kVendorTypeWords);
  if (Word == NULL) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  EFI_GUID Guid = GuidAt(&Vendor->Guid);
  if (Node->Type == MESSAGING_DEVICE_PATH && AllowShortcuts && AppendNamedVendorForm(Buffer, Node, &Guid)) return;
  UINTN DataLength = NodeLength(Node) - sizeof(VENDOR_DEVICE_PATH);
  AppendText(Buffer, u"Ven%s(%g", Word, &Guid);
  if (DataLength != 0) {
    AppendText(Buffer, u",");
    AppendHexBytes(Buffer, Vendor->VendorDefinedData, DataLength);
  }
  AppendText(Buffer, u")");
}

// "XonXoff" 2, "Hardware" 1, anything else (None, empty, other case) 0.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UartFlowCtrlFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* MapText = NextParam(&Cursor);
  auto* Flow = NewFixedNode<UART_FLOW_CONTROL_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP);
  if (Flow == NULL) return NULL;
  CopyMayOverlap(&Flow->Guid, &kUartFlowControlGuid, sizeof(EFI_GUID));
  UINTN Map = 0;
  KeywordValue(MapText, kFlowControlWords, &Map);
  Flow->FlowControlMap = (UINT32)Map;
  return &Flow->Header;
}

// -------------------------------------------------------------------------------- UART

// The baud rate is written unsigned: the field is a UINT64, and a signed form would show
// rates from 2^63 up as negative numbers that do not read back.
VOID EFIAPI UartToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Uart = NodeRecord<UART_DEVICE_PATH>(Buffer, Node);
  if (Uart == NULL) return;
  UINT64 BaudRate = Uart->BaudRate;
  CHAR16 ParityLetter = Uart->Parity < kParityCount ? kParityLetters[Uart->Parity] : u'x';
  const CHAR16* StopBits = ValueKeyword(Uart->StopBits, kStopBitsWords);
  UINTN Parity = ParityLetter;
  UINTN DataBits = Uart->DataBits;
  const CHAR16* Stop = StopBits != NULL ? StopBits : u"x";
  // One append whichever of the two stands as DEFAULT.
  if (BaudRate != 0 && DataBits != 0) {
    AppendText(Buffer, u"Uart(%lu,%d,%c,%s)", BaudRate, DataBits, Parity, Stop);
  } else if (BaudRate != 0) {
    AppendText(Buffer, u"Uart(%lu,DEFAULT,%c,%s)", BaudRate, Parity, Stop);
  } else if (DataBits != 0) {
    AppendText(Buffer, u"Uart(DEFAULT,%d,%c,%s)", DataBits, Parity, Stop);
  } else {
    AppendText(Buffer, u"Uart(DEFAULT,DEFAULT,%c,%s)", Parity, Stop);
  }
}

// Parameters are not trimmed. DEFAULT reads as 115200 baud and 8 data bits; parity goes
// by its first character alone (capital letters), stop bits by the whole parameter. The two
// numbers are read as they are cut, and their texts, cut then, are compared with DEFAULT.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UartFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* BaudText = Cursor;
  UINT64 BaudRate = NextUintParam(&Cursor);
  const CHAR16* DataBitsText = Cursor;
  UINTN DataBits = NextUintParam(&Cursor);
  CHAR16* ParityText = NextParam(&Cursor);
  CHAR16* StopBitsText = NextParam(&Cursor);
  auto* Uart = NewFixedNode<UART_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_UART_DP);
  if (Uart == NULL) return NULL;
  Uart->BaudRate = TextEquals(BaudText, u"DEFAULT") ? kDefaultBaudRate : BaudRate;
  KeywordValue(DataBitsText, kDataBitsWords, &DataBits);
  Uart->DataBits = (UINT8)DataBits;
  UINTN Letter = 0;
  while (kParityLetters[Letter] != 0 && kParityLetters[Letter] != ParityText[0]) ++Letter;
  Uart->Parity = kParityLetters[Letter] != 0 ? (UINT8)Letter : (UINT8)ParseUint(ParityText);
  Uart->StopBits = (UINT8)KeywordOrNumber(StopBitsText, kStopBitsWords);
  return &Uart->Header;
}

// ---------------------------------------------------------------------- the family's kinds

// Each kind's place in NodeToTextTable, its type, subtype and converter; its keyword's place
// in TextToNodeTable, the keyword and converter. One converter writes the three vendor types.
constexpr NODE_KIND kVendorUartKinds[] = {
    NodeAndKeyword(3,  HARDWARE_DEVICE_PATH,  HW_VENDOR_DP,    VendorToText, 5,  u"VenHw",
                   BoundFromText<VendorFromText, HARDWARE_DEVICE_PATH, HW_VENDOR_DP>),
    NodeAndKeyword(30, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP,   VendorToText, 28, u"VenMsg",
                   BoundFromText<VendorFromText, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP>),
    KeywordOnly(29, u"VenPcAnsi",    BoundFromText<FixedVendorNode, &kPcAnsiGuid>),
    KeywordOnly(30, u"VenVt100",     BoundFromText<FixedVendorNode, &kVt100Guid>),
    KeywordOnly(31, u"VenVt100Plus", BoundFromText<FixedVendorNode, &kVt100PlusGuid>),
    KeywordOnly(32, u"VenUtf8",      BoundFromText<FixedVendorNode, &kVtUtf8Guid>),
    KeywordOnly(33, u"UartFlowCtrl", UartFlowCtrlFromText),
    KeywordOnly(40, u"DebugPort",    BoundFromText<FixedVendorNode, &kDebugPortGuid>),
    NodeAndKeyword(29, MESSAGING_DEVICE_PATH, MSG_UART_DP,     UartToText,   44, u"Uart",   UartFromText),
    NodeAndKeyword(40, MEDIA_DEVICE_PATH,     MEDIA_VENDOR_DP, VendorToText, 73, u"VenMedia",
                   BoundFromText<VendorFromText, MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP>),
};

#ifdef FIRMWARE_HOST_BUILD
// ------------------------------------------------------------------- the family's settlers

// Each parameter as UartToText writes it: DEFAULT for a zero rate or width, "x" for a
// parity or stop bits without a letter or word.
BOOLEAN UartSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                   SETTLE_CURSOR* Params) {
  auto* Uart = SettleRecord<UART_DEVICE_PATH>(Node, Keyword, KeywordLength, u"Uart");
  if (Uart == NULL) return FALSE;
  UINT64 BaudRate = Uart->BaudRate;
  CHAR16 Parity[2] = {Uart->Parity < kParityCount ? kParityLetters[Uart->Parity] : u'x', 0};
  const CHAR16* StopBits = ValueKeyword(Uart->StopBits, kStopBitsWords);
  BOOLEAN Baud = BaudRate != 0 ? SettleNumber(Params, BaudRate) : SettleWord(Params, u"DEFAULT");
  BOOLEAN DataBits = Baud && (Uart->DataBits != 0 ? SettleNumber(Params, Uart->DataBits) : SettleWord(Params, u"DEFAULT"));
  return DataBits && SettleWord(Params, Parity) && SettleWord(Params, StopBits != NULL ? StopBits : u"x") &&
         SettleRest(Params);
}

constexpr NODE_SETTLE_ROW kVendorUartSettlers[] = {
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, UartSettle},
};
#endif

}  // namespace
