// Hardware nodes (PCI, PC Card, memory-mapped, controller, BMC) and the three ACPI nodes,
// node to text and text to node.
#include "devpath/Converters.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "support/Print.h"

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
// Followed by HIDSTR, UIDSTR and CIDSTR, each ended by a NUL byte.
struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
  UINT32 CID;
};
// Followed by one UINT32 for each further address value.
struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ADR;
};
#pragma pack(pop)

static_assert(sizeof(PCI_DEVICE_PATH) == 6, "PCI node");
static_assert(__builtin_offsetof(PCI_DEVICE_PATH, Function) == 4, "PCI Function");
static_assert(__builtin_offsetof(PCI_DEVICE_PATH, Device) == 5, "PCI Device");
static_assert(sizeof(PCCARD_DEVICE_PATH) == 5, "PC Card node");
static_assert(__builtin_offsetof(PCCARD_DEVICE_PATH, FunctionNumber) == 4, "PC Card FunctionNumber");
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24, "memory-mapped node");
static_assert(__builtin_offsetof(MEMMAP_DEVICE_PATH, MemoryType) == 4, "MemoryType");
static_assert(__builtin_offsetof(MEMMAP_DEVICE_PATH, StartingAddress) == 8, "StartingAddress");
static_assert(__builtin_offsetof(MEMMAP_DEVICE_PATH, EndingAddress) == 16, "EndingAddress");
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8, "controller node");
static_assert(__builtin_offsetof(CONTROLLER_DEVICE_PATH, ControllerNumber) == 4, "ControllerNumber");
static_assert(sizeof(BMC_DEVICE_PATH) == 13, "BMC node");
static_assert(__builtin_offsetof(BMC_DEVICE_PATH, InterfaceType) == 4, "BMC InterfaceType");
static_assert(__builtin_offsetof(BMC_DEVICE_PATH, BaseAddress) == 5, "BMC BaseAddress");
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12, "ACPI node");
static_assert(__builtin_offsetof(ACPI_HID_DEVICE_PATH, HID) == 4, "ACPI HID");
static_assert(__builtin_offsetof(ACPI_HID_DEVICE_PATH, UID) == 8, "ACPI UID");
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16, "expanded ACPI fixed part");
static_assert(__builtin_offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, HID) == 4, "expanded HID");
static_assert(__builtin_offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, UID) == 8, "expanded UID");
static_assert(__builtin_offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, CID) == 12, "expanded CID");
static_assert(sizeof(ACPI_ADR_DEVICE_PATH) == 8, "ACPI address node");
static_assert(__builtin_offsetof(ACPI_ADR_DEVICE_PATH, ADR) == 4, "ACPI ADR");

namespace {

// Low half of every PNP identifier: the letters P, N, P.
constexpr UINT32 kPnpLetters = 0x41D0;
constexpr UINTN kEisaTextChars = 11;
// Three NULs of the expanded ACPI strings plus the fixed part.
constexpr UINTN kAcpiExMinLength = sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) + 3;
// ",0x" and eight hex digits: the widest further ACPI address value.
constexpr UINTN kAdrValueChars = 11;

struct SHORT_ACPI_NAME {
  const CHAR16* Keyword;
  UINT32 ProductNumber;
};

const SHORT_ACPI_NAME kShortAcpiNames[] = {
    {u"PciRoot",      0x0A03},
    {u"PcieRoot",     0x0A08},
    {u"Floppy",       0x0604},
    {u"Keyboard",     0x0301},
    {u"Serial",       0x0501},
    {u"ParallelPort", 0x0401},
};
constexpr UINTN kShortAcpiNameCount = sizeof(kShortAcpiNames) / sizeof(kShortAcpiNames[0]);
static_assert(kShortAcpiNameCount == 6, "six short ACPI names");

BOOLEAN IsPnpId(UINT32 Id) { return (Id & 0xFFFF) == kPnpLetters; }

const CHAR16* ShortAcpiKeyword(UINT32 Hid) {
  if (!IsPnpId(Hid)) return NULL;
  for (UINTN Index = 0; Index < kShortAcpiNameCount; ++Index) {
    if (kShortAcpiNames[Index].ProductNumber == (Hid >> 16)) return kShortAcpiNames[Index].Keyword;
  }
  return NULL;
}

