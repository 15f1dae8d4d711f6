/*
 * Converts whole device paths and single nodes between bytes and text in both directions and
 * checks the results, the reported faults and their positions. Inputs are put together as hex text
 * with Join, turned into bytes with Hex and handed to the library by four wrappers in the fixture
 * class, which return plain strings or byte vectors. The wrappers that report a fault preset
 * LastError before the call, so a test must read it before the next such wrapper runs. Several
 * tests also read a written text back and expect the same bytes, and the last one repeats the
 * wrappers while allocations fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/common/LibraryFixture.h"

namespace {

using testkit::Hex;
using testkit::HexOf;
using testkit::Narrow;
using testkit::Widen;

// Nodes whose texts the tests spell out: a PCI node, two nodes only the generic form writes,
// and the file path \EFI\BOOT.
const char kPci[] = "01 01 06 00 00 02";          // Pci(0x2,0x0)
// The two bytes after the header stand in the reverse order of the text: 01 03 is written as
// Pci(0x3,0x1). Unequal values make an exchange of the two visible.
const char kPci31[] = "01 01 06 00 01 03";        // Pci(0x3,0x1)
const char kMedia7[] = "04 07 04 00";             // MediaPath(0x7)
// No keyword belongs to type 0x7E, so the text has to carry type, subtype and data in hex for the
// node to be built again.
const char kOdd[] = "7E 01 06 00 AB CD";          // Path(0x7E,0x1,ABCD)
// Nine characters and their NUL take 20 bytes, with the header 24, which is the 0x18 in the length
// field.
const char kBoot[] = "04 04 18 00 5C 00 45 00 46 00 49 00 5C 00 42 00 4F 00 4F 00 54 00 00 00";
// Only the NUL follows the header. Its text is empty, so a path can show the node only through a
// slash beside it; several tests below depend on that.
const char kEmptyFile[] = "04 04 06 00 00 00";    // the empty path
// Separates two instances within a path and is written as a comma; the walk goes on behind it,
// unlike with kEnd.
const char kInstance[] = "7F 01 04 00";
const char kEnd[] = "7F FF 04 00";

// Count nodes Pci(0x2,0x0) joined by "/", then Instances commas.
std::u16string PciPathText(UINTN Count, UINTN Instances) {
  // The first node takes 12 characters and each further one 13, so for a Count above 0 the text
  // has 13 * Count - 1 + Instances characters. With 76923 nodes and two commas that is exactly
  // 1000000, the longest text accepted.
  std::u16string Text;
  for (UINTN Index = 0; Index < Count; ++Index) Text += Index == 0 ? u"Pci(0x2,0x0)" : u"/Pci(0x2,0x0)";
  return Text + std::u16string(Instances, u',');
}

// The result is hex text, not bytes. The space after each piece keeps neighbours apart, and an
// empty piece adds no byte once Hex has read it.
std::string Join(std::initializer_list<const char*> Pieces) {
  std::string Bytes;
  for (const char* Piece : Pieces) Bytes += std::string(Piece) + " ";
  return Bytes;
}

// Copies into an exactly sized block, so the sanitizer build sees any read past Size.
std::vector<UINT8> Exact(const std::vector<UINT8>& Bytes) {
  // A copy and not the caller's vector, whose capacity may exceed its size after a resize or
  // insert; spare capacity could hide a read past the end.
  std::vector<UINT8> Copy(Bytes);
  Copy.shrink_to_fit();
  return Copy;
}

// Bytes up to and including the first end-of-entire-path node.
UINTN PathSize(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  // The path must have an end node and no node with a Length of 0, since nothing else stops the
  // loop. The callers pass paths the library has just built.
  const UINT8* Bytes = (const UINT8*)Path;
  UINTN Size = 0;
  for (;;) {
    const EFI_DEVICE_PATH_PROTOCOL* Node = (const EFI_DEVICE_PATH_PROTOCOL*)(Bytes + Size);
    // Added before the end test, so the end node counts too: kPci followed by kEnd gives 6 + 4 =
    // 10.
    Size += Node->Length;
    if (IsEndOfPath(Node)) return Size;
  }
}

// Wraps the library calls so that tests deal in strings and byte vectors. A NULL result becomes
// "<null>" for texts and an empty vector for bytes, which cannot be mistaken for a built path or
// node, as these have at least four bytes.
class WalkersTest : public LibraryTest {
 public:
  // The text of the path, or "<null>"; the fault lands in LastError.
  std::string PathText(const std::vector<UINT8>& Bytes, UINTN Size, bool DisplayOnly = false,
                       bool AllowShortcuts = false) {
    std::vector<UINT8> Block = Exact(Bytes);
    // Values that no expectation in the tests uses. If the library returned without setting the
    // fault, the comparison afterwards would fail and not pass on what an earlier call left.
    LastError = {DEVICE_PATH_FAULT_COUNT, 12345};
    // data() of an empty vector may be null, which would test the null argument and not the size
    // of 0. The address of Sentinel gives a valid pointer to go with that size.
    CHAR16* Text = Library->DevicePathToTextWithError(Block.empty() ? (const EFI_DEVICE_PATH_PROTOCOL*)&Sentinel
                                                           : (const EFI_DEVICE_PATH_PROTOCOL*)Block.data(),
                                             Size, DisplayOnly, AllowShortcuts, &LastError);
    return Take(Text);
  }
  // No size is handed over, so the node's own length field is what bounds the read. This call
  // reports no fault and leaves LastError as it was.
  std::string NodeText(const std::vector<UINT8>& Bytes, bool DisplayOnly = false) {
    std::vector<UINT8> Block = Exact(Bytes);
    return Take(Library->DeviceNodeToText((const EFI_DEVICE_PATH_PROTOCOL*)Block.data(), DisplayOnly, FALSE));
  }
  // The bytes of the path (through its end node) or node built from the text; empty for NULL.
  std::vector<UINT8> PathBytes(const std::u16string& Text) {
    LastError = {DEVICE_PATH_FAULT_COUNT, 12345};
    EFI_DEVICE_PATH_PROTOCOL* Path = Library->TextToDevicePathWithError(Text.c_str(), &LastError);
    if (Path == NULL) return {};
    // The size must be found and the bytes copied while the library's block is still alive;
    // FreeResult comes after both.
    std::vector<UINT8> Bytes((const UINT8*)Path, (const UINT8*)Path + PathSize(Path));
    Library->FreeResult(Path);
    return Bytes;
  }
  std::vector<UINT8> NodeBytes(const std::u16string& Text) {
    LastError = {DEVICE_PATH_FAULT_COUNT, 12345};
    EFI_DEVICE_PATH_PROTOCOL* Node = Library->TextToDeviceNodeWithError(Text.c_str(), &LastError);
    if (Node == NULL) return {};
    // A single node comes without an end node, so its own Length is the size; PathSize would walk
    // on past it.
    std::vector<UINT8> Bytes((const UINT8*)Node, (const UINT8*)Node + Node->Length);
    Library->FreeResult(Node);
    return Bytes;
  }

  // Belongs to the most recent wrapper call that reports faults; each of those calls overwrites
  // it.
  DEVICE_PATH_ERROR LastError = {};
  // Only its address matters: it goes with a size of 0, so nothing may be read from it.
  UINT8 Sentinel = 0;
};

TEST_P(WalkersTest, PathTextJoinsNodesWithSlashesAndInstancesWithCommas) {
  struct Case {
    int line;
    std::string Bytes;
    const char* Text;
  };
  // A comma takes the place of the slash between nodes, and an empty instance leaves nothing but
  // its comma: PCI, separator, end gives Pci(0x2,0x0) and a trailing comma. In the last row a
  // five-byte node puts the first file path at offset 5, so its 16-bit characters start at offset
  // 9.
  const Case kCases[] = {
      {__LINE__, Join({kEnd}), ""},
      {__LINE__, Join({kPci, kMedia7, kEnd}), "Pci(0x2,0x0)/MediaPath(0x7)"},
      {__LINE__, Join({kPci, kInstance, kPci31, kEnd}), "Pci(0x2,0x0),Pci(0x3,0x1)"},
      {__LINE__, Join({kPci, kMedia7, kInstance, kOdd, kEnd}), "Pci(0x2,0x0)/MediaPath(0x7),Path(0x7E,0x1,ABCD)"},
      {__LINE__, Join({kPci, kInstance, kEnd}), "Pci(0x2,0x0),"},
      {__LINE__, Join({kInstance, kPci, kEnd}), ",Pci(0x2,0x0)"},
      {__LINE__, Join({kInstance, kInstance, kEnd}), ",,"},
      {__LINE__, Join({kPci, kBoot, kEnd}), "Pci(0x2,0x0)/\\EFI\\BOOT"},
      {__LINE__, Join({kPci, kEmptyFile, kEnd}), "Pci(0x2,0x0)/"},
      {__LINE__, Join({"7F 02 05 00 09", kEnd}), "Path(0x7F,0x2,09)"},  // other end kinds have no row
      {__LINE__, Join({kPci, kEnd, kOdd}), "Pci(0x2,0x0)"},                // the path ends at its end node
      {__LINE__, Join({"7E 01 05 00 AB", kBoot, "7E 02 05 00 CD", kBoot, kEnd}),  // nodes at odd addresses
       "Path(0x7E,0x1,AB)/\\EFI\\BOOT/Path(0x7E,0x2,CD)/\\EFI\\BOOT"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes = Hex(c.Bytes);
    EXPECT_EQ(PathText(Bytes, Bytes.size()), c.Text);
    EXPECT_EQ(LastError.Fault, DevicePathNoFault);
  }
}

TEST_P(WalkersTest, LongPathsAreJoinedWhole) {
  struct Case {
    int line;
    UINTN Nodes;
    const char* Node;
    const char* Text;
    const char* Separator;
  };
  // The PCI row alone makes 20000 * 13 - 1 = 259999 characters. Commas need no separator of their
  // own, and 3000 empty file paths show as 2999 slashes and nothing else.
  const Case kCases[] = {
      {__LINE__, 20000, kPci, "Pci(0x2,0x0)", "/"},
      {__LINE__, 5000, kInstance, ",", ""},
      {__LINE__, 3000, kEmptyFile, "", "/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Bytes;
    std::string Expected;
    for (UINTN Index = 0; Index < c.Nodes; ++Index) {
      Bytes += std::string(c.Node) + " ";
      Expected += (Index == 0 ? "" : c.Separator) + std::string(c.Text);
    }
    std::vector<UINT8> Path = Hex(Bytes + kEnd);
    EXPECT_EQ(PathText(Path, Path.size()), Expected);
    // Reading the text back shows that no node got lost in a long run. For the empty file paths
    // the number of slashes is all that tells how many there are.
    EXPECT_EQ(HexOf(PathBytes(Widen(Expected))), HexOf(Path));
  }
}

// The room made before a path and each node is reckoned from their bytes; texts that take
// more (many ACPI addresses, each four bytes written in eleven characters) grow as needed.
TEST_P(WalkersTest, TextsLongerThanTheRoomMadeForThemGrow) {
  std::string Adr = "02 03 54 00";  // twenty addresses
  std::string AdrText = "AcpiAdr(";
  // Each round adds the bytes 00 01 01 80, low byte first, so the value is 0x80010100. Twenty of
  // them make a node of 4 + 80 = 84 bytes, the 0x54 in its header, and a text of 228 characters.
  for (int Index = 0; Index < 20; ++Index) {
    Adr += " 00 01 01 80";
    AdrText += (Index == 0 ? "0x80010100" : ",0x80010100");
  }
  AdrText += ")";
  EXPECT_EQ(NodeText(Hex(Adr)), AdrText);
  struct Case {
    int line;
    std::string Bytes;
    std::string Text;
  };
  // The long text stands first, after a short node and on both sides of a comma, so the buffer has
  // to grow with and without earlier text that must be kept.
  const Case kCases[] = {
      {__LINE__, Join({Adr.c_str(), kEnd}), AdrText},
      {__LINE__, Join({kPci, Adr.c_str(), kEnd}), "Pci(0x2,0x0)/" + AdrText},
      {__LINE__, Join({Adr.c_str(), kInstance, Adr.c_str(), kPci, kEnd}), AdrText + "," + AdrText + "/Pci(0x2,0x0)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes = Hex(c.Bytes);
    EXPECT_EQ(PathText(Bytes, Bytes.size()), c.Text);
    EXPECT_EQ(LastError.Fault, DevicePathNoFault);
  }
}

TEST_P(WalkersTest, PathTextPassesTheFlagsToEveryNode) {
  std::vector<UINT8> Cdrom = Hex("04 02 18 00 01 00 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00");
  std::vector<UINT8> Bytes = Hex(Join({kPci, "", kEnd}));
  // The end node must stay last, so the CD-ROM node goes in at offset 6, right behind the six
  // bytes of kPci.
  Bytes.insert(Bytes.begin() + 6, Cdrom.begin(), Cdrom.end());
  EXPECT_EQ(PathText(Bytes, Bytes.size()), "Pci(0x2,0x0)/CDROM(0x1,0x100,0x200)");
  // DisplayOnly drops the second and third values of the CD-ROM node; the PCI node beside it reads
  // the same either way.
  EXPECT_EQ(PathText(Bytes, Bytes.size(), true), "Pci(0x2,0x0)/CDROM(0x1)");
}

// A node whose converter writes nothing would read back as an empty file path, or as no node
// at all; the walker writes it in the generic form instead.
TEST_P(WalkersTest, NodesWhoseTextComesOutEmptyAreWrittenInTheGenericForm) {
  // Flow control map 3 has no word of its own, so with shortcuts on the converter writes an empty
  // text. With shortcuts off the same bytes get the VenMsg form and need no fallback.
  const char kFlow3[] = "03 0A 18 00 9D 9A 49 37 2F 54 89 4C A0 26 35 DA 14 20 94 E4 03 00 00 00";
  const char kFlow3Text[] = "Msg(0xA,9D9A49372F54894CA02635DA142094E403000000)";
  struct Case {
    int line;
    std::string Bytes;
    bool AllowShortcuts;
    std::string Text;
  };
  // For the empty file path the neighbours decide. With only commas or the ends of the path around
  // it, it would vanish from the text, so it becomes MediaPath(0x4,0000). Two in a row keep their
  // empty texts, because the slash between them stands for both.
  const Case kCases[] = {
      {__LINE__, Join({kPci, kFlow3, kPci, kEnd}), true, std::string("Pci(0x2,0x0)/") + kFlow3Text + "/Pci(0x2,0x0)"},
      {__LINE__, Join({kFlow3, kEnd}), true, kFlow3Text},
      {__LINE__, Join({kFlow3, kEnd}), false, "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)"},
      {__LINE__, Join({"03 0A 18 00 9D 9A 49 37 2F 54 89 4C A0 26 35 DA 14 20 94 E4 02 00 00 00", kEnd}), true,
       "UartFlowCtrl(XonXoff)"},
      // The empty file path keeps its empty text only where a "/" stands beside it.
      {__LINE__, Join({kEmptyFile, kEnd}), false, "MediaPath(0x4,0000)"},
      {__LINE__, Join({kPci, kInstance, kEmptyFile, kEnd}), false, "Pci(0x2,0x0),MediaPath(0x4,0000)"},
      {__LINE__, Join({kEmptyFile, kInstance, kPci, kEnd}), false, "MediaPath(0x4,0000),Pci(0x2,0x0)"},
      {__LINE__, Join({kInstance, kEmptyFile, kEmptyFile, kEnd}), false, ",/"},
      {__LINE__, Join({kPci, kEmptyFile, kEnd}), false, "Pci(0x2,0x0)/"},
      // An empty name with more after its NUL is not the empty file path.
      {__LINE__, Join({kPci, "04 04 08 00 00 00 41 00", kEnd}), false, "Pci(0x2,0x0)/MediaPath(0x4,00004100)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes = Hex(c.Bytes);
    std::string Text = PathText(Bytes, Bytes.size(), false, c.AllowShortcuts);
    EXPECT_EQ(Text, c.Text);
    // This is what the fallback is for: whichever form was chosen, the text has to give the same
    // bytes again.
    EXPECT_EQ(HexOf(PathBytes(Widen(Text))), HexOf(Bytes));
  }
  std::vector<UINT8> Node = Exact(Hex(kFlow3));
  // The single-node call uses the same fallback for this node. An empty file path, in contrast,
  // keeps its empty text there, as the node text test shows.
  EXPECT_EQ(Take(Library->DeviceNodeToText((const EFI_DEVICE_PATH_PROTOCOL*)Node.data(), FALSE, TRUE)), kFlow3Text);
}

TEST_P(WalkersTest, MalformedBinaryPathsAreRefusedWithoutReadingPastTheirSize) {
  struct Case {
    int line;
    std::string Bytes;
    UINTN Size;  // the bytes handed over; the block holds exactly these
    DEVICE_PATH_FAULT Fault;
    UINTN Position;
  };
  // Position is the byte offset of the node at which the walk stopped, or the size where the bytes
  // ran out between nodes. With kPci and kEnd cut to 9 bytes, the node at offset 6 has three bytes
  // left, too few for a header, so the result is DevicePathHeaderCut at 6.
  const Case kCases[] = {
      {__LINE__, "", 0, DevicePathNoEndNode, 0},
      {__LINE__, "01 01", 2, DevicePathHeaderCut, 0},
      {__LINE__, "7F FF 04", 3, DevicePathHeaderCut, 0},
      {__LINE__, "01 01 03 00 00 7F FF 04 00", 9, DevicePathNodeTooShort, 0},
      {__LINE__, "01 01 00 00 7F FF 04 00", 8, DevicePathNodeTooShort, 0},  // no endless loop
      {__LINE__, Join({kPci, "7F FF 00 00"}), 10, DevicePathNodeTooShort, 6},
      {__LINE__, "01 01 08 00 00 02", 6, DevicePathNodePastEnd, 0},
      {__LINE__, "7F FF 05 00", 4, DevicePathNodePastEnd, 0},
      {__LINE__, Join({kPci, "01 01"}), 8, DevicePathHeaderCut, 6},
      {__LINE__, Join({kPci}), 6, DevicePathNoEndNode, 6},
      {__LINE__, Join({kPci, kInstance}), 10, DevicePathNoEndNode, 10},
      {__LINE__, Join({kPci, kEnd}), 9, DevicePathHeaderCut, 6},  // Size cuts the end node
      {__LINE__, Join({kPci, kEnd}), 5, DevicePathNodePastEnd, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Bytes = Hex(c.Bytes);
    // Drops the bytes beyond Size, so that a read past it leaves the copied block and does not
    // land on bytes that are still there.
    Bytes.resize(c.Size);
    EXPECT_EQ(PathText(Bytes, c.Size), "<null>");
    EXPECT_EQ(LastError.Fault, c.Fault);
    EXPECT_EQ(LastError.Position, c.Position);
    // The call without an error argument has to refuse the same input. The temporary from Exact
    // lives to the end of the full expression, so its pointer holds for the call.
    EXPECT_EQ(Library->DevicePathToText(Bytes.empty() ? (const EFI_DEVICE_PATH_PROTOCOL*)&Sentinel
                                             : (const EFI_DEVICE_PATH_PROTOCOL*)Exact(Bytes).data(),
                               c.Size, FALSE, FALSE),
              nullptr);
  }
  // A size above 0 shows that the null pointer itself is what gets refused.
  EXPECT_EQ(Library->DevicePathToText(NULL, 100, FALSE, FALSE), nullptr);
}

TEST_P(WalkersTest, NodeTextUsesTheRowOrTheGenericForm) {
  struct Case {
    int line;
    const char* Bytes;
    const char* Text;
  };
  // Taken alone, the end node is written in the generic form, while in a path it writes nothing.
  // The last two rows have lengths of 3 and 0, less than the four header bytes, and give NULL,
  // which differs from the empty text of kEmptyFile.
  const Case kCases[] = {
      {__LINE__, kPci, "Pci(0x2,0x0)"},
      {__LINE__, kOdd, "Path(0x7E,0x1,ABCD)"},
      {__LINE__, kMedia7, "MediaPath(0x7)"},
      {__LINE__, "03 7A 05 00 11", "Msg(0x7A,11)"},
      {__LINE__, kInstance, ","},
      {__LINE__, kEnd, "Path(0x7F,0xFF)"},
      {__LINE__, kBoot, "\\EFI\\BOOT"},
      {__LINE__, kEmptyFile, ""},  // an empty text, not a failure
      {__LINE__, "01 01 03 00", "<null>"},
      {__LINE__, "01 01 00 00", "<null>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NodeText(Hex(c.Bytes)), c.Text);
  }
  EXPECT_EQ(Library->DeviceNodeToText(NULL, FALSE, FALSE), nullptr);
}

TEST_P(WalkersTest, TextBuildsNodesInstancesAndTheEndNode) {
  struct Case {
    int line;
    const char16_t* Text;
    std::string Bytes;
  };
  // An empty text gives no node at all, while a slash has a node on each side: with nothing before
  // or after it, an empty file path stands there. A lone slash behind a comma therefore gives two
  // of them. The generic Path(1,1,0002) builds the very bytes of kPci.
  const Case kCases[] = {
      {__LINE__, u"", Join({kEnd})},
      {__LINE__, u"Path(1,1,0002)/MediaPath(7)", Join({kPci, kMedia7, kEnd})},
      {__LINE__, u"Pci(0x2,0x0),Pci(0x3,0x1)", Join({kPci, kInstance, kPci31, kEnd})},
      {__LINE__, u"Pci(0x2,0x0),", Join({kPci, kInstance, kEnd})},
      {__LINE__, u",Pci(0x2,0x0)", Join({kInstance, kPci, kEnd})},
      {__LINE__, u",,", Join({kInstance, kInstance, kEnd})},
      {__LINE__, u"\\EFI\\BOOT", Join({kBoot, kEnd})},
      {__LINE__, u"Pci(0x2,0x0)/\\EFI\\BOOT", Join({kPci, kBoot, kEnd})},
      {__LINE__, u"Pci(0x2,0x0)/", Join({kPci, kEmptyFile, kEnd})},  // "/" stands between two nodes
      {__LINE__, u"/Pci(0x2,0x0)", Join({kEmptyFile, kPci, kEnd})},
      {__LINE__, u"Pci(0x2,0x0),/", Join({kPci, kInstance, kEmptyFile, kEmptyFile, kEnd})},
      {__LINE__, u"Path(0x7E,0x1,ABCD)", Join({kOdd, kEnd})},
      {__LINE__, u"Path(0x7F,0x2,09)", Join({"7F 02 05 00 09", kEnd})},
      {__LINE__, u"Path(1,(2,AB),3)", Join({"01 00 05 00 AB", kEnd})},  // one node: subtype "(2", data "AB)"
      {__LINE__, u"a b", Join({"04 04 0C 00 61 00 20 00 62 00 00 00", kEnd})},
      // Inside parentheses "/", "," and the characters below ')' pass the scan.
      {__LINE__, u"Uri( /,!')/Uri(\x01)", Join({"03 18 06 00 20 2F", "03 18 05 00 01", kEnd})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(PathBytes(c.Text)), HexOf(Hex(c.Bytes)));
    EXPECT_EQ(LastError.Fault, DevicePathNoFault);
  }
}

TEST_P(WalkersTest, TextThatDoesNotFormAPathIsRefusedWithItsPosition) {
  struct Case {
    int line;
    std::u16string Text;
    DEVICE_PATH_FAULT Fault;
    UINTN Position;
  };
  // Positions count characters from 0, and an unclosed parenthesis is reported where it opens. Two
  // rows go just past the 16-bit node length: 65532 data bytes plus the header, and 32765
  // characters with NUL and header, each come to 65536. The rows with 1000000 - 7 and 1000000 - 6
  // lie on either side of the text limit, so the first reports its own fault and the second the
  // length.
  const Case kCases[] = {
      {__LINE__, u"Foo(1)", DevicePathUnknownKeyword, 0},
      {__LINE__, u"pci(0x2,0x0)", DevicePathUnknownKeyword, 0},  // keywords match case exactly
      {__LINE__, u"Pci(0x2,0x0)/Foo(1)", DevicePathUnknownKeyword, 13},
      {__LINE__, u"Pci(1,2),(3)", DevicePathUnknownKeyword, 9},
      {__LINE__, u"Pci(1,2", DevicePathUnclosedParenthesis, 3},
      {__LINE__, u"Pci(1,(2)", DevicePathUnclosedParenthesis, 3},
      {__LINE__, u"Pci(1,2)/Pci(", DevicePathUnclosedParenthesis, 12},
      {__LINE__, u"Pci(1,2))", DevicePathUnopenedParenthesis, 8},
      {__LINE__, u"a)", DevicePathUnopenedParenthesis, 1},
      {__LINE__, u"Pci(1,2)x", DevicePathTextAfterNode, 8},
      {__LINE__, u"Pci(1,2)(3)", DevicePathTextAfterNode, 8},
      {__LINE__, u"Pci(1,2)/Path(1,1," + std::u16string(2 * 65532, u'0') + u")", DevicePathNodeNotBuilt, 9},
      {__LINE__, u"x/" + std::u16string(32765, u'f'), DevicePathFilePathTooLong, 2},
      {__LINE__, std::u16string(1000001, u'/'), DevicePathTextTooLong, 1000000},
      // An over-long text is refused as such, whatever fault stands before the bound.
      {__LINE__, u"Foo(1)/" + std::u16string(1000000 - 7, u'q'), DevicePathUnknownKeyword, 0},
      {__LINE__, u"Foo(1)/" + std::u16string(1000000 - 6, u'q'), DevicePathTextTooLong, 1000000},
      {__LINE__, u"Pci(1,2" + std::u16string(1000000 - 7, u'q'), DevicePathUnclosedParenthesis, 3},
      {__LINE__, u"Pci(1,2" + std::u16string(1000000 - 6, u'q'), DevicePathTextTooLong, 1000000},
      {__LINE__, u"Pci(1,2)/" + std::u16string(1000000 - 9, u'('), DevicePathUnclosedParenthesis, 9},
      {__LINE__, u"Pci(1,2)/" + std::u16string(1000000 - 8, u'('), DevicePathTextTooLong, 1000000},
      {__LINE__, PciPathText(76923, 3), DevicePathTextTooLong, 1000000},  // nodes that build up to the bound
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(PathBytes(c.Text).empty());
    EXPECT_EQ(LastError.Fault, c.Fault);
    EXPECT_EQ(LastError.Position, c.Position);
    // The same text through the call that reports no fault: refusal must not depend on an error
    // argument being given.
    EXPECT_EQ(Library->TextToDevicePath(c.Text.c_str()), nullptr);
  }
  EXPECT_EQ(Library->TextToDevicePath(NULL), nullptr);
  EXPECT_EQ(Library->TextToDeviceNode(NULL), nullptr);
}

// A text with no NUL is read no further than its first 1000001 characters, whichever node,
// depth and stop the scan stands at when it reaches them; the block ends right there.
TEST_P(WalkersTest, UnterminatedTextIsReadUpToTheBoundOnly) {
  struct Case {
    int line;
    std::u16string Head;
    char16_t Filler;
    std::u16string Tail;
  };
  const Case kCases[] = {
      {__LINE__, u"", u'q', u""},
      {__LINE__, u"a/", u'q', u""},
      {__LINE__, u"ab/", u'q', u""},
      {__LINE__, u"abc/", u'q', u""},
      {__LINE__, u"", u'q', u"."},   // a stop at depth 0 is the last character
      {__LINE__, u"Pci(", u'q', u""},
      {__LINE__, u"Pci(1", u'q', u""},
      {__LINE__, u"Pci(1,", u'q', u""},
      {__LINE__, u"Pci(1,2)/Pci(", u'q', u" "},  // and one inside parentheses
      {__LINE__, u"Pci(", u'(', u""},
  };
  // The limit of 1000000 characters plus the one position where a NUL could still end a text of
  // full length.
  const UINTN kBound = 1000001;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // The filler takes whatever head and tail leave over, so each text has exactly kBound
    // characters and a tail character stands at index 1000000, the last one that may be read.
    std::u16string Text = c.Head + std::u16string(kBound - c.Head.size() - c.Tail.size(), c.Filler) + c.Tail;
    // A vector, since u16string keeps a NUL behind its characters, which would hide a read that
    // goes too far.
    std::vector<CHAR16> Block(Text.begin(), Text.end());
    ASSERT_EQ(Block.size(), kBound);
    LastError = {DEVICE_PATH_FAULT_COUNT, 12345};
    EXPECT_EQ(Library->TextToDevicePathWithError(Block.data(), &LastError), nullptr);
    EXPECT_EQ(LastError.Fault, DevicePathTextTooLong);
    EXPECT_EQ(LastError.Position, 1000000u);
    // Reset between the calls, or the position left by the first would satisfy the check on the
    // second.
    LastError = {DEVICE_PATH_FAULT_COUNT, 12345};
    EXPECT_EQ(Library->TextToDeviceNodeWithError(Block.data(), &LastError), nullptr);
    EXPECT_EQ(LastError.Position, 1000000u);
  }
}

// Texts up to the length limit build their path; the bytes pass every size the walker
// gathers them in.
TEST_P(WalkersTest, TextsBuildPathsOfEverySize) {
  struct Case {
    int line;
    UINTN PciNodes;
    UINTN Instances;  // "," after the PCI nodes
  };
  // A PCI node takes six bytes, a comma or the end node four, so 84 nodes and one comma give 504 +
  // 4 + 4 = 512. The rows around it come to 508, 514 and 516, below and above that size. The
  // longest text yields 461550 bytes.
  const Case kCases[] = {
      {__LINE__, 84, 0},     // 504 bytes and the end node
      {__LINE__, 84, 1},     // 512 bytes with the end node
      {__LINE__, 84, 2},     // 516
      {__LINE__, 85, 0},     // 514
      {__LINE__, 2000, 3},   // the pool buffer doubles more than once
      {__LINE__, 76923, 2},  // 1000000 characters, the longest text
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Bytes;
    for (UINTN Index = 0; Index < c.PciNodes; ++Index) Bytes += std::string(kPci) + " ";
    for (UINTN Index = 0; Index < c.Instances; ++Index) Bytes += std::string(kInstance) + " ";
    Bytes += kEnd;
    EXPECT_EQ(HexOf(PathBytes(PciPathText(c.PciNodes, c.Instances))), HexOf(Hex(Bytes)));
    EXPECT_EQ(LastError.Fault, DevicePathNoFault);
  }
}

TEST_P(WalkersTest, FilePathTextsFillNodesUpToTheLengthLimit) {
  struct Case {
    int line;
    UINTN Characters;
    bool Built;
  };
  // A file path node takes 4 + 2 * (characters + 1) bytes: 32764 characters give 65534, one more
  // gives 65536, which the 16-bit length cannot hold. With no characters the node is still built,
  // six bytes long.
  const Case kCases[] = {{__LINE__, 0, true}, {__LINE__, 32764, true}, {__LINE__, 32765, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::u16string Text(c.Characters, u'q');
    std::vector<UINT8> Node = NodeBytes(Text);
    // Settles both outcomes at once; a row that is meant to be refused then has no bytes to look
    // at and goes on to the next.
    ASSERT_EQ(!Node.empty(), c.Built);
    if (!c.Built) {
      EXPECT_EQ(LastError.Fault, DevicePathFilePathTooLong);
      continue;
    }
    ASSERT_EQ(Node.size(), 4 + 2 * (c.Characters + 1));
    EXPECT_EQ(Node[0], 0x04);
    EXPECT_EQ(Node[1], 0x04);
    EXPECT_EQ((UINTN)(Node[2] | (Node[3] << 8)), Node.size());
    for (UINTN Index = 0; Index < c.Characters; ++Index) {
      // ASSERT ends the test at the first wrong character, where EXPECT could report tens of
      // thousands.
      ASSERT_EQ(Node[4 + 2 * Index], 'q');
      ASSERT_EQ(Node[5 + 2 * Index], 0);
    }
    EXPECT_EQ(Node[Node.size() - 2], 0);
    EXPECT_EQ(Node[Node.size() - 1], 0);
  }
}

TEST_P(WalkersTest, NodeTextBuildsExactlyOneNode) {
  struct Case {
    int line;
    std::u16string Text;
    const char* Bytes;  // "" for a refusal
    DEVICE_PATH_FAULT Fault;
    UINTN Position;
  };
  // An empty text builds an empty file path node here, where the path call gives just the end
  // node. For several nodes the position is that of the first separator: 8 behind Pci(1,2), 1 in
  // a,b and 0 where the text starts with a comma and more follows.
  const Case kCases[] = {
      {__LINE__, u"Pci(0x2,0x0)", kPci, DevicePathNoFault, 0},
      {__LINE__, u",", kInstance, DevicePathNoFault, 0},
      {__LINE__, u"Path(0x7F,0xFF)", kEnd, DevicePathNoFault, 0},
      {__LINE__, u"\\EFI\\BOOT", kBoot, DevicePathNoFault, 0},
      {__LINE__, u"", kEmptyFile, DevicePathNoFault, 0},
      {__LINE__, u"Pci(1,2)/Pci(1,3)", "", DevicePathSeveralNodes, 8},
      {__LINE__, u"a,b", "", DevicePathSeveralNodes, 1},
      {__LINE__, u",,", "", DevicePathSeveralNodes, 0},
      {__LINE__, u"Foo()", "", DevicePathUnknownKeyword, 0},
      {__LINE__, u"Pci(", "", DevicePathUnclosedParenthesis, 3},
      // An over-long text is refused as such, whatever fault stands before the bound.
      {__LINE__, u"Foo(" + std::u16string(1000000 - 5, u'q') + u")", "", DevicePathUnknownKeyword, 0},
      {__LINE__, u"Foo(" + std::u16string(1000000 - 4, u'q') + u")", "", DevicePathTextTooLong, 1000000},
      {__LINE__, u"a/" + std::u16string(1000000 - 2, u'q'), "", DevicePathSeveralNodes, 1},
      {__LINE__, u"a/" + std::u16string(1000000 - 1, u'q'), "", DevicePathTextTooLong, 1000000},
      {__LINE__, std::u16string(1000001, u'q'), "", DevicePathTextTooLong, 1000000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // For a refusal both sides are empty strings: NodeBytes returns no bytes and the row holds no
    // hex.
    EXPECT_EQ(HexOf(NodeBytes(c.Text)), HexOf(Hex(c.Bytes)));
    EXPECT_EQ(LastError.Fault, c.Fault);
    EXPECT_EQ(LastError.Position, c.Position);
  }
}

TEST_P(WalkersTest, TextsWrittenByTheWalkerReadBackToTheSameBytes) {
  // The list includes nodes that only the generic form can write, among them a 7F node that ends
  // neither path nor instance, plus a trailing comma and a trailing slash, where a node is easily
  // lost.
  const std::string kPaths[] = {
      Join({kEnd}),
      Join({kPci, kMedia7, kEnd}),
      Join({kPci, kMedia7, kInstance, kOdd, kBoot, kEnd}),
      Join({kInstance, kPci, kInstance, kEnd}),
      Join({kPci, kEmptyFile, kEnd}),
      Join({"00 00 04 00", "05 09 06 00 FF 00", "7F 02 04 00", kEnd}),
  };
  for (const std::string& Path : kPaths) {
    SCOPED_TRACE(Path);
    std::vector<UINT8> Bytes = Hex(Path);
    std::string Text = PathText(Bytes, Bytes.size());
    // A refusal has to stop the test here, because "<null>" is itself a text that could be read
    // back as a file path.
    ASSERT_NE(Text, "<null>");
    EXPECT_EQ(HexOf(PathBytes(Widen(Text))), HexOf(Bytes)) << Text;
  }
}

// Every allocation of every walker, failed in turn: NULL and nothing left behind, until the
// walk needs no more allocations than there are and succeeds.
TEST_P(WalkersTest, EveryAllocationFailureGivesNullAndLeaksNothing) {
  // One text with a named node, a file path, a comma, two generic nodes and a trailing slash for
  // the empty file path, so different kinds of node are under way when an allocation fails. kBytes
  // is the same path in bytes and must be changed along with it.
  const std::u16string kText = u"Pci(0x2,0x0)/\\EFI\\BOOT,Path(0x7E,0x1,ABCD)/MediaPath(0x7)/";
  const std::vector<UINT8> kBytes = Hex(Join({kPci, kBoot, kInstance, kOdd, kMedia7, kEmptyFile, kEnd}));
  struct Walk {
    const char* Name;
    std::string Expected;
    std::function<std::string()> Run;
  };
  // Brings the two calls that build bytes to the same failure mark as the two that write text, so
  // one expected value serves all four.
  const auto BytesOrNull = [](const std::vector<UINT8>& Bytes) {
    return Bytes.empty() ? std::string("<null>") : HexOf(Bytes);
  };
  // The walks are stored and not run here, because each has to start afresh for every allocation
  // that is made to fail. They capture by reference, which requires that they are called while
  // this test's locals exist.
  const Walk kWalks[] = {
      {"TextToDevicePath", HexOf(kBytes), [&] { return BytesOrNull(PathBytes(kText)); }},
      {"TextToDeviceNode", HexOf(Hex(kOdd)), [&] { return BytesOrNull(NodeBytes(u"Path(0x7E,0x1,ABCD)")); }},
      {"DevicePathToText", Narrow(kText.c_str()), [&] { return PathText(kBytes, kBytes.size()); }},
      {"DeviceNodeToText", "Path(0x7E,0x1,ABCD)", [&] { return NodeText(Hex(kOdd)); }},
  };
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.Name);
    ExpectEveryAllocationFailure(w.Run, w.Expected, "<null>");
  }
}

// Without this line the suite would have no instantiation and its TEST_P bodies would not run.
RUN_ON_EVERY_BACKEND(WalkersTest);

}  // namespace
