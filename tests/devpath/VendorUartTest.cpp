// Vendor-defined nodes, the named messaging vendor forms and the UART node: node to text,
// text to node, round trips, short nodes, oversize data and allocation failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/NodeFixture.h"

namespace {

using testkit::Hex;
using testkit::GuidBytes;
using testkit::HexOf;

// Adds nothing to NodeTest; its own name is what TEST_P and the RUN_ON_EVERY_BACKEND line at the
// end group these tests by. The conversion helpers the tests call come with the fixture header.
class VendorUartTest : public NodeTest {};

// The GUID texts are upper case because expected node texts are built from them and compared
// character by character. The same constants go through GuidBytes to make the binary nodes, so
// changing one changes both the input and the expectation.
const char kPcAnsi[] = "E0C14753-F9BE-11D2-9A0C-0090273FC14D";
const char kVt100[] = "DFA66065-B419-11D3-9A2D-0090273FC14D";
const char kVt100Plus[] = "7BAEC70B-57E0-4C76-8E87-2F9E28088343";
const char kVtUtf8[] = "AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88";
// In a node the first three GUID groups stand low byte first: 37499A9D-542F-4C89 becomes 9D 9A 49
// 37 2F 54 89 4C, while the last two groups keep the order of the text.
const char kFlowControl[] = "37499A9D-542F-4C89-A026-35DA142094E4";
const char kSas[] = "D487DDB4-008B-11D9-AFDC-001083FFCA4D";
const char kDebugPort[] = "EBA4E8D2-3858-41EC-A281-2647BA9660D0";
// No named form belongs to this GUID, so its nodes keep the plain VenHw, VenMsg or VenMedia text
// even with shortcuts on. Its digits run in order, which makes a swapped byte easy to spot in a
// failure.
const char kOther[] = "12345678-9ABC-DEF0-1122-334455667788";

// Builds a whole vendor node: four header bytes, sixteen GUID bytes, then the data given as hex
// text. VendorNode(3, kFlowControl, "02000000") is 4 + 16 + 4 = 24 bytes long and starts 03 0A 18
// 00. Without data the node is 20 bytes, the shortest that still holds its GUID.
std::vector<UINT8> VendorNode(UINT8 Type, const std::string& Guid, const char* Data = "") {
  // The subtype that means vendor-defined differs by type: 4 under hardware (1), 0x0A under
  // messaging (3), and 3 for the rest, which here is media (4).
  UINT8 SubType = Type == 1 ? 0x04 : Type == 3 ? 0x0A : 0x03;
  std::vector<UINT8> Bytes = {Type, SubType, 0, 0};
  std::vector<UINT8> GuidPart = GuidBytes(Guid);
  std::vector<UINT8> DataPart = Hex(Data);
  Bytes.insert(Bytes.end(), GuidPart.begin(), GuidPart.end());
  Bytes.insert(Bytes.end(), DataPart.begin(), DataPart.end());
  // The length is filled in last, once the data is in place, low byte first. The casts keep 16
  // bits, so this helper suits nodes up to 65535 bytes; the oversize test builds its nodes from
  // text.
  Bytes[2] = (UINT8)Bytes.size();
  Bytes[3] = (UINT8)(Bytes.size() >> 8);
  return Bytes;
}


// ------------------------------------------------------------------ node to text

TEST_P(VendorUartTest, VendorNodesToText) {
  const std::string Vt100 = kVt100;
  // Flow control rows depend on the low two bits of a 32-bit map stored low byte first: 06000000
  // masks to 2 and gives XonXoff, FCFFFFFF masks to 0 and gives None. In the SAS rows the address
  // bytes 22 11 read as 0x1122 because of the same byte order.
  struct Case {
    // Filled with __LINE__, so the trace printed with a failure leads to the table row and not
    // just to the loop the rows share.
    int line;
    std::vector<UINT8> node;
    // Passed on as the shortcut flag. It picks between VenVt100() and VenMsg(...) for the very
    // same bytes, so a row states its text for one setting only.
    bool shortcuts;
    std::string text;
  } const kCases[] = {
      {__LINE__, VendorNode(3, kVt100), true, "VenVt100()"},
      {__LINE__, VendorNode(3, kVt100), false, "VenMsg(" + Vt100 + ")"},
      {__LINE__, VendorNode(3, kPcAnsi), true, "VenPcAnsi()"},
      {__LINE__, VendorNode(3, kVt100Plus), true, "VenVt100Plus()"},
      {__LINE__, VendorNode(3, kVtUtf8), true, "VenUtf8()"},
      {__LINE__, VendorNode(3, kDebugPort), true, "DebugPort()"},
      {__LINE__, VendorNode(3, kDebugPort), false, "VenMsg(" + std::string(kDebugPort) + ")"},
      // A named form reads nothing past its fields: the extra byte is not shown.
      {__LINE__, VendorNode(3, kVtUtf8, "FF"), true, "VenUtf8()"},
      {__LINE__, VendorNode(3, kVtUtf8, "FF"), false, "VenMsg(" + std::string(kVtUtf8) + ",FF)"},
      // Hardware and media vendor nodes never take a named form.
      {__LINE__, VendorNode(1, kVt100), true, "VenHw(" + Vt100 + ")"},
      {__LINE__, VendorNode(4, kVt100), true, "VenMedia(" + Vt100 + ")"},
      {__LINE__, VendorNode(1, kFlowControl, "02000000"), true, "VenHw(" + std::string(kFlowControl) + ",02000000)"},
      // The data run: upper-case pairs, nothing between them.
      {__LINE__, VendorNode(1, kOther, "01 AB"), false, "VenHw(" + std::string(kOther) + ",01AB)"},
      {__LINE__, VendorNode(4, kOther, "00"), true, "VenMedia(" + std::string(kOther) + ",00)"},
      {__LINE__, VendorNode(3, kOther, "DE AD BE EF 00 7F"), true, "VenMsg(" + std::string(kOther) + ",DEADBEEF007F)"},
      // UART flow control: bits 0 and 1 only; the reserved value 3 writes nothing at all.
      {__LINE__, VendorNode(3, kFlowControl, "00000000"), true, "UartFlowCtrl(None)"},
      {__LINE__, VendorNode(3, kFlowControl, "01000000"), true, "UartFlowCtrl(Hardware)"},
      {__LINE__, VendorNode(3, kFlowControl, "02000000"), true, "UartFlowCtrl(XonXoff)"},
      {__LINE__, VendorNode(3, kFlowControl, "06000000"), true, "UartFlowCtrl(XonXoff)"},
      {__LINE__, VendorNode(3, kFlowControl, "FCFFFFFF"), true, "UartFlowCtrl(None)"},
      {__LINE__, VendorNode(3, kFlowControl, "FDFFFFFF 77"), true, "UartFlowCtrl(Hardware)"},
      {__LINE__, VendorNode(3, kFlowControl, "03000000"), true, ""},
      {__LINE__, VendorNode(3, kFlowControl, "FFFFFFFF"), true, ""},
      {__LINE__, VendorNode(3, kFlowControl, "02000000"), false, "VenMsg(" + std::string(kFlowControl) + ",02000000)"},
      // SAS vendor nodes go to the SAS form.
      {__LINE__, VendorNode(3, kSas, "00000000 2211000000000000 0000000000000000 0000 0000"), true,
       "SAS(0x1122,0x0,0x0,NoTopology,0,0,0,0x0)"},
      {__LINE__, VendorNode(3, kSas, "00000000 2211000000000000 0000000000000000 0000 0000"), false,
       "VenMsg(" + std::string(kSas) + "," + HexOf(Hex("00000000 2211000000000000 0000000000000000 0000 0000")) + ")"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(c.node, false, c.shortcuts), c.text);
    EXPECT_EQ(ToText(c.node, true, c.shortcuts), c.text) << "DisplayOnly plays no part";
  }
}

// A UART node is 19 bytes (0x13): header, four bytes that leave the text unchanged, a 64-bit baud
// rate low byte first, then one byte each for data bits, parity and stop bits. 00C2010000000000 is
// 0x1C200, hence 115200.
TEST_P(VendorUartTest, UartToText) {
  // Parity 0 to 5 writes D, N, E, O, M, S and stop bits 0 to 3 write D, 1, 1.5, 2; higher values
  // write x. The rows include the first value past each range, 6 and 4, as well as FF. Zero in the
  // rate or the data bits writes DEFAULT.
  struct Case {
    int line;
    const char* node;
    const char* text;
  } const kCases[] = {
      {__LINE__, "03 0E 13 00 00000000 0000000000000000 00 00 00", "Uart(DEFAULT,DEFAULT,D,D)"},
      {__LINE__, "03 0E 13 00 00000000 00C2010000000000 08 01 01", "Uart(115200,8,N,1)"},
      {__LINE__, "03 0E 13 00 00000000 00C2010000000000 00 01 01", "Uart(115200,DEFAULT,N,1)"},
      {__LINE__, "03 0E 13 00 00000000 8025000000000000 07 02 02", "Uart(9600,7,E,1.5)"},
      {__LINE__, "03 0E 13 00 00000000 0100000000000000 05 03 03", "Uart(1,5,O,2)"},
      {__LINE__, "03 0E 13 00 00000000 0100000000000000 FF 04 00", "Uart(1,255,M,D)"},
      {__LINE__, "03 0E 13 00 FFFFFFFF 0100000000000000 06 05 01", "Uart(1,6,S,1)"},
      {__LINE__, "03 0E 13 00 00000000 0000000000000000 08 09 07", "Uart(DEFAULT,8,x,x)"},
      {__LINE__, "03 0E 13 00 00000000 0000000000000000 08 06 04", "Uart(DEFAULT,8,x,x)"},
      {__LINE__, "03 0E 13 00 00000000 0000000000000000 08 FF FF", "Uart(DEFAULT,8,x,x)"},
      // The baud rate is unsigned, up to the whole 64 bits.
      {__LINE__, "03 0E 13 00 00000000 FFFFFFFFFFFFFFFF 08 01 01", "Uart(18446744073709551615,8,N,1)"},
      {__LINE__, "03 0E 13 00 00000000 0000000000000080 08 01 01", "Uart(9223372036854775808,8,N,1)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // This form has no variant that depends on a flag, so one expected text serves for every
    // setting.
    ExpectTextUnderEveryFlag(Hex(c.node), c.text);
  }
}

// Too short for the fields a converter reads: the generic form, reading nothing outside
// the node (the sanitizer build checks that).
TEST_P(VendorUartTest, ShortNodesTakeTheGenericForm) {
  // The cut nodes start as complete ones, so it is the length alone that rules out the vendor
  // form, not a wrong type, subtype or GUID byte.
  std::vector<UINT8> Vt100 = VendorNode(3, kVt100);
  std::vector<UINT8> ShortHw = VendorNode(1, kOther);
  // Header and GUID need 20 bytes; 19 is the longest node that still lacks part of the GUID.
  ShortHw.resize(19);
  // The header must shrink with the block, or the node would claim bytes that are no longer there.
  // Setting the low byte is enough because the high byte is already 0 for lengths under 256.
  ShortHw[2] = 19;
  std::vector<UINT8> ShortMsg = Vt100;
  ShortMsg.resize(19);
  ShortMsg[2] = 19;
  std::vector<UINT8> ShortMedia = VendorNode(4, kOther);
  // A bare header: with no bytes after it the generic form ends after the subtype, MediaPath(0x3),
  // without a comma.
  ShortMedia.resize(4);
  ShortMedia[2] = 4;
  // A flow control node without room for its map, and a SAS node cut short.
  std::vector<UINT8> ShortFlow = VendorNode(3, kFlowControl, "0200");
  // 24 bytes hold the GUID and four more, well short of the 44-byte SAS node in the table of
  // vendor texts. The flow control node before it has 22 bytes, two fewer than its map needs.
  std::vector<UINT8> ShortSas = VendorNode(3, kSas, "00000000");
  // The generic text names the type, gives the subtype in hex and dumps what follows the four
  // header bytes, hence begin() + 4. The GUID therefore appears as raw bytes and not in its dashed
  // form.
  struct Case {
    int line;
    std::vector<UINT8> node;
    std::string text;
  } const kCases[] = {
      {__LINE__, ShortHw, "HardwarePath(0x4," + HexOf(std::vector<UINT8>(ShortHw.begin() + 4, ShortHw.end())) + ")"},
      {__LINE__, ShortMsg, "Msg(0xA," + HexOf(std::vector<UINT8>(ShortMsg.begin() + 4, ShortMsg.end())) + ")"},
      {__LINE__, ShortMedia, "MediaPath(0x3)"},
      {__LINE__, ShortFlow, "Msg(0xA," + HexOf(std::vector<UINT8>(ShortFlow.begin() + 4, ShortFlow.end())) + ")"},
      {__LINE__, ShortSas, "Msg(0xA," + HexOf(std::vector<UINT8>(ShortSas.begin() + 4, ShortSas.end())) + ")"},
      {__LINE__, Hex("03 0E 12 00 00000000 00C2010000000000 08 01"), "Msg(0xE,0000000000C20100000000000801)"},
      {__LINE__, Hex("03 0E 04 00"), "Msg(0xE)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Shortcuts are on, which shows that a recognised GUID alone is not enough for a named form.
    EXPECT_EQ(ToText(c.node, false, true), c.text);
  }
  // Without shortcuts the short flow control and SAS nodes are plain vendor nodes.
  EXPECT_EQ(ToText(ShortFlow, false, false), "VenMsg(" + std::string(kFlowControl) + ",0200)");
  // Both nodes still have their 20 bytes of header and GUID, so the vendor form has all it needs
  // and shows the rest as data.
  EXPECT_EQ(ToText(ShortSas, false, false), "VenMsg(" + std::string(kSas) + ",00000000)");
}

// ------------------------------------------------------------------ text to node

TEST_P(VendorUartTest, VendorNodesFromText) {
  const std::string Other = kOther;
  // Data takes one byte for two characters, rounded up, whatever the characters are: 123 gives two
  // bytes and 01 AB, five characters, gives three. A comma ends the parameter, so 01,AB leaves
  // only 01.
  struct Case {
    int line;
    const char* keyword;
    std::string params;
    std::vector<UINT8> node;
  } const kCases[] = {
      {__LINE__, "VenHw", Other, VendorNode(1, kOther)},
      {__LINE__, "VenHw", Other + ",", VendorNode(1, kOther)},
      {__LINE__, "VenHw", Other + ",01AB", VendorNode(1, kOther, "01 AB")},
      {__LINE__, "VenHw", Other + ",1234", VendorNode(1, kOther, "12 34")},
      {__LINE__, "VenHw", Other + ",abcdef", VendorNode(1, kOther, "AB CD EF")},
      // An odd count, or any character that is no hex digit, leaves the bytes zero.
      {__LINE__, "VenHw", Other + ",123", VendorNode(1, kOther, "00 00")},
      {__LINE__, "VenHw", Other + ",1", VendorNode(1, kOther, "00")},
      {__LINE__, "VenHw", Other + ",0G", VendorNode(1, kOther, "00")},
      {__LINE__, "VenHw", Other + ",01 AB", VendorNode(1, kOther, "00 00 00")},
      {__LINE__, "VenHw", Other + ",01,AB", VendorNode(1, kOther, "01")},
      {__LINE__, "VenMsg", "12345678-9abc-def0-1122-334455667788,FF", VendorNode(3, kOther, "FF")},
      // A GUID text that does not parse still gives a node, with a zero GUID.
      {__LINE__, "VenMedia", "not-a-guid,12", VendorNode(4, "00000000-0000-0000-0000-000000000000", "12")},
      {__LINE__, "VenMedia", "", VendorNode(4, "00000000-0000-0000-0000-000000000000")},
      // The fixed forms read no parameter.
      {__LINE__, "VenPcAnsi", "", VendorNode(3, kPcAnsi)},
      {__LINE__, "VenPcAnsi", "anything,at,all", VendorNode(3, kPcAnsi)},
      {__LINE__, "VenVt100", "", VendorNode(3, kVt100)},
      {__LINE__, "VenVt100Plus", "1", VendorNode(3, kVt100Plus)},
      {__LINE__, "VenUtf8", "", VendorNode(3, kVtUtf8)},
      {__LINE__, "DebugPort", "x", VendorNode(3, kDebugPort)},
      // Flow control: whole words, exact case; anything else is 0, numbers included.
      {__LINE__, "UartFlowCtrl", "Hardware", VendorNode(3, kFlowControl, "01000000")},
      {__LINE__, "UartFlowCtrl", "XonXoff", VendorNode(3, kFlowControl, "02000000")},
      {__LINE__, "UartFlowCtrl", "None", VendorNode(3, kFlowControl, "00000000")},
      {__LINE__, "UartFlowCtrl", "xonxoff", VendorNode(3, kFlowControl, "00000000")},
      {__LINE__, "UartFlowCtrl", "", VendorNode(3, kFlowControl, "00000000")},
      {__LINE__, "UartFlowCtrl", "2", VendorNode(3, kFlowControl, "00000000")},
      {__LINE__, "UartFlowCtrl", " Hardware", VendorNode(3, kFlowControl, "00000000")},
      {__LINE__, "UartFlowCtrl", "XonXoff,Hardware", VendorNode(3, kFlowControl, "02000000")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Both sides are compared as hex text, so a mismatch prints readable bytes. A conversion that
    // returns NULL arrives as an empty vector and so as an empty string, which no row expects.
    EXPECT_EQ(HexOf(FromText(c.keyword, c.params)), HexOf(c.node));
  }
}

TEST_P(VendorUartTest, UartFromText) {
  // DEFAULT stands for 115200 in the rate and 8 in the data bits, whereas an empty text gives 0. A
  // rate too large for 64 bits stops at the maximum, so 18446744073709551616 becomes all FF; the
  // one-byte fields keep only the low byte, so 0x108 becomes 8. 1.50 is not the word 1.5 and is
  // read as the number 1.
  struct Case {
    int line;
    const char* params;
    const char* node;
  } const kCases[] = {
      {__LINE__, "DEFAULT,DEFAULT,N,1", "03 0E 13 00 00000000 00C2010000000000 08 01 01"},
      {__LINE__, "9600,7,Even,1.5", "03 0E 13 00 00000000 8025000000000000 07 02 02"},
      {__LINE__, "9600,7,e,1.5", "03 0E 13 00 00000000 8025000000000000 07 00 02"},
      {__LINE__, "9600,8,O,2", "03 0E 13 00 00000000 8025000000000000 08 03 03"},
      {__LINE__, "9600,8,Mark,D", "03 0E 13 00 00000000 8025000000000000 08 04 00"},
      {__LINE__, "9600,8,S,x", "03 0E 13 00 00000000 8025000000000000 08 05 00"},
      {__LINE__, "9600,8,D,1.50", "03 0E 13 00 00000000 8025000000000000 08 00 01"},
      {__LINE__, ",,,", "03 0E 13 00 00000000 0000000000000000 00 00 00"},
      {__LINE__, "", "03 0E 13 00 00000000 0000000000000000 00 00 00"},
      // Other parity and stop-bit texts are numbers, cut to 8 bits.
      {__LINE__, "1,8,3,2", "03 0E 13 00 00000000 0100000000000000 08 03 03"},
      {__LINE__, "1,8,0x109,0x107", "03 0E 13 00 00000000 0100000000000000 08 09 07"},
      {__LINE__, "0x1C200,0x108,S,D", "03 0E 13 00 00000000 00C2010000000000 08 05 00"},
      {__LINE__, "18446744073709551615,8,N,1", "03 0E 13 00 00000000 FFFFFFFFFFFFFFFF 08 01 01"},
      {__LINE__, "18446744073709551616,default,N,1", "03 0E 13 00 00000000 FFFFFFFFFFFFFFFF 00 01 01"},
      // Parameters are not trimmed.
      {__LINE__, "9600, 8, N, 1.5", "03 0E 13 00 00000000 8025000000000000 08 00 01"},
      {__LINE__, " DEFAULT,8,N,1", "03 0E 13 00 00000000 0000000000000000 08 01 01"},
      {__LINE__, " 9600,DEFAULT ,N,1", "03 0E 13 00 00000000 8025000000000000 00 01 01"},
      // DEFAULT only as the whole text; numbers with their zeros and what follows them.
      {__LINE__, "DEFAULTX,DEFAULT,N,1", "03 0E 13 00 00000000 0000000000000000 08 01 01"},
      {__LINE__, "  9600,007,O,2", "03 0E 13 00 00000000 8025000000000000 07 03 03"},
      {__LINE__, "9600x,8q,5,D", "03 0E 13 00 00000000 8025000000000000 08 05 00"},
      {__LINE__, "0x,x8,S,0x3", "03 0E 13 00 00000000 0000000000000000 00 05 03"},
      {__LINE__, "115200,DEFAULT", "03 0E 13 00 00000000 00C2010000000000 08 00 00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText("Uart", c.params)), HexOf(Hex(c.node)));
  }
}

TEST_P(VendorUartTest, TextsMeantToReadBackDo) {
  const std::string Other = kOther;
  struct Case {
    int line;
    std::string text;
    // Applies to writing only: the reader takes VenVt100() either way, and with the flag off the
    // resulting node is written as VenMsg(...).
    bool shortcuts;
    std::string back;  // empty: the text itself
  } const kCases[] = {
      {__LINE__, "VenHw(" + Other + ",01AB)", false, ""},
      {__LINE__, "VenMsg(" + Other + ")", true, ""},
      {__LINE__, "VenMedia(" + Other + ",00FF)", false, ""},
      {__LINE__, "VenPcAnsi()", true, ""},
      {__LINE__, "VenVt100()", true, ""},
      {__LINE__, "VenVt100Plus()", true, ""},
      {__LINE__, "VenUtf8()", true, ""},
      {__LINE__, "DebugPort()", true, ""},
      {__LINE__, "UartFlowCtrl(Hardware)", true, ""},
      {__LINE__, "UartFlowCtrl(XonXoff)", true, ""},
      {__LINE__, "UartFlowCtrl(None)", true, ""},
      {__LINE__, "VenVt100()", false, "VenMsg(" + std::string(kVt100) + ")"},
      {__LINE__, "Uart(115200,8,N,1)", false, ""},
      {__LINE__, "Uart(9600,7,E,1.5)", false, ""},
      {__LINE__, "Uart(18446744073709551615,5,S,2)", false, ""},
      // DEFAULT reads back as the rates it stands for; D stays 0.
      {__LINE__, "Uart(DEFAULT,DEFAULT,D,D)", false, "Uart(115200,8,D,D)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = NodeFromText(c.text);
    // An empty vector would have no header for ToText to read. ASSERT leaves the whole test here,
    // so later rows are not tried after such a failure.
    ASSERT_FALSE(Node.empty());
    EXPECT_EQ(ToText(Node, false, c.shortcuts), c.back.empty() ? c.text : c.back);
  }
}

// ---------------------------------------------------------------- length limits

TEST_P(VendorUartTest, VendorDataBeyondTheLengthGivesNull) {
  // The length field has 16 bits, and 20 of the 65535 bytes it can express go to header and GUID.
  // That leaves 65515 data bytes, or 131030 digits. One digit fewer still rounds up to 65515
  // bytes; one more needs 65516 and does not fit.
  struct Case {
    int line;
    size_t chars;
    UINTN length;  // 0: NULL
    UINT8 lastByte;
  } const kCases[] = {
      {__LINE__, 131030, 65535, 0x5A},
      {__LINE__, 131029, 65535, 0x00},  // odd: the whole run stays zero
      {__LINE__, 131031, 0, 0},
      {__LINE__, 131032, 0, 0},
      {__LINE__, 400000, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Data;
    // Index % 2 picks 5 and A in turn, so complete pairs form the byte 0x5A and an odd run ends in
    // a lone 5.
    for (size_t Index = 0; Index < c.chars; ++Index) Data += "5A"[Index % 2];
    std::vector<UINT8> Node = FromText("VenHw", std::string(kOther) + "," + Data);
    if (c.length == 0) {
      EXPECT_TRUE(Node.empty());
      continue;
    }
    // Guards the indexing that follows, which reads up to the last byte.
    ASSERT_EQ(Node.size(), c.length);
    EXPECT_EQ(Node[2] | (Node[3] << 8), (int)c.length);
    // Offset 20 is the first data byte after header and GUID. Looking at both ends tells a filled
    // run from one that stayed zero or stopped early.
    EXPECT_EQ(Node[20], c.lastByte);
    EXPECT_EQ(Node[c.length - 1], c.lastByte);
  }
  // The largest node writes all its data back in one run.
  std::string Data;
  for (size_t Index = 0; Index < 65515; ++Index) Data += "5A";
  std::string Text = "VenHw(" + std::string(kOther) + "," + Data + ")";
  // Round trip at the limit: 65515 data bytes become 131030 digits again, and the GUID has no
  // named form that would leave them out.
  EXPECT_EQ(ToText(FromText("VenHw", std::string(kOther) + "," + Data)), Text);
}

// ---------------------------------------------------------------- allocation failure

// Every allocation a conversion makes, failed in turn: no node, or a spent buffer, and no
// leak; once no failure is reached the whole result comes out.
TEST_P(VendorUartTest, EveryAllocationFailureGivesNoResultAndLeaksNothing) {
  // The list covers the three vendor keywords with data, the fixed named forms, flow control and
  // UART. Each text is already in the form the writer produces, which lets it serve as input and
  // as expected output.
  const std::string kTexts[] = {
      "VenHw(" + std::string(kOther) + ",0102)",   "VenMsg(" + std::string(kOther) + ",0102)",
      "VenMedia(" + std::string(kOther) + ",0102)", "VenPcAnsi()", "VenVt100()", "VenVt100Plus()", "VenUtf8()",
      "DebugPort()", "UartFlowCtrl(Hardware)", "Uart(9600,7,E,1.5)",
  };
  for (const std::string& Text : kTexts) {
    SCOPED_TRACE(Text);
    ExpectEveryAllocationFailureFromText(Text);
    // The node is built as an argument, before the helper starts failing allocations. Shortcuts
    // have to be on here, since VenVt100() and the other named forms would come back as
    // VenMsg(...) without them.
    ExpectEveryAllocationFailureToText(NodeFromText(Text), Text, false, true);
  }
}

// TEST_P bodies run only through an instantiation of their suite, so this line has to stay for the
// tests above to run at all.
RUN_ON_EVERY_BACKEND(VendorUartTest);

}  // namespace
