// Hardware nodes (PCI, PC Card, memory-mapped, controller, BMC) and the three ACPI nodes,
// node to text and text to node.
#include "devpath/FieldNode.h"
#include "devpath/NodeKind.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "support/Print.h"

// PNP product numbers of the ACPI nodes with a short form.
#define PNP_PCI_ROOT 0x0A03
#define PNP_PCIE_ROOT 0x0A08
#define PNP_FLOPPY 0x0604
#define PNP_KEYBOARD 0x0301
#define PNP_SERIAL 0x0501
#define PNP_PARALLEL_PORT 0x0401

namespace {

#pragma pack(push, 1)
struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  UINT8 Device;
};
struct PCCARD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FunctionNumber;
};
struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  UINT64 StartingAddress;
  UINT64 EndingAddress;
};
struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};
struct BMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceType;
  UINT64 BaseAddress;  // unaligned
};
struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
};
struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
  UINT32 CID;
  CHAR8 Strings[];  // HIDSTR, UIDSTR and CIDSTR, each ended by a NUL byte
};
struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ADR;
  UINT8 AdditionalAdr[];  // one unaligned UINT32 for each further address value
};
#pragma pack(pop)

static_assert(sizeof(PCI_DEVICE_PATH) == 6, "PCI node");
FIELD_AT(PCI_DEVICE_PATH, Function, 4);
FIELD_AT(PCI_DEVICE_PATH, Device, 5);
static_assert(sizeof(PCCARD_DEVICE_PATH) == 5, "PC Card node");
FIELD_AT(PCCARD_DEVICE_PATH, FunctionNumber, 4);
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24, "memory-mapped node");
FIELD_AT(MEMMAP_DEVICE_PATH, MemoryType, 4);
FIELD_AT(MEMMAP_DEVICE_PATH, StartingAddress, 8);
FIELD_AT(MEMMAP_DEVICE_PATH, EndingAddress, 16);
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8, "controller node");
FIELD_AT(CONTROLLER_DEVICE_PATH, ControllerNumber, 4);
static_assert(sizeof(BMC_DEVICE_PATH) == 13, "BMC node");
FIELD_AT(BMC_DEVICE_PATH, InterfaceType, 4);
FIELD_AT(BMC_DEVICE_PATH, BaseAddress, 5);
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12, "ACPI node");
FIELD_AT(ACPI_HID_DEVICE_PATH, HID, 4);
FIELD_AT(ACPI_HID_DEVICE_PATH, UID, 8);
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16, "expanded ACPI fixed part");
FIELD_AT(ACPI_EXTENDED_HID_DEVICE_PATH, HID, 4);
FIELD_AT(ACPI_EXTENDED_HID_DEVICE_PATH, UID, 8);
FIELD_AT(ACPI_EXTENDED_HID_DEVICE_PATH, CID, 12);
FIELD_AT(ACPI_EXTENDED_HID_DEVICE_PATH, Strings, 16);
static_assert(sizeof(ACPI_ADR_DEVICE_PATH) == 8, "ACPI address node");
FIELD_AT(ACPI_ADR_DEVICE_PATH, ADR, 4);
FIELD_AT(ACPI_ADR_DEVICE_PATH, AdditionalAdr, 8);

// A compressed EISA identifier: three letters of five bits in its low half ('A' is 1, so a
// code plus '@' is its letter), the product number in its high half.
constexpr UINT32 kEisaLetterBits = 0x1F;
constexpr UINTN kEisaLetterWidth = 5;
constexpr UINT32 kEisaLetterBase = u'@';
constexpr UINT32 kEisaLettersMask = 0xFFFF;
constexpr UINTN kEisaProductShift = 16;
// The low half of every PNP identifier: the letters P, N, P.
constexpr UINT32 kPnpLetters = 0x41D0;
// Three NULs of the expanded ACPI strings plus the fixed part.
constexpr UINTN kAcpiExMinLength = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) + 3;
// "0x" and eight hex digits: the widest ACPI address value.
constexpr UINTN kAdrValueChars = 10;

