// The text walkers of every backend against their plain twin (tests/twins/PlainWalkers)
// over that backend's own table, and the number fields the converters read, against the
// plain number readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/NodeFixture.h"
#include "tests/twins/FastMatchesPlain.h"
#include "tests/twins/PlainNumbers.h"

namespace {

class WalkersTwinTest : public LibraryTest {
 protected:
  twins::TEXT_WALKERS Walkers() const {
    return {Library->TextToDeviceNodeWithError, Library->TextToDevicePathWithError, Library->TextToNodeTable,
            Library->FreeResult};
  }
  twins::PATH_WALKERS PathWalkers() const {
    return {Library->DeviceNodeToText, Library->DevicePathToTextWithError, Library->NodeToTextTable,
            Library->NodeTypeNameTable, Library->FreeResult};
  }
  void ExpectSameTexts(const std::vector<UINT8>& Path) {
    SCOPED_TRACE(testkit::HexOf(Path).substr(0, 160));
    for (int Flags = 0; Flags < 4; ++Flags) {
      SCOPED_TRACE(Flags);
      EXPECT_EQ(twins::ComparePathWalkers(PathWalkers(), Path, (Flags & 1) != 0, (Flags & 2) != 0), "");
    }
  }
  void ExpectSameWalks(const std::u16string& Text) {
    SCOPED_TRACE(twins::Printable(Text.size() > 80 ? Text.substr(0, 80) + u"..." : Text));
    EXPECT_EQ(twins::CompareTextWalkers(Walkers(), Text), "");
  }
};

TEST_P(WalkersTwinTest, EveryFaultAndEveryShapeOfText) {
  const char16_t* const kTexts[] = {
      u"", u",", u"/", u"//", u",,", u"A,", u",B", u"/A", u"A/", u"A//B", u"A,/B", u"\\EFI\\BOOT\\x.efi",
      u"PciRoot(0x0)/Pci(0x1F,0x2)", u"PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x1)", u"Pci(0x1F,0x2)x", u"Pci(1,2)(3)",
      u"Pci(", u"Pci((1,2)", u"Pci(1,2))", u")", u"a)b", u"(x)", u"()", u"Foo(1)", u"pci(1,2)", u"Pci (1,2)",
      u"Pci(1,(2,3))/Pci(4,5", u"Pci(1,2)/(", u"Path(1,1,0002)", u"MediaPath(7)", u"Msg(256,12)",
      u"IPv4(1.2.3.4,TCP,Static,5.6.7.8)", u"VenHw(12345678-9ABC-DEF0-1122-334455667788,0aFF)",
      u"Uart(115200,8,N,1)/VenPcAnsi()", u"MemoryMapped(0xB,0x00000000000000000001,0x08000000000000000)",
      u"HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\EFI\\fedora\\shimx64.efi",
      u"Pci(0x1F,0x2)/,Pci(1,2)", u"Pci(0x1F,0x2)/\\", u"\x01\x7f(\x02)", u"Sata(0,0xFFFF,0),",
      // Texts that leave the common shape (keyword, parameters, ")" and a separator) at
      // each of its steps, and ones that keep it up to the last character.
      u"Pci(1 ,2)/Pci(3,4)", u"Pci(1,2) /Pci(3,4)", u"Pci(1,2)./Pci(3,4)", u"Pci(1,2)(/Pci(3,4)", u"Pci(1,2))",
      u"Pci(1,\x01)", u"Pci(1,2\x7f)", u"Pc.i(1,2)", u"Pc-i(1)/Pci(2)", u"Pci(1),", u"Pci(1)/", u"Pci)1(",
      u"Pci(1)/\\EFI.efi,Pci(2)", u"Pci(\"1\")",
      u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenVt100()",
  };
  for (const char16_t* Text : kTexts) ExpectSameWalks(Text);
}

TEST_P(WalkersTwinTest, LongParametersPathsAndTexts) {
  // Parameter texts on both sides of the short copy, a path on both sides of the stack, file
  // paths at the longest node, and texts at the longest text.
  for (UINTN Count : {127, 128, 129, 1000}) {
    ExpectSameWalks(u"VenHw(12345678-9ABC-DEF0-1122-334455667788," + std::u16string(Count, u'a') + u")");
    ExpectSameWalks(u"HardwarePath(1," + std::u16string(Count, u'0') + u"1)");
  }
  std::u16string Path;
  for (UINTN Nodes = 0; Nodes < 130; ++Nodes) {
    Path += u"Pci(0x1,0x2)/";
    if (Nodes % 40 == 39) ExpectSameWalks(Path + u"Ctrl(3)");
  }
  for (UINTN Count : {32763, 32764}) ExpectSameWalks(std::u16string(Count, u'f'));
  ExpectSameWalks(std::u16string(1000000, u'/'));
  ExpectSameWalks(std::u16string(1000001, u'/'));
  ExpectSameWalks(u"Pci(" + std::u16string(999995, u'1') + u")");
}

TEST_P(WalkersTwinTest, PathsToTextUnderEveryFlag) {
  using testkit::Hex;
  const std::string kEnd = "7FFF0400";
  const std::string kEndInstance = "7F010400";
  const std::string kPci = "0101060002 1F";
  const std::string kEmptyFile = "040406000000";
  const std::string kFile = "04040A00410042000000";
  const std::vector<UINT8> kPaths[] = {
      Hex(kEnd),
      Hex("02010C00D041030A00000000" + kPci + kEnd),
      Hex(kPci + kEndInstance + kPci + kEndInstance + kEnd),
      Hex(kEndInstance + kEnd),
      Hex(kEmptyFile + kEnd),
      Hex(kPci + kEmptyFile + kEnd),
      Hex(kEmptyFile + kPci + kEndInstance + kEmptyFile + kEnd),
      Hex(kFile + kEmptyFile + kFile + kEnd),
      Hex("0101050002" + kEnd),          // a node shorter than its record: the generic form
      Hex("0199060001 02" + kEnd),       // a subtype without a row
      Hex("2003080001020304" + kEnd),    // a type without a name
      Hex("030E1300000000000000000000000000000009" + kEnd),  // a reserved UART value writes nothing
      Hex(kPci),                         // no end node
      Hex(kPci + "7FFF"),                // a cut header
      Hex(kPci + "01010200" + kEnd),     // a Length below 4
      Hex(kPci + "0101FF00" + kEnd),     // a Length past the end
      Hex(kEnd + kPci),                  // bytes after the end node are not read
  };
  for (const std::vector<UINT8>& Path : kPaths) ExpectSameTexts(Path);
  // A node whose text passes the room made for it, and a path of many nodes.
  std::vector<UINT8> Long = Hex("01040C02" "12345678 9ABC DEF0 1122 334455667788");
  Long.resize(0x20C, 0xAB);
  for (UINT8 Byte : Hex(kEnd)) Long.push_back(Byte);
  ExpectSameTexts(Long);
  std::string Many;
  for (int Node = 0; Node < 200; ++Node) Many += kPci;
  ExpectSameTexts(Hex(Many + kEnd));
}

// Paths drawn from a fixed seed: nodes of every row of the backend's table and of kinds
// without one, of any length up to 80 bytes and filled at random, instances among them.
TEST_P(WalkersTwinTest, DrawnPathsToText) {
  UINT64 State = 0x853C49E6748FEA9Bull;
  auto Draw = [&](UINTN Bound) {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return (UINTN)((State >> 33) % Bound);
  };
  std::vector<std::pair<UINT8, UINT8>> Kinds;
  for (const NODE_TO_TEXT_ROW* Row = Library->NodeToTextTable; Row->Converter != NULL; ++Row) {
    Kinds.push_back({Row->Type, Row->SubType});
  }
  Kinds.push_back({0x01, 0x7F});
  Kinds.push_back({0x42, 0x01});
  for (UINTN Drawn = 0; Drawn < 200; ++Drawn) {
    std::vector<UINT8> Path;
    for (UINTN Nodes = Draw(6); Nodes > 0; --Nodes) {
      std::pair<UINT8, UINT8> Kind = Kinds[Draw(Kinds.size())];
      UINTN Length = 4 + Draw(Draw(4) == 0 ? 200 : 80);
      Path.push_back(Kind.first);
      Path.push_back(Kind.second);
      Path.push_back((UINT8)Length);
      Path.push_back((UINT8)(Length >> 8));
      for (UINTN Index = 4; Index < Length; ++Index) Path.push_back((UINT8)(Draw(3) == 0 ? 0 : Draw(256)));
    }
    for (UINT8 Byte : testkit::Hex("7FFF0400")) Path.push_back(Byte);
    ExpectSameTexts(Path);
    if (HasFailure()) return;
  }
}

RUN_ON_EVERY_BACKEND(WalkersTwinTest);

// A number a converter reads lands in its field as the plain readers read it, on both
// backends: MemoryMapped's 64-bit addresses through NextUintParam, BMC's always-hexadecimal
// base address through HexTextValue.
class NumberFieldsTwinTest : public NodeTest {};

UINT64 LoadLittleEndian64(const std::vector<UINT8>& Bytes, UINTN Offset) {
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < 8; ++Index) Value |= (UINT64)Bytes.at(Offset + Index) << (8 * Index);
  return Value;
}