// Three letter codes and a hex product number. Stops at the NUL of a short text, so
// nothing after it is read. A product text too long for ParseHex counts as 0.
UINT32 ParseEisaId(const CHAR16* Text) {
  UINT32 Codes[3] = {0, 0, 0};
  UINTN Index = 0;
  for (; Index < 3 && Text[Index] != 0; ++Index) Codes[Index] = Text[Index] & 0x1F;
  UINTN Product = 0;
  if (Index == 3) ParseHex(Text + 3, NULL, &Product);
  return (Codes[0] << 10) + (Codes[1] << 5) + Codes[2] + ((UINT32)(Product & 0xFFFF) << 16);
}

VOID EisaIdText(UINT32 Id, CHAR16 Text[kEisaTextChars]) {
  Text[0] = 0;
  FormatUnicode(Text, kEisaTextChars * sizeof(CHAR16), u"%c%c%c%04X", (CHAR16)(((Id >> 10) & 0x1F) + 0x40),
                (CHAR16)(((Id >> 5) & 0x1F) + 0x40), (CHAR16)((Id & 0x1F) + 0x40), Id >> 16);
}

EFI_DEVICE_PATH_PROTOCOL* ShortAcpiFromText(CHAR16* Text, UINT32 ProductNumber) {
  CHAR16* Cursor = Text;
  CHAR16* UidText = NextParam(&Cursor);
  auto* Acpi = (ACPI_HID_DEVICE_PATH*)NewNode(ACPI_DEVICE_PATH, 0x01, sizeof(ACPI_HID_DEVICE_PATH));
  if (Acpi == NULL) return NULL;
  Acpi->HID = (ProductNumber << 16) | kPnpLetters;
  Acpi->UID = (UINT32)ParseUint(UidText);
  return &Acpi->Header;
}

// Characters of a parameter, counted no further than a node could hold.
UINTN StringParamLength(const CHAR16* Text) { return BoundedLength(Text, MAX_NODE_LENGTH); }

}  // namespace

// ---------------------------------------------------------------------------- hardware

VOID EFIAPI PciToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(PCI_DEVICE_PATH))) return;
  auto* Pci = (const PCI_DEVICE_PATH*)Node;
  AppendText(Buffer, u"Pci(0x%x,0x%x)", (UINT32)Pci->Device, (UINT32)Pci->Function);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI PciFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* DeviceText = NextParam(&Cursor);
  CHAR16* FunctionText = NextParam(&Cursor);
  auto* Pci = (PCI_DEVICE_PATH*)NewNode(HARDWARE_DEVICE_PATH, 0x01, sizeof(PCI_DEVICE_PATH));
  if (Pci == NULL) return NULL;
  Pci->Device = (UINT8)ParseUint(DeviceText);
  Pci->Function = (UINT8)ParseUint(FunctionText);
  return &Pci->Header;
}

VOID EFIAPI PcCardToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(PCCARD_DEVICE_PATH))) return;
  auto* PcCard = (const PCCARD_DEVICE_PATH*)Node;
  AppendText(Buffer, u"PcCard(0x%x)", (UINT32)PcCard->FunctionNumber);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI PcCardFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* FunctionText = NextParam(&Cursor);
  auto* PcCard = (PCCARD_DEVICE_PATH*)NewNode(HARDWARE_DEVICE_PATH, 0x02, sizeof(PCCARD_DEVICE_PATH));
  if (PcCard == NULL) return NULL;
  PcCard->FunctionNumber = (UINT8)ParseUint(FunctionText);
  return &PcCard->Header;
}

VOID EFIAPI MemoryMappedToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(MEMMAP_DEVICE_PATH))) return;
  auto* MemMap = (const MEMMAP_DEVICE_PATH*)Node;
  AppendText(Buffer, u"MemoryMapped(0x%x,0x%lx,0x%lx)", MemMap->MemoryType, MemMap->StartingAddress,
             MemMap->EndingAddress);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI MemoryMappedFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* TypeText = NextParam(&Cursor);
  CHAR16* StartText = NextParam(&Cursor);
  CHAR16* EndText = NextParam(&Cursor);
  auto* MemMap = (MEMMAP_DEVICE_PATH*)NewNode(HARDWARE_DEVICE_PATH, 0x03, sizeof(MEMMAP_DEVICE_PATH));
  if (MemMap == NULL) return NULL;
  MemMap->MemoryType = (UINT32)ParseUint(TypeText);
  MemMap->StartingAddress = ParseUint(StartText);
  MemMap->EndingAddress = ParseUint(EndText);
  return &MemMap->Header;
}

