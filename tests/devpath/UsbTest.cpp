// USB class, USB WWID and logical unit nodes, both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/NodeFixture.h"

namespace {

using testkit::Hex;
using testkit::HexOf;
using testkit::PutLittleEndian;

class UsbTest : public NodeTest {};

std::vector<UINT8> ClassNode(UINT16 Vendor, UINT16 Product, UINT8 Class, UINT8 Subclass, UINT8 Protocol) {
  std::vector<UINT8> Bytes = {0x03, 0x0F, 11, 0};
  PutLittleEndian(&Bytes, Vendor, 2);
  PutLittleEndian(&Bytes, Product, 2);
  Bytes.push_back(Class);
  Bytes.push_back(Subclass);
  Bytes.push_back(Protocol);
  return Bytes;
}

// Length is 10 + 2 x serial characters, plus Extra trailing bytes (an odd one included).
std::vector<UINT8> WwidNode(UINT16 Interface, UINT16 Vendor, UINT16 Product, const std::u16string& Serial,
                            const std::vector<UINT8>& Extra = {}) {
  std::vector<UINT8> Bytes = {0x03, 0x10, 0, 0};
  PutLittleEndian(&Bytes, Interface, 2);
  PutLittleEndian(&Bytes, Vendor, 2);
  PutLittleEndian(&Bytes, Product, 2);
  for (char16_t Character : Serial) PutLittleEndian(&Bytes, (UINT16)Character, 2);
  Bytes.insert(Bytes.end(), Extra.begin(), Extra.end());
  Bytes[2] = (UINT8)Bytes.size();
  Bytes[3] = (UINT8)(Bytes.size() >> 8);
  return Bytes;
}

// ---------------------------------------------------------------------------------------
// USB class node

TEST_P(UsbTest, ClassNodeToText) {
  struct Case {
    int line;
    std::vector<UINT8> node;
    const char* text;
  };
  const Case kCases[] = {
      {__LINE__, Hex("03 0F 0B 00 6D 04 2B C5 03 01 02"), "UsbHID(0x46D,0xC52B,0x1,0x2)"},
      {__LINE__, ClassNode(1, 2, 0x01, 3, 4), "UsbAudio(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x02, 3, 4), "UsbCDCControl(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x06, 3, 4), "UsbImage(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x07, 3, 4), "UsbPrinter(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(0x0781, 0x5567, 0x08, 0x06, 0x50), "UsbMassStorage(0x781,0x5567,0x6,0x50)"},
      {__LINE__, ClassNode(1, 2, 0x09, 3, 4), "UsbHub(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x0A, 3, 4), "UsbCDCData(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x0B, 3, 4), "UsbSmartCard(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x0E, 3, 4), "UsbVideo(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xDC, 3, 4), "UsbDiagnostic(0x1,0x2,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xE0, 3, 4), "UsbWireless(0x1,0x2,0x3,0x4)"},
      // The application-specific class is named only for subclasses 1 to 3, without them.
      {__LINE__, ClassNode(1, 2, 0xFE, 1, 4), "UsbDeviceFirmwareUpdate(0x1,0x2,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xFE, 2, 4), "UsbIrdaBridge(0x1,0x2,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xFE, 3, 4), "UsbTestAndMeasurement(0x1,0x2,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xFE, 4, 4), "UsbClass(0x1,0x2,0xFE,0x4,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xFE, 0, 4), "UsbClass(0x1,0x2,0xFE,0x0,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xFE, 0xFF, 4), "UsbClass(0x1,0x2,0xFE,0xFF,0x4)"},
      // Classes without a name.
      {__LINE__, ClassNode(1, 2, 0x00, 3, 4), "UsbClass(0x1,0x2,0x0,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x04, 3, 4), "UsbClass(0x1,0x2,0x4,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x05, 3, 4), "UsbClass(0x1,0x2,0x5,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0x0F, 3, 4), "UsbClass(0x1,0x2,0xF,0x3,0x4)"},
      {__LINE__, ClassNode(1, 2, 0xEF, 3, 4), "UsbClass(0x1,0x2,0xEF,0x3,0x4)"},
      // The any-value markers are written as numbers.
      {__LINE__, ClassNode(0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF), "UsbClass(0xFFFF,0xFFFF,0xFF,0xFF,0xFF)"},
      {__LINE__, ClassNode(0xFFFF, 0xFFFF, 0x03, 0xFF, 0xFF), "UsbHID(0xFFFF,0xFFFF,0xFF,0xFF)"},
      // Bytes past the fixed fields are not part of the text.
      {__LINE__, Hex("03 0F 0D 00 01 00 02 00 03 04 05 AA BB"), "UsbHID(0x1,0x2,0x4,0x5)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // No flag changes any of the three nodes' texts.
    ExpectTextUnderEveryFlag(c.node, c.text);
  }
}

TEST_P(UsbTest, ClassNodeFromText) {
  struct Case {
    int line;
    const char* keyword;
    const char* params;
    std::vector<UINT8> node;
  };
  const Case kCases[] = {
      {__LINE__, "UsbHID", "0x46D,0xC52B,0x1,0x2", Hex("03 0F 0B 00 6D 04 2B C5 03 01 02")},
      {__LINE__, "UsbClass", "0x46D,0xC52B,3,1,2", Hex("03 0F 0B 00 6D 04 2B C5 03 01 02")},
      // Empty parameters stand for any value; missing ones are empty.
      {__LINE__, "UsbClass", "", ClassNode(0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF)},
      {__LINE__, "UsbClass", ",,,,", ClassNode(0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF)},
      {__LINE__, "UsbClass", "5", ClassNode(5, 0xFFFF, 0xFF, 0xFF, 0xFF)},
      {__LINE__, "UsbClass", ",,,,7", ClassNode(0xFFFF, 0xFFFF, 0xFF, 0xFF, 7)},
      {__LINE__, "UsbHub", "", ClassNode(0xFFFF, 0xFFFF, 0x09, 0xFF, 0xFF)},
      {__LINE__, "UsbIrdaBridge", "", ClassNode(0xFFFF, 0xFFFF, 0xFE, 0x02, 0xFF)},
      // Blanks are not empty: they read as 0.
      {__LINE__, "UsbClass", " , , , , ", ClassNode(0, 0, 0, 0, 0)},
      // Each keyword's fixed class (and subclass); a further parameter is ignored.
      {__LINE__, "UsbAudio", "1,2,3,4", ClassNode(1, 2, 0x01, 3, 4)},
      {__LINE__, "UsbAudio", "1,2,3,4,5", ClassNode(1, 2, 0x01, 3, 4)},
      {__LINE__, "UsbCDCControl", "1,2,3,4", ClassNode(1, 2, 0x02, 3, 4)},
      {__LINE__, "UsbHID", "1,2,3,4", ClassNode(1, 2, 0x03, 3, 4)},
      {__LINE__, "UsbImage", "1,2,3,4", ClassNode(1, 2, 0x06, 3, 4)},
      {__LINE__, "UsbPrinter", "1,2,3,4", ClassNode(1, 2, 0x07, 3, 4)},
      {__LINE__, "UsbMassStorage", "1,2,3,4", ClassNode(1, 2, 0x08, 3, 4)},
      {__LINE__, "UsbHub", "1,2,3,4", ClassNode(1, 2, 0x09, 3, 4)},
      {__LINE__, "UsbCDCData", "1,2,3,4", ClassNode(1, 2, 0x0A, 3, 4)},
      {__LINE__, "UsbSmartCard", "1,2,3,4", ClassNode(1, 2, 0x0B, 3, 4)},
      {__LINE__, "UsbVideo", "1,2,3,4", ClassNode(1, 2, 0x0E, 3, 4)},
      {__LINE__, "UsbDiagnostic", "1,2,3,4", ClassNode(1, 2, 0xDC, 3, 4)},
      {__LINE__, "UsbWireless", "1,2,3,4", ClassNode(1, 2, 0xE0, 3, 4)},
      {__LINE__, "UsbDeviceFirmwareUpdate", "1,2,3", ClassNode(1, 2, 0xFE, 0x01, 3)},
      {__LINE__, "UsbIrdaBridge", "1,2,3", ClassNode(1, 2, 0xFE, 0x02, 3)},
      {__LINE__, "UsbTestAndMeasurement", "1,2,3", ClassNode(1, 2, 0xFE, 0x03, 3)},
      {__LINE__, "UsbTestAndMeasurement", "1,2,3,4", ClassNode(1, 2, 0xFE, 0x03, 3)},
      // Numbers keep their low bits; text without digits reads as 0.
      {__LINE__, "UsbClass", "0x12345,70000,0x1FF,256,0x302", ClassNode(0x2345, 0x1170, 0xFF, 0x00, 0x02)},
      {__LINE__, "UsbClass", "zz,0X10,x,010,1", ClassNode(0, 0x10, 0, 10, 1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText(c.keyword, c.params)), HexOf(c.node));
  }
}

// ---------------------------------------------------------------------------------------
// USB WWID node

TEST_P(UsbTest, WwidNodeToText) {
  struct Case {
    int line;
    std::vector<UINT8> node;
    const char* text;
  };
  const Case kCases[] = {
      // Vendor and product come first in the text, the interface number first in the node.
      {__LINE__, Hex("03 10 10 00 03 00 6D 04 2B C5 41 00 42 00 00 00"), "UsbWwid(0x46D,0xC52B,0x3,\"AB\")"},
      // The same serial without a terminator prints the same.
      {__LINE__, WwidNode(3, 0x46D, 0xC52B, u"AB"), "UsbWwid(0x46D,0xC52B,0x3,\"AB\")"},
      {__LINE__, WwidNode(1, 2, 3, u"X"), "UsbWwid(0x2,0x3,0x1,\"X\")"},
      // An odd last byte is not a character.
      {__LINE__, WwidNode(1, 2, 3, u"AB", {0x43}), "UsbWwid(0x2,0x3,0x1,\"AB\")"},
      {__LINE__, WwidNode(1, 2, 3, u"AB\0", {0x43}), "UsbWwid(0x2,0x3,0x1,\"AB\")"},
      {__LINE__, WwidNode(1, 2, 3, u"", {0x43}), "UsbWwid(0x2,0x3,0x1,\"\")"},
      // No serial at all, or one that starts with its NUL.
      {__LINE__, WwidNode(1, 2, 3, u""), "UsbWwid(0x2,0x3,0x1,\"\")"},
      {__LINE__, WwidNode(1, 2, 3, std::u16string(u"\0", 1)), "UsbWwid(0x2,0x3,0x1,\"\")"},
      // The serial ends at the first NUL among its characters.
      {__LINE__, WwidNode(1, 2, 3, std::u16string(u"A\0B", 3)), "UsbWwid(0x2,0x3,0x1,\"A\")"},
      {__LINE__, WwidNode(1, 2, 3, std::u16string(u"A\0B\0", 4)), "UsbWwid(0x2,0x3,0x1,\"A\")"},
      {__LINE__, WwidNode(0xFFFF, 0xFFFF, 0xFFFF, u"SN-0001"), "UsbWwid(0xFFFF,0xFFFF,0xFFFF,\"SN-0001\")"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(c.node), c.text);
    EXPECT_EQ(ToText(c.node, true, true), c.text);
  }
}

TEST_P(UsbTest, WwidNodeFromText) {
  struct Case {
    int line;
    const char* params;
    std::vector<UINT8> node;
  };
  const Case kCases[] = {
      {__LINE__, "0x46D,0xC52B,3,\"AB\"", Hex("03 10 0E 00 03 00 6D 04 2B C5 41 00 42 00")},
      // Without quotes the serial is stored unchanged; no terminator is stored.
      {__LINE__, "0x46D,0xC52B,3,AB", Hex("03 10 0E 00 03 00 6D 04 2B C5 41 00 42 00")},
      // A lone quote is a one-character serial; two quotes an empty one.
      {__LINE__, "1,2,3,\"", WwidNode(3, 1, 2, u"\"")},
      {__LINE__, "1,2,3,\"\"", WwidNode(3, 1, 2, u"")},
      {__LINE__, "1,2,3,\"\"\"", WwidNode(3, 1, 2, u"\"")},
      // A quote at one end only stays.
      {__LINE__, "1,2,3,\"AB", WwidNode(3, 1, 2, u"\"AB")},
      {__LINE__, "1,2,3,AB\"", WwidNode(3, 1, 2, u"AB\"")},
      // A comma cuts the serial; its opening quote then stays.
      {__LINE__, "1,2,3,\"A,B\"", WwidNode(3, 1, 2, u"\"A")},
      // No any-value default: empty numbers read as 0.
      {__LINE__, ",2,3,X", WwidNode(3, 0, 2, u"X")},
      {__LINE__, "", WwidNode(0, 0, 0, u"")},
      {__LINE__, "0x10046D,65537,0x30003,S", WwidNode(3, 0x46D, 1, u"S")},
      // Blanks belong to the serial.
      {__LINE__, "1,2,3, a b ", WwidNode(3, 1, 2, u" a b ")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText("UsbWwid", c.params)), HexOf(c.node));
  }
}

TEST_P(UsbTest, WwidSerialLengthLimit) {
  struct Case {
    int line;
    size_t characters;
    bool quoted;
    bool built;
  };
  const Case kCases[] = {
      {__LINE__, 32762, false, true},  // Length 65534
      {__LINE__, 32763, false, false},
      {__LINE__, 32762, true, true},
      {__LINE__, 32763, true, false},
      {__LINE__, 32764, false, false},
      {__LINE__, 32765, false, false},
      {__LINE__, 40000, true, false},
      {__LINE__, 100000, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Serial(c.characters, 'S');
    if (c.quoted) Serial = "\"" + Serial + "\"";
    std::vector<UINT8> Node = FromText("UsbWwid", "1,2,3," + Serial);
    if (!c.built) {
      EXPECT_TRUE(Node.empty());
      continue;
    }
    ASSERT_EQ(Node.size(), 10 + 2 * c.characters);
    EXPECT_EQ(Node[2] | (Node[3] << 8), (int)Node.size());
    EXPECT_EQ(Node[10], 'S');
    EXPECT_EQ(Node[11], 0);
    EXPECT_EQ(Node[Node.size() - 2], 'S');
    EXPECT_EQ(Node[Node.size() - 1], 0);
  }
}

// The terminated copy of an unterminated serial comes first; then the append grows the
// buffer. Failing either spends the buffer, drops the text already in it and leaks nothing.
TEST_P(UsbTest, WwidAllocationFailureSpendsBuffer) {
  struct Case {
    int line;
    std::vector<UINT8> node;
    UINTN failing;  // which allocation of the conversion fails
  };
  const Case kCases[] = {
      {__LINE__, WwidNode(1, 2, 3, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 1},  // the copy
      {__LINE__, WwidNode(1, 2, 3, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 2},  // the growth
      {__LINE__, WwidNode(1, 2, 3, std::u16string(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ\0", 27)), 1},
  };
  const std::vector<UINT8> kEarlier = Hex("01 01 06 00 00 00");  // Pci(0x0,0x0)
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TEXT_BUFFER Buffer = {};
    ASSERT_TRUE(Convert(&Buffer, kEarlier));
    ASSERT_NE(Buffer.Text, nullptr);
    Library->FailAllocation(c.failing);
    ASSERT_TRUE(Convert(&Buffer, c.node));
    EXPECT_TRUE(Library->AllocationFailed());
    EXPECT_TRUE(TextBufferSpent(&Buffer));
    EXPECT_EQ(Buffer.Text, nullptr);
    Library->FailAllocation(0);
    // Later nodes stay refused.
    ASSERT_TRUE(Convert(&Buffer, kEarlier));
    EXPECT_EQ(Buffer.Text, nullptr);
    EXPECT_EQ(TakeBuffer(&Buffer), "<spent>");
  }
}

TEST_P(UsbTest, WwidCopyIsFreed) {
  UINTN Before = Library->LiveAllocations();
  EXPECT_EQ(ToText(WwidNode(1, 2, 3, u"UNTERMINATED")), "UsbWwid(0x2,0x3,0x1,\"UNTERMINATED\")");
  EXPECT_EQ(Library->LiveAllocations(), Before);
}

// ---------------------------------------------------------------------------------------
// Logical unit node

TEST_P(UsbTest, UnitBothDirections) {
  struct Case {
    int line;
    const char* params;
    std::vector<UINT8> node;
    const char* text;
  };
  const Case kCases[] = {
      {__LINE__, "0x5", Hex("03 11 05 00 05"), "Unit(0x5)"},
      {__LINE__, "0x105", Hex("03 11 05 00 05"), "Unit(0x5)"},  // low 8 bits
      {__LINE__, "255", Hex("03 11 05 00 FF"), "Unit(0xFF)"},
      {__LINE__, "", Hex("03 11 05 00 00"), "Unit(0x0)"},
      {__LINE__, "7,9", Hex("03 11 05 00 07"), "Unit(0x7)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText("Unit", c.params)), HexOf(c.node));
    EXPECT_EQ(ToText(c.node), c.text);
    EXPECT_EQ(ToText(c.node, true, true), c.text);
  }
}

// ---------------------------------------------------------------------------------------
// Both directions together

TEST_P(UsbTest, RoundTrips) {
  struct Case {
    int line;
    const char* keyword;
    const char* params;
  };
  const Case kCases[] = {
      {__LINE__, "UsbHID", "0x46D,0xC52B,0x1,0x2"},
      {__LINE__, "UsbClass", "0xFFFF,0xFFFF,0xFF,0xFF,0xFF"},
      {__LINE__, "UsbClass", "0x1,0x2,0xFE,0x4,0x5"},
      {__LINE__, "UsbClass", "0x1,0x2,0x0,0x0,0x0"},
      {__LINE__, "UsbAudio", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbCDCControl", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbImage", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbPrinter", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbMassStorage", "0x781,0x5567,0x6,0x50"},
      {__LINE__, "UsbHub", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbCDCData", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbSmartCard", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbVideo", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbDiagnostic", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbWireless", "0x1,0x2,0x3,0x4"},
      {__LINE__, "UsbDeviceFirmwareUpdate", "0x1,0x2,0x3"},
      {__LINE__, "UsbIrdaBridge", "0x1,0x2,0x3"},
      {__LINE__, "UsbTestAndMeasurement", "0x1,0x2,0x3"},
      {__LINE__, "UsbWwid", "0x46D,0xC52B,0x3,\"SN 12-34\""},
      {__LINE__, "UsbWwid", "0x0,0x0,0x0,\"\""},
      {__LINE__, "Unit", "0x2A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = FromText(c.keyword, c.params);
    ASSERT_FALSE(Node.empty());
    EXPECT_EQ(ToText(Node), std::string(c.keyword) + "(" + c.params + ")");
  }
}

// A UsbClass text naming a well-known class reads into the node its named form writes.
TEST_P(UsbTest, GeneralClassTextWritesNamedForm) {
  EXPECT_EQ(ToText(FromText("UsbClass", "0x46D,0xC52B,3,1,2")), "UsbHID(0x46D,0xC52B,0x1,0x2)");
  EXPECT_EQ(ToText(FromText("UsbClass", "1,2,0xFE,2,3")), "UsbIrdaBridge(0x1,0x2,0x3)");
}

// Too short for the fields a converter reads: the generic form, from the node's own bytes.
TEST_P(UsbTest, ShortNodesUseGenericForm) {
  struct Case {
    int line;
    std::vector<UINT8> node;
    const char* text;
  };
  const Case kCases[] = {
      {__LINE__, Hex("03 0F 0A 00 6D 04 2B C5 03 01"), "Msg(0xF,6D042BC50301)"},
      {__LINE__, Hex("03 0F 04 00"), "Msg(0xF)"},
      {__LINE__, Hex("03 10 09 00 01 00 02 00 03"), "Msg(0x10,0100020003)"},
      {__LINE__, Hex("03 10 04 00"), "Msg(0x10)"},
      {__LINE__, Hex("03 11 04 00"), "Msg(0x11)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(c.node), c.text);
    EXPECT_EQ(ToText(c.node, true, true), c.text);
  }
}

// Every allocation a conversion makes, failed in turn: a spent buffer, or no node, and
// nothing leaked; once no failure is reached the whole result comes out.
TEST_P(UsbTest, EveryAllocationFailureGivesNoResultAndLeaksNothing) {
  struct Case {
    int line;
    std::vector<UINT8> node;
    const char* text;
  };
  const Case kNodes[] = {
      {__LINE__, ClassNode(1, 2, 0x03, 4, 5), "UsbHID(0x1,0x2,0x4,0x5)"},
      {__LINE__, ClassNode(1, 2, 0xFE, 1, 5), "UsbDeviceFirmwareUpdate(0x1,0x2,0x5)"},
      {__LINE__, ClassNode(1, 2, 0x00, 4, 5), "UsbClass(0x1,0x2,0x0,0x4,0x5)"},
      {__LINE__, WwidNode(1, 2, 3, u""), "UsbWwid(0x2,0x3,0x1,\"\")"},
      {__LINE__, WwidNode(1, 2, 3, u"UNTERMINATED"), "UsbWwid(0x2,0x3,0x1,\"UNTERMINATED\")"},
      {__LINE__, Hex("03 11 05 00 01"), "Unit(0x1)"},
      {__LINE__, Hex("03 11 04 00"), "Msg(0x11)"},
  };
  for (const Case& c : kNodes) {
    SCOPED_TRACE(c.line);
    ExpectEveryAllocationFailureToText(c.node, c.text);
  }
  const char* const kTexts[] = {
      "UsbClass(1,2,3,4,5)",      "UsbAudio(1,2,3,4)",    "UsbCDCControl(1,2,3,4)", "UsbHID(1,2,3,4)",
      "UsbImage(1,2,3,4)",        "UsbPrinter(1,2,3,4)",  "UsbMassStorage(1,2,3,4)", "UsbHub(1,2,3,4)",
      "UsbCDCData(1,2,3,4)",      "UsbSmartCard(1,2,3,4)", "UsbVideo(1,2,3,4)",     "UsbDiagnostic(1,2,3,4)",
      "UsbWireless(1,2,3,4)",     "UsbDeviceFirmwareUpdate(1,2,3)", "UsbIrdaBridge(1,2,3)",
      "UsbTestAndMeasurement(1,2,3)", "UsbWwid(1,2,3,\"serial\")", "Unit(1)",
  };
  for (const char* Text : kTexts) ExpectEveryAllocationFailureFromText(Text);
}

RUN_ON_EVERY_BACKEND(UsbTest);

}  // namespace