// The compressed EISA identifier, three letters of five bits and a 16-bit product number,
// as text: "PNP0A03" and its NUL.
constexpr UINTN kEisaTextChars = 8;

// Read both ways: the keywords of the PNP identifiers, by product number.
constexpr KEYWORD_VALUE kShortAcpiNames[] = {
    {u"PciRoot",      PNP_PCI_ROOT},
    {u"PcieRoot",     PNP_PCIE_ROOT},
    {u"Floppy",       PNP_FLOPPY},
    {u"Keyboard",     PNP_KEYBOARD},
    {u"Serial",       PNP_SERIAL},
    {u"ParallelPort", PNP_PARALLEL_PORT},
};
static_assert(ARRAY_SIZE(kShortAcpiNames) == 6, "six short ACPI names");

BOOLEAN IsPnpId(UINT32 Id) { return (Id & kEisaLettersMask) == kPnpLetters; }

// Three letter codes and a hex product number. Stops at the NUL of a short text, so
// nothing after it is read. A product text too long for ParseHex counts as 0.
UINT32 EFIAPI ParseEisaId(const CHAR16* Text) {
  UINT32 Codes[3] = {0, 0, 0};
  UINTN Index = 0;
  for (; Index < 3 && Text[Index] != 0; ++Index) Codes[Index] = Text[Index] & kEisaLetterBits;
  UINTN Product = 0;
  if (Index == 3) ParseHex(Text + 3, NULL, &Product);
  return (Codes[0] << (2 * kEisaLetterWidth)) + (Codes[1] << kEisaLetterWidth) + Codes[2] +
         ((UINT32)(Product & 0xFFFF) << kEisaProductShift);
}

// The Acpi keyword's identifier. An identifier that is no PNP one is written as a number
// (HWP0002 as "Acpi(0x000222F0,0x0)"), so a text of 0x (or 0X) and a hexadecimal digit is
// the identifier itself, its low 32 bits, read up to the first character that is no digit;
// any other text is letters and a product number.
UINT32 EFIAPI AcpiHidFromText(const CHAR16* Text) {
  if (Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X') && IsHexCharacter(Text[2])) {
    return (UINT32)HexTextValue(Text);
  }
  return ParseEisaId(Text);
}

// The identifier written into a local: each is printed in up to three forms of a node.
VOID EisaIdText(UINTN Id, CHAR16 (&Text)[kEisaTextChars]) {
  FormatUnicode(Text, sizeof(Text), u"%c%c%c%04X", ((Id >> (2 * kEisaLetterWidth)) & kEisaLetterBits) + kEisaLetterBase,
                ((Id >> kEisaLetterWidth) & kEisaLetterBits) + kEisaLetterBase,
                (Id & kEisaLetterBits) + kEisaLetterBase, Id >> kEisaProductShift);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ShortAcpiFromText(CHAR16* Text, UINT32 ProductNumber) {
  CHAR16* Cursor = Text;
  UINT32 Uid = (UINT32)NextUintParam(&Cursor);
  auto* Acpi = NewFixedNode<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
  if (Acpi == NULL) return NULL;
  Acpi->HID = (ProductNumber << kEisaProductShift) | kPnpLetters;
  Acpi->UID = Uid;
  return &Acpi->Header;
}

// Characters of a parameter, counted no further than a node could hold.
UINTN StringParamLength(const CHAR16* Text) { return BoundedLength(Text, MAX_NODE_LENGTH); }

// Room is counted in characters, the terminator included.
UINTN EFIAPI AdrValueText(CHAR16* Text, UINTN Room, const UINT8* Item) {
  return FormatUnicode(Text, Room * sizeof(CHAR16), u"0x%x", (UINTN)LoadHalfWord(Item));
}

// The nodes made only of number fields.
constexpr FIELD_NODE_FORM kPciForm = {
    u"Pci(0x%x,0x%x)", HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH), 2,
    {NODE_FIELD_OF(PCI_DEVICE_PATH, Device), NODE_FIELD_OF(PCI_DEVICE_PATH, Function)}};
