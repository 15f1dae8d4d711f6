// The shapes the node families share. The generic form is reached on every backend through
// the walkers (a node without a row); the helpers themselves are not exported by the image,
// so their tests run on the host build only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/NodeText.h"
#include "support/Memory.h"
#include "tests/common/HostPoolFixture.h"
#include "tests/common/LibraryFixture.h"

namespace {

using testkit::Hex;
using testkit::HexOf;
using testkit::Narrow;
using testkit::Widen;

// Runs both directions through the loaded library: a node's bytes become text, then that text
// becomes bytes again. A form that prints correctly but cannot be parsed therefore fails too.
class GenericFormTest : public LibraryTest {
 protected:
  // The node bytes that a text reads back as, through the keyword tables.
  std::vector<UINT8> ReadBack(const std::string& Text) {
    std::u16string Wide = Widen(Text);
    EFI_DEVICE_PATH_PROTOCOL* Node = Library->TextToDeviceNode(Wide.c_str());
    // An empty result marks a failed conversion. It cannot be mistaken for a node, since the
    // header alone takes four bytes.
    if (Node == NULL) return {};
    // Length counts the header as well, so the copy covers the whole node. It has to be made
    // before FreeResult releases the memory.
    std::vector<UINT8> Bytes((const UINT8*)Node, (const UINT8*)Node + Node->Length);
    Library->FreeResult(Node);
    return Bytes;
  }
};

TEST_P(GenericFormTest, NodesWithoutARowReadBackToTheSameBytes) {
  struct Case {
    int line;
    const char* Node;
    const char* Text;
  };
  // A type with a family keyword drops its number and prints the subtype alone, as 01 99 gives
  // HardwarePath(0x99); types 0x7E, 0x00, 0x7F and 0x06 print both numbers. Data is Length minus
  // the four header bytes: 06 01 05 00 AB has one byte, AB. Without data the comma before it goes
  // too.
  const Case kCases[] = {
      {__LINE__, "7E 01 06 00 00 02", "Path(0x7E,0x1,0002)"},
      {__LINE__, "00 00 04 00", "Path(0x0,0x0)"},
      {__LINE__, "7F FF 04 00", "Path(0x7F,0xFF)"},
      {__LINE__, "06 01 05 00 AB", "Path(0x6,0x1,AB)"},
      {__LINE__, "01 99 04 00", "HardwarePath(0x99)"},
      {__LINE__, "02 7E 07 00 0A 0B 0C", "AcpiPath(0x7E,0A0B0C)"},
      {__LINE__, "03 2A 06 00 ab cd", "Msg(0x2A,ABCD)"},
      {__LINE__, "04 FF 05 00 00", "MediaPath(0xFF,00)"},
      {__LINE__, "05 00 08 00 01 23 45 67", "BbsPath(0x0,01234567)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = Hex(c.Node);
    EXPECT_EQ(Take(Library->DeviceNodeToText((const EFI_DEVICE_PATH_PROTOCOL*)Node.data(), FALSE, FALSE)), c.Text);
    EXPECT_EQ(HexOf(ReadBack(c.Text)), HexOf(Node));
  }
}

// After the text of an earlier node, in one path.
TEST_P(GenericFormTest, TheLargestNodeIsWrittenWhole) {
  std::vector<UINT8> Path = Hex("01 01 06 00 00 00");
  // 0xFFFF is the highest value the 16-bit length field can hold. It leaves 65531 data bytes,
  // which print as 131062 digits.
  std::vector<UINT8> Node(0xFFFF);
  Node[0] = 0x7E;
  Node[1] = 0x10;
  Node[2] = 0xFF;
  Node[3] = 0xFF;
  // The data counts upward and wraps at 256, so a shifted or repeated stretch of the output shows
  // up in the comparison.
  for (UINTN Index = 4; Index < Node.size(); ++Index) Node[Index] = (UINT8)Index;
  Path.insert(Path.end(), Node.begin(), Node.end());
  // The walk over the path needs this end node to stop at; it adds no text of its own.
  std::vector<UINT8> End = Hex("7F FF 04 00");
  Path.insert(Path.end(), End.begin(), End.end());
  std::string Text =
      Take(Library->DevicePathToText((const EFI_DEVICE_PATH_PROTOCOL*)Path.data(), Path.size(), FALSE, FALSE));
  const std::string Lead = "Pci(0x0,0x0)/";
  EXPECT_EQ(Text, Lead + "Path(0x7E,0x10," + HexOf(std::vector<UINT8>(Node.begin() + 4, Node.end())) + ")");
  // ReadBack converts a single node, so the earlier node's text and the slash are cut off first.
  EXPECT_EQ(HexOf(ReadBack(Text.substr(Lead.size()))), HexOf(Node));
}

RUN_ON_EVERY_BACKEND(GenericFormTest);

class NodeTextHostOnlyTest : public HostPoolTest {
 protected:
  // The text must be freed before the base TearDown, or the pool fixture would count it as a leak.
  void TearDown() override {
    if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
    Buffer = {};
    HostPoolTest::TearDown();
  }
  // Hands over the text and resets the buffer to fresh, so table rows can share it. The "<spent>"
  // marker keeps an allocation failure distinct from a text that is merely empty.
  std::string Take() {
    std::string Text = TextBufferSpent(&Buffer) ? "<spent>" : Narrow(Buffer.Text);
    if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
    Buffer = {};
    return Text;
  }
  TEXT_BUFFER Buffer = {};
};

TEST_F(NodeTextHostOnlyTest, HexBytesAreOneUpperCaseRunAndNothingForNoBytes) {
  const UINT8 Bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  // The brackets enclose both calls, so anything written for zero bytes would appear before the
  // digits.
  AppendText(&Buffer, u"[");
  AppendHexBytes(&Buffer, Bytes, 0);
  AppendHexBytes(&Buffer, Bytes, 4);
  AppendText(&Buffer, u"]");
  EXPECT_EQ(Take(), "[000FA5FF]");

  // No bytes on a fresh buffer: nothing allocated, still fresh.
  UINTN Live = HostLiveAllocations();
  AppendHexBytes(&Buffer, Bytes, 0);
  EXPECT_EQ(Buffer.Text, nullptr);
  EXPECT_EQ(Buffer.Size, 0u);
  EXPECT_EQ(HostLiveAllocations(), Live);
}

TEST_F(NodeTextHostOnlyTest, HexBytesSpendTheBufferWhenTheirScratchTextCannotBeAllocated) {
  const UINT8 Bytes[] = {0x12, 0x34};
  // This append comes before the failure is armed. The room it leaves holds the four digits of two
  // bytes, so the allocation that fails is the scratch text and not growth of the buffer.
  AppendText(&Buffer, u"%a", "room enough for four more digits");
  ASSERT_NE(Buffer.Text, nullptr);
  HostFailAllocation(1);
  AppendHexBytes(&Buffer, Bytes, 2);
  EXPECT_TRUE(HostAllocationFailed());
  EXPECT_TRUE(TextBufferSpent(&Buffer));  // the old text was freed: the fixture sees no leak
  EXPECT_EQ(AppendText(&Buffer, u"x"), nullptr);
}

TEST_F(NodeTextHostOnlyTest, NodeHoldsOrAppendGenericWritesTheGenericFormOfAShortNode) {
  struct Case {
    int line;
    const char* Node;
    UINTN MinLength;
    bool Holds;
    const char* Text;
  };
  // MinLength includes the header. Six bytes satisfy 6 and also 4, and nothing is written; five
  // bytes miss 6, so the one data byte is printed as 00. On false the generic text is already in
  // the buffer.
  const Case kCases[] = {
      {__LINE__, "01 01 06 00 00 02", 6, true, ""},
      {__LINE__, "01 01 06 00 00 02", 4, true, ""},
      {__LINE__, "01 01 05 00 00", 6, false, "HardwarePath(0x1,00)"},
      {__LINE__, "03 0B 04 00", 37, false, "Msg(0xB)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = Hex(c.Node);
    EXPECT_EQ(NodeHoldsOrAppendGeneric(&Buffer, (const EFI_DEVICE_PATH_PROTOCOL*)Node.data(), c.MinLength), c.Holds);
    EXPECT_EQ(Take(), c.Text);
  }
}

// Every place of the first NUL against every count, around the four characters the host
// build tests a round, both widths, from an odd address, after a text already there.
TEST_F(NodeTextHostOnlyTest, NodeStringsEndAtTheirCountOrTheirFirstNul) {
  // Twelve characters make three rounds of four. The last is above 0x7F and must widen to 0x00E9,
  // without sign extension.
  const std::string kLetters = "abcdefghijk\xE9";
  for (int Wide = 0; Wide < 2; ++Wide) {
    // When Nul equals the size, no terminator is stored and Count alone ends the string.
    for (size_t Nul = 0; Nul <= kLetters.size(); ++Nul) {
      for (size_t Count = 0; Count <= kLetters.size(); ++Count) {
        SCOPED_TRACE(testing::Message() << "wide " << Wide << ", NUL at " << Nul << ", count " << Count);
        std::string Stored = kLetters;
        if (Nul < Stored.size()) Stored[Nul] = '\0';
        // One byte before the string, so that a wide one lies at an odd address.
        std::vector<UINT8> Field(1, 0xEE);
        for (char Letter : Stored) {
          Field.push_back((UINT8)Letter);
          if (Wide) Field.push_back(0);
        }
        AppendText(&Buffer, u"%a", "x=");
        AppendNodeString(&Buffer, Field.data() + 1, Count, Wide != 0);
        std::u16string Expected = u"x=";
        // The shorter of Count and Nul wins, and Count is in characters for both widths: a NUL at
        // 5 with count 8 gives "x=abcde", so Buffer.Length is 7.
        for (size_t Index = 0; Index < Count && Index < Nul; ++Index) Expected += (CHAR16)(UINT8)kLetters[Index];
        ASSERT_NE(Buffer.Text, nullptr);
        EXPECT_EQ(std::u16string(Buffer.Text), Expected);
        EXPECT_EQ(Buffer.Length, Expected.size());
        Take();
      }
    }
  }
}

TEST_F(NodeTextHostOnlyTest, NodeStringsSpendTheBufferWhenItCannotGrow) {
  const UINT8 Field[] = {'a', 'b', 'c'};
  // A fresh buffer: the string's room is the first allocation.
  HostFailAllocation(1);
  AppendNodeString(&Buffer, Field, sizeof(Field), FALSE);
  EXPECT_TRUE(HostAllocationFailed());
  EXPECT_TRUE(TextBufferSpent(&Buffer));
  // A spent buffer stays spent: a later append must not begin a new text that lacks its start.
  AppendNodeString(&Buffer, Field, sizeof(Field), FALSE);
  EXPECT_EQ(Take(), "<spent>");
}

TEST(NodeStringLengthHostOnlyTest, StopsAtTheFirstTerminatorInsideTheNode) {
  struct Case {
    int line;
    const char* Node;
    UINTN Offset;
    bool AsciiFound;
    UINTN AsciiLength;
    bool UnicodeFound;
    UINTN UnicodeLength;
  };
  // From offset 4, 41 00 42 00 00 00 is one ASCII character before a zero byte, but two wide
  // characters before a zero pair.
  const Case kCases[] = {
      {__LINE__, "04 04 0A 00 41 00 42 00 00 00", 4, true, 1, true, 2},
      {__LINE__, "04 04 0A 00 41 00 42 00 00 00", 6, true, 1, true, 1},
      {__LINE__, "04 04 0A 00 41 00 42 00 00 00", 8, true, 0, true, 0},
      {__LINE__, "04 04 0A 00 41 00 42 00 00 00", 10, false, 0, false, 0},  // at the end
      {__LINE__, "04 04 0A 00 41 00 42 00 00 00", 99, false, 0, false, 0},  // past it
      {__LINE__, "04 04 08 00 41 00 42 00", 4, true, 1, false, 0},          // no wide NUL
      {__LINE__, "04 04 09 00 41 00 42 00 00", 4, true, 1, false, 0},       // half a NUL
      {__LINE__, "05 01 08 00 41 42 43 44", 4, false, 0, false, 0},
      {__LINE__, "05 01 08 00 41 42 43 00", 4, true, 3, false, 0},
      {__LINE__, "05 01 09 00 41 00 00 43 44", 5, true, 0, true, 0},        // odd offset
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = Hex(c.Node);
    // Trims spare capacity so that the allocation can end with the node, where a memory checker
    // would notice a read past it.
    Node.shrink_to_fit();
    const EFI_DEVICE_PATH_PROTOCOL* Header = (const EFI_DEVICE_PATH_PROTOCOL*)Node.data();
    // The marker value shows that a failed search leaves the caller's length untouched; the zeros
    // in those rows are not compared.
    UINTN Length = 12345;
    EXPECT_EQ(NodeAsciiLength(Header, c.Offset, &Length), c.AsciiFound);
    EXPECT_EQ(Length, c.AsciiFound ? c.AsciiLength : 12345u);
    Length = 12345;
    EXPECT_EQ(NodeUnicodeLength(Header, c.Offset, &Length), c.UnicodeFound);
    EXPECT_EQ(Length, c.UnicodeFound ? c.UnicodeLength : 12345u);
  }
}

TEST(NodeValueHostOnlyTest, GuidsCompareByAllSixteenBytes) {
  const EFI_GUID Base = {0x12345678, 0x9ABC, 0xDEF0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
  EXPECT_TRUE(SameGuid(&Base, &Base));
  // Flipping one bit in one byte per round exposes a comparison that skips that byte, in either
  // argument order.
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    SCOPED_TRACE(Index);
    EFI_GUID Other = Base;
    ((UINT8*)&Other)[Index] ^= 0x01;
    EXPECT_FALSE(SameGuid(&Base, &Other));
    EXPECT_FALSE(SameGuid(&Other, &Base));
  }
}

TEST(NodeValueHostOnlyTest, TextsAndKeywordsCompareWholeAndExactly) {
  struct Case {
    int line;
    const CHAR16* Left;
    const CHAR16* Right;
    bool Equal;
  };
  const Case kCases[] = {
      {__LINE__, u"GPT", u"GPT", true},   {__LINE__, u"", u"", true},       {__LINE__, u"GPT", u"gpt", false},
      {__LINE__, u"GPT", u"GPTX", false}, {__LINE__, u"GPTX", u"GPT", false}, {__LINE__, u"", u"G", false},
      {__LINE__, NULL, NULL, true},       {__LINE__, NULL, u"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TextEquals(c.Left, c.Right), c.Equal);
  }

  const KEYWORD_VALUE kWords[] = {{u"MBR", 1}, {u"GPT", 2}};
  struct Pick {
    int line;
    const CHAR16* Parameter;
    UINTN Value;
  };
  // Words are matched exactly, without trimming or folding case; anything else is read as a
  // number. "gpt" and "MBR2" start with no digit and give 0, the same as an empty parameter.
  const Pick kPicks[] = {
      {__LINE__, u"MBR", 1}, {__LINE__, u"GPT", 2},  {__LINE__, u"gpt", 0},     {__LINE__, u" GPT", 0},
      {__LINE__, u"7", 7},   {__LINE__, u"0x10", 16}, {__LINE__, u"", 0},        {__LINE__, u"MBR2", 0},
  };
  for (const Pick& p : kPicks) {
    SCOPED_TRACE(p.line);
    EXPECT_EQ(KeywordOrNumber(p.Parameter, kWords, 2), p.Value);
  }
  EXPECT_EQ(KeywordOrNumber(u"MBR", kWords, 0), 0u);  // no words: a number
}

TEST(NodeValueHostOnlyTest, BigEndianFieldsKeepTheMostSignificantByteFirst) {
  // The 0xEE bytes on both sides guard the eight-byte field, which starts one byte in.
  UINT8 Field[10] = {0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE};
  StoreBigEndian64(Field + 1, 0x0102030405060708ull);
  const UINT8 Expected[10] = {0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE};
  for (UINTN Index = 0; Index < 10; ++Index) EXPECT_EQ(Field[Index], Expected[Index]) << Index;
  EXPECT_EQ(LoadBigEndian64(Field + 1), 0x0102030405060708ull);
  // With all bits set, a byte widened with its sign or shifted in too narrow a type would spoil
  // the loaded value.
  StoreBigEndian64(Field + 1, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(LoadBigEndian64(Field + 1), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(Field[0], 0xEE);
  EXPECT_EQ(Field[9], 0xEE);
}

}  // namespace