TEST_P(NumberFieldsTwinTest, ZerosBlanksAndOverflowInNodeFields) {
  constexpr UINT64 kAllOnes = 0xFFFFFFFFFFFFFFFFull;
  struct Case {
    int line;
    std::u16string Text;
    UINT64 Number;  // as ParseUint reads it
    UINT64 Hex;     // as HexTextValue reads it
  };
  const std::u16string kZeros(40, u'0');
  const Case kCases[] = {
      {__LINE__, u"0x00000000000000000001", 1, 1},
      {__LINE__, u"0x08000000000000000", 0x8000000000000000, 0x8000000000000000},
      {__LINE__, u"000x000000000FfffFFffFfFfFFFf", kAllOnes, kAllOnes},
      {__LINE__, u"0x" + kZeros + u"FEDCBA9876543210", 0xFEDCBA9876543210, 0xFEDCBA9876543210},
      {__LINE__, u"  0X" + kZeros + u"1", 1, 1},
      {__LINE__, u"0x10000000000000000", kAllOnes, kAllOnes},
      {__LINE__, u"0x" + kZeros + u"10000000000000000", kAllOnes, kAllOnes},
      {__LINE__, u"18446744073709551615", kAllOnes, kAllOnes},
      {__LINE__, u"18446744073709551616", kAllOnes, kAllOnes},
      {__LINE__, kZeros + u"18446744073709551615", kAllOnes, kAllOnes},
      {__LINE__, u"00000000000000000000123", 123, 0x123},
      {__LINE__, kZeros + u"FFFFFFFFFFFFFFFF", 0, kAllOnes},
      {__LINE__, u"\t0x10", 0, 0x10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(plain::ParseUint(c.Text.c_str()), c.Number);
    EXPECT_EQ(plain::HexTextValue(c.Text.c_str()), c.Hex);
    std::vector<UINT8> Memory = FromText("MemoryMapped", u"0x1," + c.Text + u"," + c.Text);
    ASSERT_EQ(Memory.size(), 24u);
    EXPECT_EQ(LoadLittleEndian64(Memory, 8), c.Number);
    EXPECT_EQ(LoadLittleEndian64(Memory, 16), c.Number);
    std::vector<UINT8> Bmc = FromText("BMC", u"0," + c.Text);
    ASSERT_EQ(Bmc.size(), 13u);
    EXPECT_EQ(LoadLittleEndian64(Bmc, 5), c.Hex);
  }
}

RUN_ON_EVERY_BACKEND(NumberFieldsTwinTest);

}  // namespace