constexpr FIELD_NODE_FORM kPcCardForm = {
    u"PcCard(0x%x)", HARDWARE_DEVICE_PATH, HW_PCCARD_DP, sizeof(PCCARD_DEVICE_PATH), 1,
    {NODE_FIELD_OF(PCCARD_DEVICE_PATH, FunctionNumber)}};
constexpr FIELD_NODE_FORM kMemoryMappedForm = {
    u"MemoryMapped(0x%x,0x%lx,0x%lx)", HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, sizeof(MEMMAP_DEVICE_PATH), 3,
    {NODE_FIELD_OF(MEMMAP_DEVICE_PATH, MemoryType), NODE_FIELD_OF(MEMMAP_DEVICE_PATH, StartingAddress),
     NODE_FIELD_OF(MEMMAP_DEVICE_PATH, EndingAddress)}};
constexpr FIELD_NODE_FORM kCtrlForm = {
    u"Ctrl(0x%x)", HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, sizeof(CONTROLLER_DEVICE_PATH), 1,
    {NODE_FIELD_OF(CONTROLLER_DEVICE_PATH, ControllerNumber)}};


// ---------------------------------------------------------------------------- hardware

// PCI, PC Card, memory-mapped and controller nodes are field nodes (their forms above).

VOID EFIAPI BmcToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Bmc = NodeRecord<BMC_DEVICE_PATH>(Buffer, Node);
  if (Bmc == NULL) return;
  AppendText(Buffer, u"BMC(0x%x,0x%lx)", (UINTN)Bmc->InterfaceType, Bmc->BaseAddress);
}

// The base address is always hexadecimal, with or without 0x.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BmcFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  UINT8 InterfaceType = (UINT8)NextUintParam(&Cursor);
  CHAR16* AddressText = NextParam(&Cursor);
  auto* Bmc = NewFixedNode<BMC_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_BMC_DP);
  if (Bmc == NULL) return NULL;
  Bmc->InterfaceType = InterfaceType;
  Bmc->BaseAddress = HexTextValue(AddressText);
  return &Bmc->Header;
}

// -------------------------------------------------------------------------------- ACPI

VOID EFIAPI AcpiToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* Acpi = NodeRecord<ACPI_HID_DEVICE_PATH>(Buffer, Node);
  if (Acpi == NULL) return;
  UINTN Hid = Acpi->HID;
  UINTN Uid = Acpi->UID;
  if (IsPnpId(Acpi->HID)) {
    const CHAR16* Keyword = ValueKeyword(Hid >> kEisaProductShift, kShortAcpiNames);
    if (Keyword != NULL) {
      AppendText(Buffer, u"%s(0x%x)", Keyword, Uid);
      return;
    }
    AppendText(Buffer, u"Acpi(PNP%04x,0x%x)", Hid >> kEisaProductShift, Uid);
    return;
  }
  AppendText(Buffer, u"Acpi(0x%08x,0x%x)", Hid, Uid);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* HidText = NextParam(&Cursor);
  UINT32 Uid = (UINT32)NextUintParam(&Cursor);
  auto* Acpi = NewFixedNode<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
  if (Acpi == NULL) return NULL;
  Acpi->HID = AcpiHidFromText(HidText);
  Acpi->UID = Uid;
  return &Acpi->Header;
}


