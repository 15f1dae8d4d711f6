// USB class, USB WWID and logical unit nodes, both directions.
#include "devpath/Converters.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

#define MSG_USB_CLASS_DP 0x0F
#define MSG_USB_WWID_DP 0x10
#define MSG_DEVICE_LOGICAL_UNIT_DP 0x11

#pragma pack(push, 1)
struct USB_CLASS_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubclass;
  UINT8 DeviceProtocol;
};

// The serial number, (Length - 10) / 2 UTF-16 characters with no terminator required,
// follows the fixed part.
struct USB_WWID_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 InterfaceNumber;
  UINT16 VendorId;
  UINT16 ProductId;
};

struct LOGICAL_UNIT_NODE {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
#pragma pack(pop)

static_assert(sizeof(USB_CLASS_NODE) == 11, "USB class node");
static_assert(__builtin_offsetof(USB_CLASS_NODE, VendorId) == 4, "VendorId");
static_assert(__builtin_offsetof(USB_CLASS_NODE, ProductId) == 6, "ProductId");
static_assert(__builtin_offsetof(USB_CLASS_NODE, DeviceClass) == 8, "DeviceClass");
static_assert(__builtin_offsetof(USB_CLASS_NODE, DeviceSubclass) == 9, "DeviceSubclass");
static_assert(__builtin_offsetof(USB_CLASS_NODE, DeviceProtocol) == 10, "DeviceProtocol");

static_assert(sizeof(USB_WWID_NODE) == 10, "USB WWID node, fixed part");
static_assert(__builtin_offsetof(USB_WWID_NODE, InterfaceNumber) == 4, "InterfaceNumber");
static_assert(__builtin_offsetof(USB_WWID_NODE, VendorId) == 6, "VendorId");
static_assert(__builtin_offsetof(USB_WWID_NODE, ProductId) == 8, "ProductId");

static_assert(sizeof(LOGICAL_UNIT_NODE) == 5, "logical unit node");
static_assert(__builtin_offsetof(LOGICAL_UNIT_NODE, Lun) == 4, "Lun");

// A WWID node of 10 + 2 x 32762 bytes is the longest a 16-bit Length holds.
#define MAX_WWID_SERIAL_LENGTH ((MAX_NODE_LENGTH - sizeof(USB_WWID_NODE)) / sizeof(CHAR16))
static_assert(MAX_WWID_SERIAL_LENGTH == 32762, "longest WWID serial number");
// Scanning two characters past the longest serial still sees a quoted one whole; anything
// measured longer cannot fit, quoted or not.
#define WWID_SERIAL_SCAN_BOUND (MAX_WWID_SERIAL_LENGTH + 3)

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

static const USB_CLASS_FORM UsbClassGeneralForm = {TRUE, 0, TRUE, 0};

// Indexes of UsbNamedClasses, in keyword table order.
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

static const USB_NAMED_CLASS UsbNamedClasses[] = {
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
static_assert(sizeof(UsbNamedClasses) / sizeof(UsbNamedClasses[0]) == USB_NAMED_CLASS_COUNT,
              "one row per named class keyword");

// The named class a node matches, or NULL for the general UsbClass form.
static const USB_NAMED_CLASS* FindNamedClass(const USB_CLASS_NODE* Usb) {
  for (UINTN Index = 0; Index < USB_NAMED_CLASS_COUNT; ++Index) {
    const USB_CLASS_FORM* Form = &UsbNamedClasses[Index].Form;
    if (Form->FixedClass != Usb->DeviceClass) continue;
    if (Form->SubclassInText || Form->FixedSubclass == Usb->DeviceSubclass) return &UsbNamedClasses[Index];
  }
  return NULL;
}

// An empty parameter stands for "any value"; one of blanks is not empty and reads as 0.
static UINTN ParamOrAny(const CHAR16* Parameter, UINTN AnyValue) {
  if (Parameter[0] == 0) return AnyValue;
  return ParseUint(Parameter);
}

VOID EFIAPI UsbClassToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(USB_CLASS_NODE))) return;
  const USB_CLASS_NODE* Usb = (const USB_CLASS_NODE*)Node;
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

// Parameters: vendor, product, [class], [subclass], protocol, as the form says.
static EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(CHAR16* Text, const USB_CLASS_FORM* Form) {
  USB_CLASS_NODE* Usb = (USB_CLASS_NODE*)NewNode(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, sizeof(USB_CLASS_NODE));
  if (Usb == NULL) return NULL;
  CHAR16* Cursor = Text;
  const CHAR16* Vendor = NextParam(&Cursor);
  const CHAR16* Product = NextParam(&Cursor);
  Usb->DeviceClass = Form->ClassInText ? (UINT8)ParamOrAny(NextParam(&Cursor), 0xFF) : Form->FixedClass;
  Usb->DeviceSubclass = Form->SubclassInText ? (UINT8)ParamOrAny(NextParam(&Cursor), 0xFF) : Form->FixedSubclass;
  const CHAR16* Protocol = NextParam(&Cursor);
  Usb->VendorId = (UINT16)ParamOrAny(Vendor, 0xFFFF);
  Usb->ProductId = (UINT16)ParamOrAny(Product, 0xFFFF);
  Usb->DeviceProtocol = (UINT8)ParamOrAny(Protocol, 0xFF);
  return &Usb->Header;
}

