// Hardware and ACPI nodes: node to text, text to node, round trips, short and malformed
// nodes, texts too long for a node, and allocation failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/NodeFixture.h"

namespace {

using testkit::Hex;
using testkit::HexOf;
using testkit::PutLittleEndian;

class HardwareAcpiTest : public NodeTest {};

// An expanded ACPI node; the strings are stored HIDSTR, UIDSTR, CIDSTR.
std::vector<UINT8> AcpiExNode(UINT32 Hid, UINT32 Uid, UINT32 Cid, const std::string& HidStr,
                              const std::string& UidStr, const std::string& CidStr) {
  std::vector<UINT8> Bytes = {0x02, 0x02, 0, 0};
  PutLittleEndian(&Bytes, Hid, 4);
  PutLittleEndian(&Bytes, Uid, 4);
  PutLittleEndian(&Bytes, Cid, 4);
  for (const std::string* Text : {&HidStr, &UidStr, &CidStr}) {
    Bytes.insert(Bytes.end(), Text->begin(), Text->end());
    Bytes.push_back(0);
  }
  Bytes[2] = (UINT8)Bytes.size();
  Bytes[3] = (UINT8)(Bytes.size() >> 8);
  return Bytes;
}

// ------------------------------------------------------------------ node to text

TEST_P(HardwareAcpiTest, FixedNodesToTextIgnoreBothFlags) {
  struct Case {
    int line;
    const char* node;
    const char* text;
  } const kCases[] = {
      {__LINE__, "01 01 06 00 02 1F", "Pci(0x1F,0x2)"},
      {__LINE__, "01 01 06 00 FF 00", "Pci(0x0,0xFF)"},
      {__LINE__, "01 02 05 00 03", "PcCard(0x3)"},
      {__LINE__, "01 03 18 00 0B000000 0010000000000000 FF1F000001000000", "MemoryMapped(0xB,0x1000,0x100001FFF)"},
      {__LINE__, "01 03 18 00 FFFFFFFF FFFFFFFFFFFFFFFF 0000000000000080",
       "MemoryMapped(0xFFFFFFFF,0xFFFFFFFFFFFFFFFF,0x8000000000000000)"},
      {__LINE__, "01 05 08 00 FF FF FF FF", "Ctrl(0xFFFFFFFF)"},
      {__LINE__, "01 05 08 00 00 00 00 00", "Ctrl(0x0)"},
      {__LINE__, "01 06 0D 00 01 0010000000000000", "BMC(0x1,0x1000)"},
      {__LINE__, "01 06 0D 00 02 1122334455667788", "BMC(0x2,0x8877665544332211)"},
      // Short names of the six well-known PNP devices.
      {__LINE__, "02 01 0C 00 D041030A 00000000", "PciRoot(0x0)"},
      {__LINE__, "02 01 0C 00 D041080A 02000000", "PcieRoot(0x2)"},
      {__LINE__, "02 01 0C 00 D0410406 01000000", "Floppy(0x1)"},
      {__LINE__, "02 01 0C 00 D0410103 00000000", "Keyboard(0x0)"},
      {__LINE__, "02 01 0C 00 D0410105 01000000", "Serial(0x1)"},
      {__LINE__, "02 01 0C 00 D0410104 FFFFFFFF", "ParallelPort(0xFFFFFFFF)"},
      // Other PNP identifiers, and identifiers of other letters.
      {__LINE__, "02 01 0C 00 D0410A05 01000000", "Acpi(PNP050A,0x1)"},
      {__LINE__, "02 01 0C 00 D0410000 00000000", "Acpi(PNP0000,0x0)"},
      {__LINE__, "02 01 0C 00 78563412 00000000", "Acpi(0x12345678,0x0)"},
      {__LINE__, "02 01 0C 00 D141030A 00000000", "Acpi(0x0A0341D1,0x0)"},
      {__LINE__, "02 01 0C 00 00000000 00000000", "Acpi(0x00000000,0x0)"},
      // Further address values; bytes short of a whole value are not shown.
      {__LINE__, "02 03 08 00 01000000", "AcpiAdr(0x1)"},
      {__LINE__, "02 03 10 00 01000000 02000000 03000000", "AcpiAdr(0x1,0x2,0x3)"},
      {__LINE__, "02 03 0D 00 01000000 02000000 FF", "AcpiAdr(0x1,0x2)"},
      {__LINE__, "02 03 0B 00 01000000 020000", "AcpiAdr(0x1)"},
      {__LINE__, "02 03 0C 00 FFFFFFFF 00000080", "AcpiAdr(0xFFFFFFFF,0x80000000)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectTextUnderEveryFlag(Hex(c.node), c.text);
  }
}

TEST_P(HardwareAcpiTest, ExpandedAcpiTextForms) {
  const UINT32 kPnp0A03 = 0x0A0341D0;
  const UINT32 kPnp0A08 = 0x0A0841D0;
  const UINT32 kPnp0501 = 0x050141D0;
  const UINT32 kPnp0500 = 0x050041D0;
  // Letters ABC with product 0A03: not a PNP identifier.
  const UINT32 kAbc0A03 = 0x0A030443;
  // Letter codes 27, 31 and 0 with bit 15 set, product BEEF.
  const UINT32 kOddLetters = 0xBEEFEFE0;
  struct Case {
    int line;
    UINT32 hid, uid, cid;
    const char *hidstr, *uidstr, *cidstr;
    const char* full;     // DisplayOnly FALSE
    const char* display;  // DisplayOnly TRUE
  } const kCases[] = {
      {__LINE__, kPnp0A03, 1, kPnp0A08, "", "", "", "AcpiEx(PNP0A03,PNP0A08,0x1,,,)", "PciRoot(0x1)"},
      {__LINE__, kPnp0A08, 0, 0, "", "A1", "", "AcpiExp(PNP0A08,0,A1)", "PcieRoot(A1)"},
      {__LINE__, kPnp0A03, 0, kPnp0A08, "", "A1", "", "AcpiExp(PNP0A03,PNP0A08,A1)", "PciRoot(A1)"},
      // CID 0A03 makes a PCI root only when HID is not 0A08.
      {__LINE__, kPnp0A08, 5, kPnp0A03, "", "", "", "AcpiEx(PNP0A08,PNP0A03,0x5,,,)", "PcieRoot(0x5)"},
      {__LINE__, kPnp0501, 0, kPnp0A03, "", "", "", "AcpiEx(PNP0501,PNP0A03,0x0,,,)", "PciRoot()"},
      {__LINE__, kPnp0501, 2, kPnp0A08, "", "", "", "AcpiEx(PNP0501,PNP0A08,0x2,,,)", "PcieRoot(0x2)"},
      // The display shortcut looks at the product number only.
      {__LINE__, kAbc0A03, 7, 0, "", "", "", "AcpiEx(ABC0A03,@@@0000,0x7,,,)", "PciRoot(0x7)"},
      // The short form does not write UID, with or without DisplayOnly.
      {__LINE__, kPnp0501, 9, 0, "", "COM1", "", "AcpiExp(PNP0501,0,COM1)", "AcpiExp(PNP0501,0,COM1)"},
      {__LINE__, kPnp0501, 0, kPnp0500, "", "X", "", "AcpiExp(PNP0501,PNP0500,X)", "AcpiExp(PNP0501,PNP0500,X)"},
      // The full form puts CIDSTR before UIDSTR; the display form picks string or number.
      {__LINE__, kPnp0501, 3, kPnp0500, "H", "U", "C", "AcpiEx(PNP0501,PNP0500,0x3,H,C,U)", "AcpiEx(PNP0501,PNP0500,0x3)"},
      {__LINE__, 0, 0, 0, "ISA", "", "", "AcpiEx(@@@0000,@@@0000,0x0,ISA,,)", "AcpiEx(ISA,,)"},
      {__LINE__, 0, 0, 0, "H", "U", "C", "AcpiEx(@@@0000,@@@0000,0x0,H,C,U)", "AcpiEx(H,C,U)"},
      {__LINE__, kPnp0501, 0, 0, "H", "U", "C", "AcpiEx(PNP0501,@@@0000,0x0,H,C,U)", "AcpiEx(PNP0501,C,U)"},
      {__LINE__, 0, 4, kPnp0500, "H", "", "", "AcpiEx(@@@0000,PNP0500,0x4,H,,)", "AcpiEx(H,PNP0500,0x4)"},
      {__LINE__, kOddLetters, 0xFFFFFFFF, 0, "h", "", "", "AcpiEx([_@BEEF,@@@0000,0xFFFFFFFF,h,,)",
       "AcpiEx([_@BEEF,,0xFFFFFFFF)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = AcpiExNode(c.hid, c.uid, c.cid, c.hidstr, c.uidstr, c.cidstr);
    EXPECT_EQ(ToText(Node, false, false), c.full);
    EXPECT_EQ(ToText(Node, false, true), c.full);
    EXPECT_EQ(ToText(Node, true, false), c.display);
    EXPECT_EQ(ToText(Node, true, true), c.display);
  }
}

TEST_P(HardwareAcpiTest, ExpandedAcpiLayoutIsFixed) {
  // HIDSTR "H", UIDSTR "U", CIDSTR "C" from offset 16, each ended by a NUL.
  EXPECT_EQ(ToText(Hex("02 02 16 00 D0410105 03000000 D0410005 48 00 55 00 43 00")),
            "AcpiEx(PNP0501,PNP0500,0x3,H,C,U)");
}

// Too short for the fields a converter reads, or strings not ended inside the node: the
// generic form, and no byte outside the node is read (the sanitizer build checks that).
TEST_P(HardwareAcpiTest, MalformedNodesTakeTheGenericForm) {
  struct Case {
    int line;
    const char* node;
    const char* text;
  } const kCases[] = {
      {__LINE__, "01 01 05 00 00", "HardwarePath(0x1,00)"},
      {__LINE__, "01 01 04 00", "HardwarePath(0x1)"},
      {__LINE__, "01 02 04 00", "HardwarePath(0x2)"},
      {__LINE__, "01 03 17 00 0B000000 0010000000000000 FF1F0000010000",
       "HardwarePath(0x3,0B000000 0010000000000000 FF1F0000010000)"},
      {__LINE__, "01 05 07 00 01 02 03", "HardwarePath(0x5,010203)"},
      {__LINE__, "01 06 0C 00 01 00100000000000", "HardwarePath(0x6,0100100000000000)"},
      {__LINE__, "02 01 0B 00 D041030A 000000", "AcpiPath(0x1,D041030A 000000)"},
      {__LINE__, "02 01 04 00", "AcpiPath(0x1)"},
      {__LINE__, "02 02 12 00 D041030A 00000000 00000000 00 00", "AcpiPath(0x2,D041030A 00000000 00000000 00 00)"},
      {__LINE__, "02 02 10 00 D041030A 00000000 00000000", "AcpiPath(0x2,D041030A 00000000 00000000)"},
      // Nineteen bytes, but HIDSTR runs to the end of the node.
      {__LINE__, "02 02 13 00 D041030A 00000000 00000000 41 42 43", "AcpiPath(0x2,D041030A 00000000 00000000 41 42 43)"},
      // HIDSTR and UIDSTR ended, CIDSTR not.
      {__LINE__, "02 02 15 00 D041030A 00000000 00000000 41 00 42 00 43",
       "AcpiPath(0x2,D041030A 00000000 00000000 41 00 42 00 43)"},
      {__LINE__, "02 03 07 00 01 00 00", "AcpiPath(0x3,010000)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Expected;
    for (const char* P = c.text; *P != 0; ++P) {
      if (*P != ' ') Expected += *P;
    }
    ExpectTextUnderEveryFlag(Hex(c.node), Expected);
  }
}

// ------------------------------------------------------------------ text to node

TEST_P(HardwareAcpiTest, TextToNode) {
  struct Case {
    int line;
    const char* keyword;
    const char* params;
    const char* node;
  } const kCases[] = {
      {__LINE__, "Pci", "0x1F,2", "01 01 06 00 02 1F"},
      {__LINE__, "Pci", "0x100,0", "01 01 06 00 00 00"},
      {__LINE__, "Pci", "31,0X7,9", "01 01 06 00 07 1F"},
      {__LINE__, "Pci", "", "01 01 06 00 00 00"},
      {__LINE__, "PcCard", "0x103", "01 02 05 00 03"},
      {__LINE__, "MemoryMapped", "11,0x1000,0x100001FFF", "01 03 18 00 0B000000 0010000000000000 FF1F000001000000"},
      {__LINE__, "MemoryMapped", "0x1FFFFFFFF,18446744073709551615,18446744073709551616",
       "01 03 18 00 FFFFFFFF FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF"},
      {__LINE__, "MemoryMapped", "", "01 03 18 00 00000000 0000000000000000 0000000000000000"},
      {__LINE__, "Ctrl", "0xFFFFFFFF1", "01 05 08 00 F1 FF FF FF"},
      {__LINE__, "Ctrl", "7", "01 05 08 00 07 00 00 00"},
      // The BMC base address is always hexadecimal.
      {__LINE__, "BMC", "1,1000", "01 06 0D 00 01 0010000000000000"},
      {__LINE__, "BMC", "1,0x1000", "01 06 0D 00 01 0010000000000000"},
      {__LINE__, "BMC", "0x102,8877665544332211", "01 06 0D 00 02 1122334455667788"},
      {__LINE__, "BMC", "", "01 06 0D 00 00 0000000000000000"},
      // EISA identifiers: letters by their low five bits, then a hex product number.
      {__LINE__, "Acpi", "PNP0A03,0", "02 01 0C 00 D041030A 00000000"},
      {__LINE__, "Acpi", "pnp0a03,0", "02 01 0C 00 D041030A 00000000"},
      {__LINE__, "Acpi", "PNP050A,0x1", "02 01 0C 00 D0410A05 01000000"},
      // Written as 0x and hex digits, the identifier is the number itself, its low 32 bits.
      {__LINE__, "Acpi", "0x12345678,0x0", "02 01 0C 00 78563412 00000000"},
      {__LINE__, "Acpi", "0X000222f0,0", "02 01 0C 00 F0220200 00000000"},
      {__LINE__, "Acpi", "0x00000000000000000000222F0,0", "02 01 0C 00 F0220200 00000000"},
      {__LINE__, "Acpi", "0x222F0z,1", "02 01 0C 00 F0220200 01000000"},
      {__LINE__, "Acpi", "0x1FFFFFFFF,0", "02 01 0C 00 FFFFFFFF 00000000"},
      {__LINE__, "Acpi", "0x10000000000000000,0", "02 01 0C 00 FFFFFFFF 00000000"},  // overflow
      {__LINE__, "Acpi", "0x0A0341D0,0", "02 01 0C 00 D041030A 00000000"},
      // Any other text is letters: 0 and x with no hex digit after them, or a blank first.
      {__LINE__, "Acpi", "0x,0", "02 01 0C 00 00430000 00000000"},
      {__LINE__, "Acpi", "0xG1,0", "02 01 0C 00 07430100 00000000"},
      {__LINE__, "Acpi", " 0x222F0,0", "02 01 0C 00 1802F022 00000000"},
      {__LINE__, "Acpi", "00x12,0", "02 01 0C 00 18421200 00000000"},
      {__LINE__, "Acpi", "PNP0x1234,5", "02 01 0C 00 D0413412 05000000"},
      {__LINE__, "Acpi", "@@@0000,0", "02 01 0C 00 00000000 00000000"},
      {__LINE__, "Acpi", "PN", "02 01 0C 00 C0410000 00000000"},
      {__LINE__, "Acpi", "PNP", "02 01 0C 00 D0410000 00000000"},
      {__LINE__, "Acpi", "", "02 01 0C 00 00000000 00000000"},
      {__LINE__, "PciRoot", "0", "02 01 0C 00 D041030A 00000000"},
      {__LINE__, "PcieRoot", "0x5", "02 01 0C 00 D041080A 05000000"},
      {__LINE__, "Floppy", "1", "02 01 0C 00 D0410406 01000000"},
      {__LINE__, "Keyboard", "", "02 01 0C 00 D0410103 00000000"},
      {__LINE__, "Serial", "0x100000002", "02 01 0C 00 D0410105 02000000"},
      {__LINE__, "ParallelPort", "3,9", "02 01 0C 00 D0410104 03000000"},
      // Expanded ACPI: parameters HID, CID, UID, HIDSTR, CIDSTR, UIDSTR; stored H, U, C.
      {__LINE__, "AcpiEx", "PNP0A03,PNP0A08,1,,,", "02 02 13 00 D041030A 01000000 D041080A 00 00 00"},
      {__LINE__, "AcpiEx", "PNP0501,PNP0500,3,H,C,U", "02 02 16 00 D0410105 03000000 D0410005 48 00 55 00 43 00"},
      {__LINE__, "AcpiEx", "@@@0000,@@@0000,0,ISA,,", "02 02 16 00 00000000 00000000 00000000 495341 00 00 00"},
      // A CID of "0" is read as letters, unlike AcpiExp: '0' has the letter code 16.
      {__LINE__, "AcpiEx", "PNP0501,0,0", "02 02 13 00 D0410105 00000000 00400000 00 00 00"},
      {__LINE__, "AcpiEx", "", "02 02 13 00 00000000 00000000 00000000 00 00 00"},
      // AcpiExp: HID, CID, UIDSTR; a CID that is empty or begins with '0' is 0.
      {__LINE__, "AcpiExp", "PNP0A03,0,A1", "02 02 15 00 D041030A 00000000 00000000 00 4131 00 00"},
      {__LINE__, "AcpiExp", "PNP0A03,PNP0A08,A1", "02 02 15 00 D041030A 00000000 D041080A 00 4131 00 00"},
      {__LINE__, "AcpiExp", "PNP0A03,0A08,A1", "02 02 15 00 D041030A 00000000 00000000 00 4131 00 00"},
      {__LINE__, "AcpiExp", "PNP0A03,,A1", "02 02 15 00 D041030A 00000000 00000000 00 4131 00 00"},
      {__LINE__, "AcpiExp", "", "02 02 13 00 00000000 00000000 00000000 00 00 00"},
      // ACPI address values end at the first empty parameter.
      {__LINE__, "AcpiAdr", "1,2,3", "02 03 10 00 01000000 02000000 03000000"},
      {__LINE__, "AcpiAdr", "", "02 03 08 00 00000000"},
      {__LINE__, "AcpiAdr", "1,,3", "02 03 08 00 01000000"},
      {__LINE__, "AcpiAdr", "1,2,", "02 03 0C 00 01000000 02000000"},
      {__LINE__, "AcpiAdr", ",1", "02 03 08 00 00000000"},
      {__LINE__, "AcpiAdr", " 1, 0x2", "02 03 0C 00 01000000 02000000"},
      {__LINE__, "AcpiAdr", "0x100000001,abc", "02 03 0C 00 01000000 00000000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText(c.keyword, c.params)), HexOf(Hex(c.node)));
  }
}

// Characters of the expanded ACPI strings are stored as their low 8 bits.
TEST_P(HardwareAcpiTest, ExpandedAcpiStringsKeepLowBytes) {
  EXPECT_EQ(HexOf(FromText("AcpiEx", u"PNP0501,,0,\u0141x,\u0243,\u0355")),
            HexOf(Hex("02 02 17 00 D0410105 00000000 00000000 4178 00 55 00 43 00")));
  EXPECT_EQ(HexOf(FromText("AcpiExp", u"PNP0501,,\u0141\u0142")),
            HexOf(Hex("02 02 15 00 D0410105 00000000 00000000 00 4142 00 00")));
}

// An identifier text shorter than three letters ends at its NUL; nothing after it is read
// (the parameter text sits in an exactly sized heap block).
TEST_P(HardwareAcpiTest, ShortEisaTextsReadNothingPastTheirEnd) {
  struct Case {
    int line;
    std::u16string text;
    UINT32 hid;
  } const kCases[] = {
      {__LINE__, u"", 0},
      {__LINE__, u"P", 16u << 10},
      {__LINE__, u"PN", (16u << 10) | (14u << 5)},
      {__LINE__, u"PNP", 0x41D0},
      {__LINE__, u"PNP1", 0x000141D0},
      {__LINE__, u"PNP12345", 0x234541D0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Expected = {0x02, 0x01, 0x0C, 0x00};
    PutLittleEndian(&Expected, c.hid, 4);
    PutLittleEndian(&Expected, 0, 4);
    EXPECT_EQ(HexOf(FromText("Acpi", c.text)), HexOf(Expected));
  }
}

TEST_P(HardwareAcpiTest, TextsMeantToReadBackDo) {
  struct Case {
    int line;
    const char* text;
    bool display;
  } const kCases[] = {
      {__LINE__, "Pci(0x1F,0x2)", false},
      {__LINE__, "PcCard(0x3)", false},
      {__LINE__, "MemoryMapped(0xB,0x1000,0x100001FFF)", false},
      {__LINE__, "Ctrl(0xFFFFFFFF)", false},
      {__LINE__, "BMC(0x1,0x1000)", false},
      {__LINE__, "BMC(0x2,0x8877665544332211)", false},
      {__LINE__, "PciRoot(0x0)", false},
      {__LINE__, "PcieRoot(0x3)", false},
      {__LINE__, "Floppy(0x1)", false},
      {__LINE__, "Keyboard(0x0)", false},
      {__LINE__, "Serial(0x1)", false},
      {__LINE__, "ParallelPort(0x2)", false},
      {__LINE__, "Acpi(PNP050A,0x1)", false},
      {__LINE__, "Acpi(0x12345678,0x0)", false},
      {__LINE__, "Acpi(0x000222F0,0x0)", false},
      {__LINE__, "Acpi(0x00000000,0x0)", false},
      {__LINE__, "Acpi(0xFFFFFFFF,0xFFFFFFFF)", false},
      {__LINE__, "AcpiEx(PNP0A03,PNP0A08,0x1,,,)", false},
      {__LINE__, "AcpiEx(PNP0501,PNP0500,0x3,H,C,U)", false},
      {__LINE__, "AcpiEx(@@@0000,@@@0000,0x0,ISA,,)", false},
      {__LINE__, "AcpiExp(PNP0A08,0,A1)", false},
      {__LINE__, "AcpiExp(PNP0A03,PNP0A08,A1)", false},
      {__LINE__, "AcpiExp(PNP0A08,0,A1)", true},
      {__LINE__, "AcpiAdr(0x1,0x2,0x3)", false},
      {__LINE__, "AcpiAdr(0x0)", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Text = c.text;
    if (c.display) {
      // The display form of the same node, not the text itself.
      EXPECT_EQ(ReadBack(Text, true), "PcieRoot(A1)");
    } else {
      EXPECT_EQ(ReadBack(Text), Text);
    }
  }
}

// An identifier of letters that are no PNP ones is written as a number, and that text reads
// back to the same node: node -> text -> node gives the same bytes.
TEST_P(HardwareAcpiTest, AcpiIdentifiersOfOtherLettersReadBackFromTheirNumber) {
  struct Case {
    int line;
    const char* text;     // letters, as old machines' paths give them
    const char* written;  // what the library writes for the node
  } const kCases[] = {
      {__LINE__, "Acpi(HWP0002,0)", "Acpi(0x000222F0,0x0)"},
      {__LINE__, "Acpi(hwp0002,7)", "Acpi(0x000222F0,0x7)"},
      {__LINE__, "Acpi(IBM3780,0x1)", "Acpi(0x3780244D,0x1)"},
      {__LINE__, "Acpi(@@@0000,0)", "Acpi(0x00000000,0x0)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = NodeFromText(c.text);
    ASSERT_EQ(Node.size(), 12u);
    std::string Written = ToText(Node);
    EXPECT_EQ(Written, c.written);
    EXPECT_EQ(HexOf(NodeFromText(Written)), HexOf(Node));
  }
}

// ---------------------------------------------------------------- length limits

TEST_P(HardwareAcpiTest, ExpandedAcpiStringsBeyondTheLengthGiveNull) {
  struct Case {
    int line;
    const char* keyword;
    size_t hid, cid, uid;  // string lengths
    UINTN length;          // 0: NULL
  } const kCases[] = {
      {__LINE__, "AcpiEx", 65516, 0, 0, 65535},
      {__LINE__, "AcpiEx", 65517, 0, 0, 0},
      {__LINE__, "AcpiEx", 30000, 30000, 5516, 65535},
      {__LINE__, "AcpiEx", 30000, 30000, 5517, 0},
      {__LINE__, "AcpiEx", 0, 0, 200000, 0},
      {__LINE__, "AcpiEx", 70000, 70000, 70000, 0},
      {__LINE__, "AcpiExp", 0, 0, 65516, 65535},
      {__LINE__, "AcpiExp", 0, 0, 65517, 0},
      {__LINE__, "AcpiExp", 0, 0, 300000, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Params = std::string(c.keyword) == "AcpiEx"
                             ? "PNP0501,PNP0500,1," + std::string(c.hid, 'H') + "," + std::string(c.cid, 'C') +
                                   "," + std::string(c.uid, 'U')
                             : "PNP0501,," + std::string(c.uid, 'U');
    std::vector<UINT8> Node = FromText(c.keyword, Params);
    if (c.length == 0) {
      EXPECT_TRUE(Node.empty());
      continue;
    }
    ASSERT_EQ(Node.size(), c.length);
    EXPECT_EQ(Node[2] | (Node[3] << 8), (int)c.length);
    // The last string ends exactly at the node's end.
    EXPECT_EQ(Node[c.length - 1], 0);
    EXPECT_EQ(Node[16], c.hid == 0 ? 0 : 'H');
  }
}

TEST_P(HardwareAcpiTest, AcpiAddressValuesBeyondTheLengthGiveNull) {
  struct Case {
    int line;
    size_t values;
    UINTN length;  // 0: NULL
  } const kCases[] = {
      {__LINE__, 16382, 65532},
      {__LINE__, 16383, 0},
      {__LINE__, 40000, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Params;
    std::string Expected;
    for (size_t Index = 0; Index < c.values; ++Index) {
      unsigned Value = (unsigned)(Index * 2654435761u);
      char Piece[16];
      snprintf(Piece, sizeof Piece, Index == 0 ? "0x%X" : ",0x%X", Value);
      Params += Piece;
      Expected += Piece;
    }
    std::vector<UINT8> Node = FromText("AcpiAdr", Params);
    if (c.length == 0) {
      EXPECT_TRUE(Node.empty());
      continue;
    }
    ASSERT_EQ(Node.size(), c.length);
    EXPECT_EQ(Node[2] | (Node[3] << 8), (int)c.length);
    // The longest node writes every value back, in one linear pass.
    EXPECT_EQ(ToText(Node), "AcpiAdr(" + Expected + ")");
  }
}

// ---------------------------------------------------------------- allocation failure

// Every allocation a conversion makes, failed in turn: no node, or a spent buffer, and no
// leak; once no failure is reached the whole result comes out.
TEST_P(HardwareAcpiTest, EveryAllocationFailureGivesNoResultAndLeaksNothing) {
  const char* const kTexts[] = {
      "Pci(0x1F,0x2)", "PcCard(0x3)", "MemoryMapped(0xB,0x1000,0x100001FFF)", "Ctrl(0xFFFFFFFF)",
      "BMC(0x1,0x1000)", "Acpi(PNP050A,0x1)", "PciRoot(0x0)", "PcieRoot(0x3)", "Floppy(0x1)", "Keyboard(0x0)",
      "Serial(0x1)", "ParallelPort(0x2)", "AcpiEx(PNP0501,PNP0500,0x3,H,C,U)", "AcpiExp(PNP0A03,PNP0A08,A1)",
      "AcpiAdr(0x1,0x2,0x3)",
  };
  for (const char* Text : kTexts) {
    SCOPED_TRACE(Text);
    ExpectEveryAllocationFailureFromText(Text);
    ExpectEveryAllocationFailureToText(NodeFromText(Text), Text);
  }
  // The generic form of a malformed node.
  ExpectEveryAllocationFailureToText(Hex("02 02 12 00 D041030A 00000000 00000000 00 00"),
                                     "AcpiPath(0x2,D041030A00000000000000000000)");
}

RUN_ON_EVERY_BACKEND(HardwareAcpiTest);

}  // namespace