// A node whose three strings do not all end inside it is written in the generic form.
VOID EFIAPI AcpiExToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly, BOOLEAN) {
  auto* AcpiEx = NodeRecord<ACPI_EXTENDED_HID_DEVICE_PATH>(Buffer, Node);
  if (AcpiEx == NULL) return;
  UINTN HidLength = 0;
  UINTN UidLength = 0;
  UINTN CidLength = 0;
  const UINTN HidOffset = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH);
  if (!NodeAsciiLength(Node, HidOffset, &HidLength) ||
      !NodeAsciiLength(Node, HidOffset + HidLength + 1, &UidLength) ||
      !NodeAsciiLength(Node, HidOffset + HidLength + 1 + UidLength + 1, &CidLength)) {
    AppendGenericNode(Buffer, Node);
    return;
  }
  const CHAR8* HidStr = AcpiEx->Strings;
  const CHAR8* UidStr = HidStr + HidLength + 1;
  const CHAR8* CidStr = UidStr + UidLength + 1;
  UINTN Hid = AcpiEx->HID;
  UINTN Uid = AcpiEx->UID;
  UINTN Cid = AcpiEx->CID;

  // The display shortcut looks at product numbers only, not at the letters.
  if (DisplayOnly) {
    UINTN HidProduct = Hid >> kEisaProductShift;
    UINTN CidProduct = Cid >> kEisaProductShift;
    const CHAR16* Root = NULL;
    if (HidProduct == PNP_PCI_ROOT || (CidProduct == PNP_PCI_ROOT && HidProduct != PNP_PCIE_ROOT)) {
      Root = ValueKeyword(PNP_PCI_ROOT, kShortAcpiNames);
    } else if (HidProduct == PNP_PCIE_ROOT || CidProduct == PNP_PCIE_ROOT) {
      Root = ValueKeyword(PNP_PCIE_ROOT, kShortAcpiNames);
    }
    if (Root != NULL) {
      if (Uid != 0) {
        AppendText(Buffer, u"%s(0x%x)", Root, Uid);
      } else {
        AppendText(Buffer, u"%s(%a)", Root, UidStr);
      }
      return;
    }
  }

  CHAR16 HidText[kEisaTextChars];
  CHAR16 CidText[kEisaTextChars];
  EisaIdText(Hid, HidText);
  EisaIdText(Cid, CidText);

  // Only the UID string set: the short form, which does not write UID.
  if (HidLength == 0 && CidLength == 0 && UidLength != 0) {
    if (Cid == 0) {
      AppendText(Buffer, u"AcpiExp(%s,0,%a)", HidText, UidStr);
    } else {
      AppendText(Buffer, u"AcpiExp(%s,%s,%a)", HidText, CidText, UidStr);
    }
    return;
  }

  if (DisplayOnly) {
    if (Hid == 0) {
      AppendText(Buffer, u"AcpiEx(%a,", HidStr);
    } else {
      AppendText(Buffer, u"AcpiEx(%s,", HidText);
    }
    if (Cid == 0) {
      AppendText(Buffer, u"%a,", CidStr);
    } else {
      AppendText(Buffer, u"%s,", CidText);
    }
    if (Uid == 0) {
      AppendText(Buffer, u"%a)", UidStr);
    } else {
      AppendText(Buffer, u"0x%x)", Uid);
    }
    return;
  }

  // The text puts CIDSTR before UIDSTR; the node stores UIDSTR first.
  AppendText(Buffer, u"AcpiEx(%s,%s,0x%x,%a,%a,%a)", HidText, CidText, Uid, HidStr, CidStr, UidStr);
}

// Parameters in text order: HID, CID, UID, HIDSTR, CIDSTR, UIDSTR. NULL when the strings
// together would pass the 16-bit Length.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiExFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* HidText = NextParam(&Cursor);
  CHAR16* CidText = NextParam(&Cursor);
  UINT32 Uid = (UINT32)NextUintParam(&Cursor);
  CHAR16* HidStr = NextParam(&Cursor);
  CHAR16* CidStr = NextParam(&Cursor);
  CHAR16* UidStr = NextParam(&Cursor);
  UINTN HidLength = StringParamLength(HidStr);
  UINTN CidLength = StringParamLength(CidStr);
  UINTN UidLength = StringParamLength(UidStr);
  auto* AcpiEx = NewSizedNode<ACPI_EXTENDED_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP,
                                                             kAcpiExMinLength + HidLength + CidLength + UidLength);
  if (AcpiEx == NULL) return NULL;
  AcpiEx->HID = ParseEisaId(HidText);
  AcpiEx->CID = ParseEisaId(CidText);
  AcpiEx->UID = Uid;
  UINT8* Strings = (UINT8*)AcpiEx->Strings;
  // Each string keeps the zero byte after it that NewNode left.
  Strings = StoreAscii(Strings, HidStr, HidLength) + 1;
  Strings = StoreAscii(Strings, UidStr, UidLength) + 1;
  StoreAscii(Strings, CidStr, CidLength);
  return &AcpiEx->Header;
}