static EFI_DEVICE_PATH_PROTOCOL* ParseNamedClass(CHAR16* Text, UINTN Index) {
  return ParseUsbClassNode(Text, &UsbNamedClasses[Index].Form);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbClassFromText(CHAR16* Text) { return ParseUsbClassNode(Text, &UsbClassGeneralForm); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbAudioFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_AUDIO); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbCDCControlFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_CDC_CONTROL); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbHIDFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_HID); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbImageFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_IMAGE); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbPrinterFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_PRINTER); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbMassStorageFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_MASS_STORAGE); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbHubFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_HUB); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbCDCDataFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_CDC_DATA); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbSmartCardFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_SMART_CARD); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbVideoFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_VIDEO); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbDiagnosticFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_DIAGNOSTIC); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbWirelessFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_WIRELESS); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbDeviceFirmwareUpdateFromText(CHAR16* Text) {
  return ParseNamedClass(Text, USB_DEVICE_FIRMWARE_UPDATE);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbIrdaBridgeFromText(CHAR16* Text) { return ParseNamedClass(Text, USB_IRDA_BRIDGE); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbTestAndMeasurementFromText(CHAR16* Text) {
  return ParseNamedClass(Text, USB_TEST_AND_MEASUREMENT);
}

// Bytes, not a CHAR16 load: the serial in a packed node need not be aligned.
static BOOLEAN LastCharIsNul(const UINT8* Characters, UINTN Count) {
  const UINT8* Last = Characters + (Count - 1) * sizeof(CHAR16);
  return Last[0] == 0 && Last[1] == 0;
}

VOID EFIAPI UsbWwidToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(USB_WWID_NODE))) return;
  const USB_WWID_NODE* Wwid = (const USB_WWID_NODE*)Node;
  const UINT8* Stored = (const UINT8*)Node + sizeof(USB_WWID_NODE);
  // An odd last byte is no character and is not read.
  UINTN Count = (NodeLength(Node) - sizeof(USB_WWID_NODE)) / sizeof(CHAR16);
  const CHAR16* Serial = u"";
  CHAR16* Copy = NULL;
  if (Count != 0 && LastCharIsNul(Stored, Count)) {
    Serial = (const CHAR16*)Stored;
  } else if (Count != 0) {
    // The serial need not be terminated inside the node: print a terminated copy, one
    // character longer than the stored run.
    Copy = (CHAR16*)AllocateBuffer((Count + 1) * sizeof(CHAR16));
    if (Copy == NULL) {
      SpendTextBuffer(Buffer);
      return;
    }
    CopyBytes(Copy, Stored, Count * sizeof(CHAR16));
    Copy[Count] = 0;
    Serial = Copy;
  }
  AppendText(Buffer, u"UsbWwid(0x%x,0x%x,0x%x,\"%s\")", (UINTN)Wwid->VendorId, (UINTN)Wwid->ProductId,
             (UINTN)Wwid->InterfaceNumber, Serial);
  if (Copy != NULL) FreeBuffer(Copy);
}

// Parameters: vendor, product, interface number, serial number (quotes around it dropped).
EFI_DEVICE_PATH_PROTOCOL* EFIAPI UsbWwidFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Vendor = NextParam(&Cursor);
  const CHAR16* Product = NextParam(&Cursor);
  const CHAR16* Interface = NextParam(&Cursor);
  CHAR16* Serial = NextParam(&Cursor);
  UINTN Count = BoundedLength(Serial, WWID_SERIAL_SCAN_BOUND);
  if (Count >= 2 && Serial[0] == u'"' && Serial[Count - 1] == u'"') {
    Serial[Count - 1] = 0;
    ++Serial;
    Count -= 2;
  }
  // Over 32762 characters (or cut at the scan bound) the Length would wrap: no node.
  UINTN Length = sizeof(USB_WWID_NODE) + Count * sizeof(CHAR16);
  if (Length > MAX_NODE_LENGTH) return NULL;
  USB_WWID_NODE* Wwid = (USB_WWID_NODE*)NewNode(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, (UINT16)Length);
  if (Wwid == NULL) return NULL;
  // No any-value default here: an empty number reads as 0.
  Wwid->VendorId = (UINT16)ParseUint(Vendor);
  Wwid->ProductId = (UINT16)ParseUint(Product);
  Wwid->InterfaceNumber = (UINT16)ParseUint(Interface);
  CopyBytes((UINT8*)Wwid + sizeof(USB_WWID_NODE), Serial, Count * sizeof(CHAR16));
  return &Wwid->Header;
}

VOID EFIAPI UnitToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(LOGICAL_UNIT_NODE))) return;
  const LOGICAL_UNIT_NODE* Unit = (const LOGICAL_UNIT_NODE*)Node;
  AppendText(Buffer, u"Unit(0x%x)", (UINTN)Unit->Lun);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI UnitFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  const CHAR16* Lun = NextParam(&Cursor);
  LOGICAL_UNIT_NODE* Unit =
      (LOGICAL_UNIT_NODE*)NewNode(MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, sizeof(LOGICAL_UNIT_NODE));
  if (Unit == NULL) return NULL;
  Unit->Lun = (UINT8)ParseUint(Lun);
  return &Unit->Header;
}
