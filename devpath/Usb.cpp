// USB class, USB WWID and logical unit nodes, both directions.
#include "devpath/FieldNode.h"
#include "devpath/NodeKind.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

namespace {

#pragma pack(push, 1)
struct USB_CLASS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubclass;
  UINT8 DeviceProtocol;
};

struct USB_WWID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 InterfaceNumber;
  UINT16 VendorId;
  UINT16 ProductId;
  CHAR16 SerialNumber[];  // (Length - 10) / 2 characters, no terminator required
};

struct DEVICE_LOGICAL_UNIT_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
#pragma pack(pop)

static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11, "USB class node");
FIELD_AT(USB_CLASS_DEVICE_PATH, VendorId, 4);
FIELD_AT(USB_CLASS_DEVICE_PATH, ProductId, 6);
FIELD_AT(USB_CLASS_DEVICE_PATH, DeviceClass, 8);
FIELD_AT(USB_CLASS_DEVICE_PATH, DeviceSubclass, 9);
FIELD_AT(USB_CLASS_DEVICE_PATH, DeviceProtocol, 10);

static_assert(sizeof(USB_WWID_DEVICE_PATH) == 10, "USB WWID node, fixed part");
FIELD_AT(USB_WWID_DEVICE_PATH, InterfaceNumber, 4);
FIELD_AT(USB_WWID_DEVICE_PATH, VendorId, 6);
FIELD_AT(USB_WWID_DEVICE_PATH, ProductId, 8);
FIELD_AT(USB_WWID_DEVICE_PATH, SerialNumber, 10);

static_assert(sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH) == 5, "logical unit node");
FIELD_AT(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun, 4);

// A WWID node of 10 + 2 x 32762 bytes is the longest a 16-bit Length holds.
constexpr UINTN kMaxWwidSerial = (MAX_NODE_LENGTH - sizeof(USB_WWID_DEVICE_PATH)) / sizeof(CHAR16);
static_assert(kMaxWwidSerial == 32762, "longest WWID serial number");
// Scanning two characters past the longest serial still sees a quoted one whole; anything
// measured longer cannot fit, quoted or not.
constexpr UINTN kWwidSerialScanBound = kMaxWwidSerial + 3;

// Which of class and subclass a class keyword takes from its text.
struct USB_CLASS_FORM {
  BOOLEAN ClassInText;
  UINT8 FixedClass;
  BOOLEAN SubclassInText;
  UINT8 FixedSubclass;
};
static_assert(sizeof(USB_CLASS_FORM) == 4, "USB class form");

struct USB_NAMED_CLASS {
  const CHAR16* Keyword;
  USB_CLASS_FORM Form;
};

constexpr USB_CLASS_FORM kUsbClassGeneralForm = {TRUE, 0, TRUE, 0};

// Indexes of kUsbNamedClasses, in keyword table order.
enum {
  USB_AUDIO,
  USB_CDC_CONTROL,
  USB_HID,
  USB_IMAGE,
  USB_PRINTER,
  USB_MASS_STORAGE,
  USB_HUB,
  USB_CDC_DATA,
  USB_SMART_CARD,
  USB_VIDEO,
  USB_DIAGNOSTIC,
  USB_WIRELESS,
  USB_DEVICE_FIRMWARE_UPDATE,
  USB_IRDA_BRIDGE,
  USB_TEST_AND_MEASUREMENT,
  USB_NAMED_CLASS_COUNT
};

constexpr USB_NAMED_CLASS kUsbNamedClasses[] = {
    // Keyword                     class in text, class, subclass in text, subclass
    {u"UsbAudio",                  {FALSE, 0x01, TRUE,  0x00}},
    {u"UsbCDCControl",             {FALSE, 0x02, TRUE,  0x00}},
    {u"UsbHID",                    {FALSE, 0x03, TRUE,  0x00}},
    {u"UsbImage",                  {FALSE, 0x06, TRUE,  0x00}},
    {u"UsbPrinter",                {FALSE, 0x07, TRUE,  0x00}},
    {u"UsbMassStorage",            {FALSE, 0x08, TRUE,  0x00}},
    {u"UsbHub",                    {FALSE, 0x09, TRUE,  0x00}},
    {u"UsbCDCData",                {FALSE, 0x0A, TRUE,  0x00}},
    {u"UsbSmartCard",              {FALSE, 0x0B, TRUE,  0x00}},
    {u"UsbVideo",                  {FALSE, 0x0E, TRUE,  0x00}},
    {u"UsbDiagnostic",             {FALSE, 0xDC, TRUE,  0x00}},
    {u"UsbWireless",               {FALSE, 0xE0, TRUE,  0x00}},
    // Subclasses of the application-specific class
    {u"UsbDeviceFirmwareUpdate",   {FALSE, 0xFE, FALSE, 0x01}},
    {u"UsbIrdaBridge",             {FALSE, 0xFE, FALSE, 0x02}},
    {u"UsbTestAndMeasurement",     {FALSE, 0xFE, FALSE, 0x03}},
};
static_assert(ARRAY_SIZE(kUsbNamedClasses) == USB_NAMED_CLASS_COUNT, "one row per named class keyword");