VOID EFIAPI CtrlToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(CONTROLLER_DEVICE_PATH))) return;
  auto* Controller = (const CONTROLLER_DEVICE_PATH*)Node;
  AppendText(Buffer, u"Ctrl(0x%x)", Controller->ControllerNumber);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI CtrlFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* NumberText = NextParam(&Cursor);
  auto* Controller = (CONTROLLER_DEVICE_PATH*)NewNode(HARDWARE_DEVICE_PATH, 0x05, sizeof(CONTROLLER_DEVICE_PATH));
  if (Controller == NULL) return NULL;
  Controller->ControllerNumber = (UINT32)ParseUint(NumberText);
  return &Controller->Header;
}

VOID EFIAPI BmcToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(BMC_DEVICE_PATH))) return;
  auto* Bmc = (const BMC_DEVICE_PATH*)Node;
  UINT64 BaseAddress = Bmc->BaseAddress;
  AppendText(Buffer, u"BMC(0x%x,0x%lx)", (UINT32)Bmc->InterfaceType, BaseAddress);
}

// The base address is always hexadecimal, with or without 0x.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BmcFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* TypeText = NextParam(&Cursor);
  CHAR16* AddressText = NextParam(&Cursor);
  auto* Bmc = (BMC_DEVICE_PATH*)NewNode(HARDWARE_DEVICE_PATH, 0x06, sizeof(BMC_DEVICE_PATH));
  if (Bmc == NULL) return NULL;
  Bmc->InterfaceType = (UINT8)ParseUint(TypeText);
  Bmc->BaseAddress = HexTextValue(AddressText);
  return &Bmc->Header;
}

// -------------------------------------------------------------------------------- ACPI