// Parameters: HID, CID, UIDSTR. An empty CID, or one that begins with '0', is 0.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiExpFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* HidText = NextParam(&Cursor);
  CHAR16* CidText = NextParam(&Cursor);
  CHAR16* UidStr = NextParam(&Cursor);
  UINTN UidLength = StringParamLength(UidStr);
  auto* AcpiEx =
      NewSizedNode<ACPI_EXTENDED_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, kAcpiExMinLength + UidLength);
  if (AcpiEx == NULL) return NULL;
  AcpiEx->HID = ParseEisaId(HidText);
  AcpiEx->CID = (CidText[0] == 0 || CidText[0] == u'0') ? 0 : ParseEisaId(CidText);
  // An empty HIDSTR and CIDSTR around UIDSTR: their NULs are the zeros NewNode left.
  StoreAscii((UINT8*)AcpiEx->Strings + 1, UidStr, UidLength);
  return &AcpiEx->Header;
}

// All values go out as one list, so a long node costs linear time. Trailing bytes short
// of a whole value are not shown.
VOID EFIAPI AcpiAdrToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  auto* AcpiAdr = NodeRecord<ACPI_ADR_DEVICE_PATH>(Buffer, Node);
  if (AcpiAdr == NULL) return;
  TEXT_LIST Values;
  Values.Format = u"AcpiAdr(%s)";
  Values.Items = (const UINT8*)&AcpiAdr->ADR;
  Values.Count = (NodeLength(Node) - __builtin_offsetof(ACPI_ADR_DEVICE_PATH, ADR)) / sizeof(UINT32);
  Values.ItemSize = sizeof(UINT32);
  Values.ItemChars = kAdrValueChars;
  Values.Separator = u',';
  Values.ItemText = AdrValueText;
  // The common single value needs no list text.
  if (Values.Count == 1) {
    AppendText(Buffer, u"AcpiAdr(0x%x)", (UINTN)AcpiAdr->ADR);
    return;
  }
  AppendTextList(Buffer, &Values);
}

// Counts the values first (they end at the first empty parameter) and allocates once.
// NULL when they would pass the 16-bit Length: at most 16382 values fit.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiAdrFromText(CHAR16* Text) {
  UINTN Count = 0;
  for (const CHAR16* Scan = Text; *Scan != 0 && *Scan != u',';) {
    ++Count;
    while (*Scan != 0 && *Scan != u',') ++Scan;
    if (*Scan == u',') ++Scan;
  }
  UINTN Further = Count > 1 ? Count - 1 : 0;
  auto* AcpiAdr = NewSizedNode<ACPI_ADR_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_ADR_DP,
                                                     sizeof(ACPI_ADR_DEVICE_PATH) + Further * sizeof(UINT32));
  if (AcpiAdr == NULL) return NULL;
  UINT8* Values = (UINT8*)&AcpiAdr->ADR;
  CHAR16* Cursor = Text;
  for (UINTN Index = 0; Index < Count; ++Index) {
    UINT32 Value = (UINT32)NextUintParam(&Cursor);
    CopyMayOverlap(Values + Index * sizeof(UINT32), &Value, sizeof(Value));
  }
  return &AcpiAdr->Header;
}

// ---------------------------------------------------------------------- the family's kinds