// The named class a node matches, or NULL for the general UsbClass form.
const USB_NAMED_CLASS* FindNamedClass(const USB_CLASS_DEVICE_PATH* Usb) {
  for (UINTN Index = 0; Index < USB_NAMED_CLASS_COUNT; ++Index) {
    const USB_CLASS_FORM* Form = &kUsbNamedClasses[Index].Form;
    if (Form->FixedClass != Usb->DeviceClass) continue;
    if (Form->SubclassInText || Form->FixedSubclass == Usb->DeviceSubclass) return &kUsbNamedClasses[Index];
  }
  return NULL;
}

// The any values of the class node's fields.
constexpr UINTN kAnyByte = 0xFF;
constexpr UINTN kAnyWord = 0xFFFF;

// An empty parameter stands for "any value"; one of blanks is not empty and reads as 0.
UINTN ParamOrAny(const CHAR16* Parameter, UINTN AnyValue) {
  if (Parameter[0] == 0) return AnyValue;
  return ParseUint(Parameter);
}

// Parameters: vendor, product, [class], [subclass], protocol, as the form says.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUsbClassNode(CHAR16* Text, const USB_CLASS_FORM* Form) {
  auto* Usb = NewFixedNode<USB_CLASS_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP);
  if (Usb == NULL) return NULL;
  CHAR16* Cursor = Text;
  const CHAR16* Vendor = NextParam(&Cursor);
  const CHAR16* Product = NextParam(&Cursor);
  Usb->DeviceClass = Form->ClassInText ? (UINT8)ParamOrAny(NextParam(&Cursor), kAnyByte) : Form->FixedClass;
  Usb->DeviceSubclass = Form->SubclassInText ? (UINT8)ParamOrAny(NextParam(&Cursor), kAnyByte) : Form->FixedSubclass;
  const CHAR16* Protocol = NextParam(&Cursor);
  Usb->VendorId = (UINT16)ParamOrAny(Vendor, kAnyWord);
  Usb->ProductId = (UINT16)ParamOrAny(Product, kAnyWord);
  Usb->DeviceProtocol = (UINT8)ParamOrAny(Protocol, kAnyByte);
  return &Usb->Header;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseNamedClass(CHAR16* Text, UINTN Index) {
  return ParseUsbClassNode(Text, &kUsbNamedClasses[Index].Form);
}

// The nodes made only of number fields.
constexpr FIELD_NODE_FORM kUnitForm = {
    u"Unit(0x%x)", MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH), 1,
    {NODE_FIELD_OF(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun)}};

// --------------------------------------------------------------------------- USB class

VOID EFIAPI UsbClassToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Usb = NodeRecord<USB_CLASS_DEVICE_PATH>(Buffer, Node);
  if (Usb == NULL) return;
  const USB_NAMED_CLASS* Named = FindNamedClass(Usb);
  if (Named == NULL) {
    AppendText(Buffer, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", (UINTN)Usb->VendorId, (UINTN)Usb->ProductId,
               (UINTN)Usb->DeviceClass, (UINTN)Usb->DeviceSubclass, (UINTN)Usb->DeviceProtocol);
    return;
  }
  if (Named->Form.SubclassInText) {
    AppendText(Buffer, u"%s(0x%x,0x%x,0x%x,0x%x)", Named->Keyword, (UINTN)Usb->VendorId, (UINTN)Usb->ProductId,
               (UINTN)Usb->DeviceSubclass, (UINTN)Usb->DeviceProtocol);
    return;
  }
  AppendText(Buffer, u"%s(0x%x,0x%x,0x%x)", Named->Keyword, (UINTN)Usb->VendorId, (UINTN)Usb->ProductId,
             (UINTN)Usb->DeviceProtocol);
}

// ---------------------------------------------------------------------------- USB WWID