VOID EFIAPI AcpiToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(ACPI_HID_DEVICE_PATH))) return;
  auto* Acpi = (const ACPI_HID_DEVICE_PATH*)Node;
  UINT32 Hid = Acpi->HID;
  UINT32 Uid = Acpi->UID;
  const CHAR16* Keyword = ShortAcpiKeyword(Hid);
  if (Keyword != NULL) {
    AppendText(Buffer, u"%s(0x%x)", Keyword, Uid);
    return;
  }
  if (IsPnpId(Hid)) {
    AppendText(Buffer, u"Acpi(PNP%04x,0x%x)", Hid >> 16, Uid);
    return;
  }
  AppendText(Buffer, u"Acpi(0x%08x,0x%x)", Hid, Uid);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* HidText = NextParam(&Cursor);
  CHAR16* UidText = NextParam(&Cursor);
  auto* Acpi = (ACPI_HID_DEVICE_PATH*)NewNode(ACPI_DEVICE_PATH, 0x01, sizeof(ACPI_HID_DEVICE_PATH));
  if (Acpi == NULL) return NULL;
  Acpi->HID = ParseEisaId(HidText);
  Acpi->UID = (UINT32)ParseUint(UidText);
  return &Acpi->Header;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI PciRootFromText(CHAR16* Text) { return ShortAcpiFromText(Text, 0x0A03); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI PcieRootFromText(CHAR16* Text) { return ShortAcpiFromText(Text, 0x0A08); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FloppyFromText(CHAR16* Text) { return ShortAcpiFromText(Text, 0x0604); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI KeyboardFromText(CHAR16* Text) { return ShortAcpiFromText(Text, 0x0301); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI SerialFromText(CHAR16* Text) { return ShortAcpiFromText(Text, 0x0501); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParallelPortFromText(CHAR16* Text) { return ShortAcpiFromText(Text, 0x0401); }

// A node whose three strings do not all end inside it is written in the generic form.
VOID EFIAPI AcpiExToText(NODE_TO_TEXT_ARGS) {
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(ACPI_EXTENDED_HID_DEVICE_PATH))) return;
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
  auto* AcpiEx = (const ACPI_EXTENDED_HID_DEVICE_PATH*)Node;
  const CHAR8* HidStr = (const CHAR8*)Node + HidOffset;
  const CHAR8* UidStr = HidStr + HidLength + 1;
  const CHAR8* CidStr = UidStr + UidLength + 1;
  UINT32 Hid = AcpiEx->HID;
  UINT32 Uid = AcpiEx->UID;
  UINT32 Cid = AcpiEx->CID;

  // The display shortcut looks at product numbers only, not at the letters.
  if (DisplayOnly) {
    UINT32 HidProduct = Hid >> 16;
    UINT32 CidProduct = Cid >> 16;
    const CHAR16* Root = NULL;
    if (HidProduct == 0x0A03 || (CidProduct == 0x0A03 && HidProduct != 0x0A08)) {
      Root = u"PciRoot";
    } else if (HidProduct == 0x0A08 || CidProduct == 0x0A08) {
      Root = u"PcieRoot";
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
  CHAR16* UidText = NextParam(&Cursor);
  CHAR16* HidStr = NextParam(&Cursor);
  CHAR16* CidStr = NextParam(&Cursor);
  CHAR16* UidStr = NextParam(&Cursor);
  UINTN HidLength = StringParamLength(HidStr);
  UINTN CidLength = StringParamLength(CidStr);
  UINTN UidLength = StringParamLength(UidStr);
  UINTN Length = kAcpiExMinLength + HidLength + CidLength + UidLength;
  if (Length > MAX_NODE_LENGTH) return NULL;
  auto* AcpiEx = (ACPI_EXTENDED_HID_DEVICE_PATH*)NewNode(ACPI_DEVICE_PATH, 0x02, (UINT16)Length);
  if (AcpiEx == NULL) return NULL;
  AcpiEx->HID = ParseEisaId(HidText);
  AcpiEx->CID = ParseEisaId(CidText);
  AcpiEx->UID = (UINT32)ParseUint(UidText);
  UINT8* Strings = (UINT8*)AcpiEx + sizeof(ACPI_EXTENDED_HID_DEVICE_PATH);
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
  UINTN Length = kAcpiExMinLength + UidLength;
  if (Length > MAX_NODE_LENGTH) return NULL;
  auto* AcpiEx = (ACPI_EXTENDED_HID_DEVICE_PATH*)NewNode(ACPI_DEVICE_PATH, 0x02, (UINT16)Length);
  if (AcpiEx == NULL) return NULL;
  AcpiEx->HID = ParseEisaId(HidText);
  AcpiEx->CID = (CidText[0] == 0 || CidText[0] == u'0') ? 0 : ParseEisaId(CidText);
  UINT8* Strings = (UINT8*)AcpiEx + sizeof(ACPI_EXTENDED_HID_DEVICE_PATH);
  // An empty HIDSTR and CIDSTR around UIDSTR: their NULs are the zeros NewNode left.
  StoreAscii(Strings + 1, UidStr, UidLength);
  return &AcpiEx->Header;
}

// The further values are formatted into one temporary text and appended at once, so a
// long node costs linear time. Trailing bytes short of a whole value are not shown.
VOID EFIAPI AcpiAdrToText(NODE_TO_TEXT_ARGS) {
  (void)DisplayOnly;
  (void)AllowShortcuts;
  if (!NodeHolds(Buffer, Node, sizeof(ACPI_ADR_DEVICE_PATH))) return;
  auto* AcpiAdr = (const ACPI_ADR_DEVICE_PATH*)Node;
  UINT32 Adr = AcpiAdr->ADR;
  UINTN Further = (NodeLength(Node) - sizeof(ACPI_ADR_DEVICE_PATH)) / sizeof(UINT32);
  if (Further == 0) {
    AppendText(Buffer, u"AcpiAdr(0x%x)", Adr);
    return;
  }
  UINTN Chars = Further * kAdrValueChars + 1;
  auto* Values = (CHAR16*)AllocateBuffer(Chars * sizeof(CHAR16));
  if (Values == NULL) {
    SpendTextBuffer(Buffer);
    return;
  }
  const UINT8* Source = (const UINT8*)Node + sizeof(ACPI_ADR_DEVICE_PATH);
  UINTN Used = 0;
  for (UINTN Index = 0; Index < Further; ++Index) {
    UINT32 Value;
    CopyBytes(&Value, Source + Index * sizeof(UINT32), sizeof(Value));
    Used += FormatWithFlags(Values + Used, Chars - Used, FORMAT_WIDE_FORMAT | FORMAT_WIDE_OUTPUT, u",0x%x", Value);
  }
  Values[Used] = 0;
  AppendText(Buffer, u"AcpiAdr(0x%x%s)", Adr, Values);
  FreeBuffer(Values);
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
  UINTN Length = sizeof(ACPI_ADR_DEVICE_PATH);
  if (Count > 1) Length += (Count - 1) * sizeof(UINT32);
  if (Length > MAX_NODE_LENGTH) return NULL;
  EFI_DEVICE_PATH_PROTOCOL* Node = NewNode(ACPI_DEVICE_PATH, 0x03, (UINT16)Length);
  if (Node == NULL) return NULL;
  UINT8* Values = (UINT8*)Node + __builtin_offsetof(ACPI_ADR_DEVICE_PATH, ADR);
  CHAR16* Cursor = Text;
  for (UINTN Index = 0; Index < Count; ++Index) {
    UINT32 Value = (UINT32)ParseUint(NextParam(&Cursor));
    CopyBytes(Values + Index * sizeof(UINT32), &Value, sizeof(Value));
  }
  return Node;
}