// Each kind's place in NodeToTextTable, its type, subtype and converter; its keyword's place
// in TextToNodeTable, the keyword and converter.
constexpr NODE_KIND kHardwareAcpiKinds[] = {
    FieldKind<&kPciForm>(0, 2, u"Pci"),
    FieldKind<&kPcCardForm>(1, 3, u"PcCard"),
    FieldKind<&kMemoryMappedForm>(2, 4, u"MemoryMapped"),
    FieldKind<&kCtrlForm>(4, 6, u"Ctrl"),
    NodeAndKeyword(5, HARDWARE_DEVICE_PATH, HW_BMC_DP,        BmcToText,     7,  u"BMC",     BmcFromText),
    NodeAndKeyword(6, ACPI_DEVICE_PATH,     ACPI_DP,          AcpiToText,    9,  u"Acpi",    AcpiFromText),
    KeywordOnly(10, u"PciRoot",      BoundFromText<ShortAcpiFromText, PNP_PCI_ROOT>),
    KeywordOnly(11, u"PcieRoot",     BoundFromText<ShortAcpiFromText, PNP_PCIE_ROOT>),
    KeywordOnly(12, u"Floppy",       BoundFromText<ShortAcpiFromText, PNP_FLOPPY>),
    KeywordOnly(13, u"Keyboard",     BoundFromText<ShortAcpiFromText, PNP_KEYBOARD>),
    KeywordOnly(14, u"Serial",       BoundFromText<ShortAcpiFromText, PNP_SERIAL>),
    KeywordOnly(15, u"ParallelPort", BoundFromText<ShortAcpiFromText, PNP_PARALLEL_PORT>),
    NodeAndKeyword(7, ACPI_DEVICE_PATH,     ACPI_EXTENDED_DP, AcpiExToText,  16, u"AcpiEx",  AcpiExFromText),
    KeywordOnly(17, u"AcpiExp",      AcpiExpFromText),
    NodeAndKeyword(8, ACPI_DEVICE_PATH,     ACPI_ADR_DP,      AcpiAdrToText, 18, u"AcpiAdr", AcpiAdrFromText),
};

#ifdef FIRMWARE_HOST_BUILD
// ------------------------------------------------------------------- the family's settlers

// Settled in the short form only (PciRoot(0x0)); the long forms are written back.
BOOLEAN AcpiSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                   SETTLE_CURSOR* Params) {
  if (NodeLength(Node) < sizeof(ACPI_HID_DEVICE_PATH)) return FALSE;
  auto* Acpi = (const ACPI_HID_DEVICE_PATH*)Node;
  const CHAR16* Short = IsPnpId(Acpi->HID) ? ValueKeyword(Acpi->HID >> kEisaProductShift, kShortAcpiNames) : NULL;
  return Short != NULL && IsKeyword(Keyword, KeywordLength, Short) && SettleNumber(Params, Acpi->UID) &&
         SettleRest(Params);
}

// Settled with its single address only, the common case.
BOOLEAN AcpiAdrSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                      SETTLE_CURSOR* Params) {
  auto* AcpiAdr = SettleRecord<ACPI_ADR_DEVICE_PATH>(Node, Keyword, KeywordLength, u"AcpiAdr");
  if (AcpiAdr == NULL || (NodeLength(Node) - __builtin_offsetof(ACPI_ADR_DEVICE_PATH, ADR)) / sizeof(UINT32) != 1) {
    return FALSE;
  }
  return SettleNumber(Params, AcpiAdr->ADR) && SettleRest(Params);
}

constexpr NODE_SETTLE_ROW kHardwareAcpiSettlers[] = {
    FieldSettleRow<&kPciForm>(),
    FieldSettleRow<&kPcCardForm>(),
    FieldSettleRow<&kMemoryMappedForm>(),
    FieldSettleRow<&kCtrlForm>(),
    {ACPI_DEVICE_PATH, ACPI_DP,     AcpiSettle},
    {ACPI_DEVICE_PATH, ACPI_ADR_DP, AcpiAdrSettle},
};
#endif

}  // namespace