// An odd last byte is no character and is not read; the serial ends at its first NUL.
VOID EFIAPI UsbWwidToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Wwid = NodeRecord<USB_WWID_DEVICE_PATH>(Buffer, Node);
  if (Wwid == NULL) return;
  UINTN Count = (NodeLength(Node) - sizeof(USB_WWID_DEVICE_PATH)) / sizeof(CHAR16);
  AppendText(Buffer, u"UsbWwid(0x%x,0x%x,0x%x,\"", (UINTN)Wwid->VendorId, (UINTN)Wwid->ProductId,
             (UINTN)Wwid->InterfaceNumber);
  AppendNodeString(Buffer, Wwid->SerialNumber, Count, TRUE);
  AppendPlainText(Buffer, u"\")");
}

// Parameters: vendor, product, interface number, serial number (quotes around it dropped).
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbWwidFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Vendor = NextParam(&Cursor);
  const CHAR16* Product = NextParam(&Cursor);
  const CHAR16* Interface = NextParam(&Cursor);
  CHAR16* Serial = NextParam(&Cursor);
  UINTN Count = BoundedLength(Serial, kWwidSerialScanBound);
  if (Count >= 2 && Serial[0] == u'"' && Serial[Count - 1] == u'"') {
    Serial[Count - 1] = 0;
    ++Serial;
    Count -= 2;
  }
  // Over 32762 characters (or cut at the scan bound) the Length would wrap: no node.
  auto* Wwid = NewSizedNode<USB_WWID_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP,
                                                  sizeof(USB_WWID_DEVICE_PATH) + Count * sizeof(CHAR16));
  if (Wwid == NULL) return NULL;
  // No any-value default here: an empty number reads as 0.
  Wwid->VendorId = (UINT16)ParseUint(Vendor);
  Wwid->ProductId = (UINT16)ParseUint(Product);
  Wwid->InterfaceNumber = (UINT16)ParseUint(Interface);
  CopyMayOverlap(Wwid->SerialNumber, Serial, Count * sizeof(CHAR16));
  return &Wwid->Header;
}

// ---------------------------------------------------------------------- the family's kinds

// Each kind's place in NodeToTextTable, its type, subtype and converter; its keyword's place
// in TextToNodeTable, the keyword and converter. The named class keywords read the class
// node, each with its row of kUsbNamedClasses; the logical unit is a field node.
constexpr NODE_KIND kUsbKinds[] = {
    NodeAndKeyword(22, MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, UsbClassToText, 45, u"UsbClass",
                   BoundFromText<ParseUsbClassNode, &kUsbClassGeneralForm>),
    KeywordOnly(46, u"UsbAudio",                BoundFromText<ParseNamedClass, USB_AUDIO>),
    KeywordOnly(47, u"UsbCDCControl",           BoundFromText<ParseNamedClass, USB_CDC_CONTROL>),
    KeywordOnly(48, u"UsbHID",                  BoundFromText<ParseNamedClass, USB_HID>),
    KeywordOnly(49, u"UsbImage",                BoundFromText<ParseNamedClass, USB_IMAGE>),
    KeywordOnly(50, u"UsbPrinter",              BoundFromText<ParseNamedClass, USB_PRINTER>),
    KeywordOnly(51, u"UsbMassStorage",          BoundFromText<ParseNamedClass, USB_MASS_STORAGE>),
    KeywordOnly(52, u"UsbHub",                  BoundFromText<ParseNamedClass, USB_HUB>),
    KeywordOnly(53, u"UsbCDCData",              BoundFromText<ParseNamedClass, USB_CDC_DATA>),
    KeywordOnly(54, u"UsbSmartCard",            BoundFromText<ParseNamedClass, USB_SMART_CARD>),
    KeywordOnly(55, u"UsbVideo",                BoundFromText<ParseNamedClass, USB_VIDEO>),
    KeywordOnly(56, u"UsbDiagnostic",           BoundFromText<ParseNamedClass, USB_DIAGNOSTIC>),
    KeywordOnly(57, u"UsbWireless",             BoundFromText<ParseNamedClass, USB_WIRELESS>),
    KeywordOnly(58, u"UsbDeviceFirmwareUpdate", BoundFromText<ParseNamedClass, USB_DEVICE_FIRMWARE_UPDATE>),
    KeywordOnly(59, u"UsbIrdaBridge",           BoundFromText<ParseNamedClass, USB_IRDA_BRIDGE>),
    KeywordOnly(60, u"UsbTestAndMeasurement",   BoundFromText<ParseNamedClass, USB_TEST_AND_MEASUREMENT>),
    NodeAndKeyword(20, MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP,  UsbWwidToText,  61, u"UsbWwid", UsbWwidFromText),
    FieldKind<&kUnitForm>(21, 62, u"Unit"),
};

#ifdef FIRMWARE_HOST_BUILD
constexpr NODE_SETTLE_ROW kUsbSettlers[] = {
    FieldSettleRow<&kUnitForm>(),
};
#endif

}  // namespace
