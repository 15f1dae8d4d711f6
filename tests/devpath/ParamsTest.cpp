#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devpath/Params.h"
#include "support/Memory.h"
#include "tests/common/HostPoolFixture.h"
#include "tests/common/NodeFixture.h"
#include "tests/common/ZeroedHexCases.h"

namespace {

using testkit::Hex;
using testkit::HexOf;
using testkit::Narrow;

TEST(NextParamHostOnlyTest, CutsParametersInPlaceAndThenReturnsTheEmptyTextForEver) {
  struct Case {
    int line;
    const char16_t* Text;
    std::vector<std::string> Parameters;  // then two more calls that must give ""
  };
  const Case kCases[] = {
      {__LINE__, u"a,,b", {"a", "", "b"}},
      {__LINE__, u"a,", {"a", ""}},
      {__LINE__, u"", {}},
      {__LINE__, u" 1 , 2", {" 1 ", " 2"}},
      {__LINE__, u",", {"", ""}},
      {__LINE__, u"only", {"only"}},
      {__LINE__, u"!+*\x01,-.(", {"!+*\x01", "-.("}},  // characters on both sides of ','
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::u16string Writable(c.Text);
    CHAR16* Cursor = &Writable[0];
    for (const std::string& Expected : c.Parameters) EXPECT_EQ(Narrow(NextParam(&Cursor)), Expected);
    for (int Extra = 0; Extra < 2; ++Extra) {
      CHAR16* Parameter = NextParam(&Cursor);
      ASSERT_NE(Parameter, nullptr);
      EXPECT_EQ(*Parameter, 0);
      EXPECT_EQ(Cursor, Parameter);  // parked on the final NUL
    }
    EXPECT_EQ(Cursor, &Writable[0] + Writable.size());
  }
}

TEST(ParseUintHostOnlyTest, ReadsDecimalOrPrefixedHexadecimal) {
  struct Case {
    int line;
    const char16_t* Text;
    UINTN Value;
  };
  const Case kCases[] = {
      {__LINE__, u"0x10", 16},
      {__LINE__, u"0X10", 16},
      {__LINE__, u"00x10", 16},
      {__LINE__, u"  0x10", 16},
      {__LINE__, u"16", 16},
      {__LINE__, u" 1 ", 1},
      {__LINE__, u"010", 10},  // no octal
      {__LINE__, u"x10", 0},
      {__LINE__, u" x10", 0},
      {__LINE__, u"", 0},
      {__LINE__, u"\t0x10", 0},  // a tab keeps the decimal path, which stops at the x
      {__LINE__, u"12abc", 12},
      {__LINE__, u"0x1Fg", 31},
      {__LINE__, u"18446744073709551615", 0xFFFFFFFFFFFFFFFFull},
      {__LINE__, u"18446744073709551616", 0xFFFFFFFFFFFFFFFFull},
      {__LINE__, u"0xFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
      {__LINE__, u"0x10000000000000000", 0xFFFFFFFFFFFFFFFFull},
      {__LINE__, u"256", 256},  // no narrowing here
      // The spaces and zeros before the choice, and what each reading skips after them.
      {__LINE__, u" \t 12", 12},  // no x behind the spaces: decimal, which skips the tab too
      {__LINE__, u"0\t5", 0},     // behind zeros no blank is skipped
      {__LINE__, u"00 5", 0},
      {__LINE__, u"0 x1", 0},
      {__LINE__, u" 0x", 0},
      {__LINE__, u"0x 1", 0},
      {__LINE__, u"  000", 0},
      {__LINE__, u"000000000000000000000x10", 16},
      {__LINE__, u"0x00000000000000000000FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseUint(c.Text), c.Value);
  }
}

// NextUintParam is ParseUint(NextParam()): the same values, cursors and cuts, whether the
// number runs up to the separator or not.
TEST(NextUintParamHostOnlyTest, ReadsAsParseUintOfNextParam) {
  struct Case {
    int line;
    std::u16string Text;
  };
  const Case kCases[] = {
      {__LINE__, u"0x10,16,,0"},
      {__LINE__, u"12abc,5"},     // text behind the number
      {__LINE__, u"x1,2"},        // an x with no zero before it
      {__LINE__, u" 0x1 ,2"},
      {__LINE__, u"\t7,0\t5"},
      {__LINE__, u"99999999999999999999,1"},  // overflow stops on a digit
      {__LINE__, u"18446744073709551615,0x10000000000000000,3"},
      {__LINE__, u","},
      {__LINE__, u""},
      {__LINE__, std::u16string(MAX_TEXT_LENGTH - 1, u' ') + u"7,0x8"},
      {__LINE__, std::u16string(MAX_TEXT_LENGTH, u' ') + u"7,0x8"},  // an over-long first parameter
      {__LINE__, std::u16string(MAX_TEXT_LENGTH - 2, u'0') + u"x7"},
      {__LINE__, std::u16string(MAX_TEXT_LENGTH - 1, u'0') + u"x7,1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::u16string Fused = c.Text;
    std::u16string Apart = c.Text;
    CHAR16* FusedCursor = &Fused[0];
    CHAR16* ApartCursor = &Apart[0];
    for (int Parameter = 0; Parameter < 4; ++Parameter) {
      SCOPED_TRACE(Parameter);
      EXPECT_EQ(NextUintParam(&FusedCursor), ParseUint(NextParam(&ApartCursor)));
      EXPECT_EQ(FusedCursor - &Fused[0], ApartCursor - &Apart[0]);
    }
    EXPECT_TRUE(Fused == Apart);  // cut at the same places
  }
}

// Zeros after the prefix, whether the number runs up to the comma (one pass) or has text
// behind it (cut first, then read).
TEST(NextUintParamHostOnlyTest, ReadsZerosAfterThePrefixAsDigitsOfValueZero) {
  for (const testkit::ZeroedHexCase& z : testkit::ZeroedHexCases()) {
    SCOPED_TRACE(z.line);
    EXPECT_EQ(ParseUint(z.Text.c_str()), z.Value);
    for (const char16_t* Behind : {u",7", u"),7", u""}) {
      SCOPED_TRACE(Narrow(Behind));
      std::u16string Text = z.Text + Behind;
      CHAR16* Cursor = &Text[0];
      EXPECT_EQ(NextUintParam(&Cursor), z.Value);
      EXPECT_EQ(NextUintParam(&Cursor), Behind[0] == 0 ? 0u : 7u);
    }
  }
}

// The 64-bit fields of packed nodes stand at any offset: the value goes into exactly the
// eight bytes there, least significant first, and the sanitizer build sees no misaligned
// store.
TEST(ParseUint64HostOnlyTest, StoresTheValueOfParseUintAtAnyAlignment) {
  struct Case {
    int line;
    std::u16string Text;
  };
  const Case kCases[] = {
      {__LINE__, u"0x1122334455667788"}, {__LINE__, u"18446744073709551615"}, {__LINE__, u"18446744073709551616"},
      {__LINE__, u"  00x0FF,1"},         {__LINE__, u"\t0x10"},             {__LINE__, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    UINT64 Value = ParseUint(c.Text.c_str());
    for (UINTN Offset = 0; Offset < 8; ++Offset) {
      SCOPED_TRACE(Offset);
      UINT8 Bytes[17];
      std::fill(Bytes, Bytes + sizeof(Bytes), 0xA5);
      ParseUint64(c.Text.c_str(), (UNALIGNED_UINT64*)(Bytes + 1 + Offset));
      for (UINTN Index = 0; Index < sizeof(Bytes); ++Index) {
        bool Inside = Index >= 1 + Offset && Index < 9 + Offset;
        UINT8 Expected = Inside ? (UINT8)(Value >> (8 * (Index - 1 - Offset))) : 0xA5;
        ASSERT_EQ(Bytes[Index], Expected) << Index;
      }
    }
  }
}

TEST(ParseUintHostOnlyTest, TextOverTheLengthLimitReadsAsZero) {
  struct Case {
    int line;
    UINTN Length;
    UINTN Value;
  };
  // Digits "1" followed by zeros would overflow; spaces keep the value small instead.
  const Case kCases[] = {
      {__LINE__, 1000000, 7},
      {__LINE__, 1000001, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::u16string Text(c.Length - 1, u' ');
    Text += u'7';
    EXPECT_EQ(ParseUint(Text.c_str()), c.Value);
    std::u16string HexText(c.Length - 2, u'0');
    HexText += u"x7";
    EXPECT_EQ(ParseUint(HexText.c_str()), c.Value);
    // What follows the number counts as well, though the scan stops before it.
    std::u16string Trailed = u"0x7" + std::u16string(c.Length - 3, u')');
    EXPECT_EQ(ParseUint(Trailed.c_str()), c.Value);
    std::u16string Overflowing = u"99999999999999999999" + std::u16string(c.Length - 20, u')');
    EXPECT_EQ(ParseUint(Overflowing.c_str()), c.Value == 0 ? 0 : 0xFFFFFFFFFFFFFFFFull);
  }
}

class NewNodeHostOnlyTest : public HostPoolTest {};

TEST_F(NewNodeHostOnlyTest, BuildsAZeroedNodeWithItsHeader) {
  struct Case {
    int line;
    UINT16 Length;
    bool Built;
  };
  const Case kCases[] = {
      {__LINE__, 0, false}, {__LINE__, 3, false}, {__LINE__, 4, true}, {__LINE__, 6, true}, {__LINE__, 0xFFFF, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    UINTN Live = HostLiveAllocations();
    EFI_DEVICE_PATH_PROTOCOL* Node = NewNode(0x03, 0x0C, c.Length);
    ASSERT_EQ(Node != NULL, c.Built);
    if (!c.Built) {
      EXPECT_EQ(HostLiveAllocations(), Live);  // nothing allocated
      continue;
    }
    EXPECT_EQ(Node->Type, 0x03);
    EXPECT_EQ(Node->SubType, 0x0C);
    EXPECT_EQ(Node->Length, c.Length);
    const UINT8* Bytes = (const UINT8*)Node;
    for (UINTN Index = 4; Index < c.Length; ++Index) ASSERT_EQ(Bytes[Index], 0) << Index;
    FreeBuffer(Node);
  }
}

TEST_F(NewNodeHostOnlyTest, ReturnsNullWhenThePoolIsEmpty) {
  HostFailAllocation(1);
  EXPECT_EQ(NewNode(0x01, 0x01, 6), nullptr);
  EXPECT_TRUE(HostAllocationFailed());
}

// The generic keywords through their rows, on every backend.
class GenericKeywordTest : public NodeTest {};

TEST_P(GenericKeywordTest, BuildsTheHeaderAndDataOfAnyNode) {
  struct Case {
    int line;
    const char* Keyword;
    const char* Parameters;
    const char* Node;  // hex of all Length bytes; "" for no node
  };
  const Case kCases[] = {
      {__LINE__, "Path", "1,1,0002", "01 01 06 00 00 02"},
      {__LINE__, "Path", "0x7F,0xFF", "7F FF 04 00"},
      {__LINE__, "Path", "0x17F,1,ab", "7F 01 05 00 AB"},  // type narrowed to 8 bits
      {__LINE__, "Path", "", "00 00 04 00"},
      {__LINE__, "Path", "4,4,41004200,ignored", "04 04 08 00 41 00 42 00"},
      {__LINE__, "HardwarePath", "1,000", "01 01 05 00 00"},  // odd digit ignored
      {__LINE__, "HardwarePath", "1,0G", "01 01 05 00 00"},   // not hex: zero data
      {__LINE__, "HardwarePath", "1,12G4", "01 01 06 00 00 00"},
      {__LINE__, "AcpiPath", "0x3,0a0B0c", "02 03 07 00 0A 0B 0C"},
      {__LINE__, "Msg", "256,12", "03 00 05 00 12"},
      {__LINE__, "MediaPath", "7", "04 07 04 00"},
      {__LINE__, "BbsPath", "0x1,FF", "05 01 05 00 FF"},
      {__LINE__, "BbsPath", " 2 , 3", "05 02 05 00 00"},  // " 3" counts as one byte but is not hex
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText(c.Keyword, c.Parameters)), HexOf(Hex(c.Node)));
  }
}

TEST_P(GenericKeywordTest, DataUpToTheLengthLimitBuildsAndBeyondItDoesNot) {
  struct Case {
    int line;
    UINTN DataBytes;
    UINTN ExtraDigit;  // an odd digit that does not count
    bool Built;
  };
  const Case kCases[] = {
      {__LINE__, 65531, 0, true},
      {__LINE__, 65531, 1, true},
      {__LINE__, 65532, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Parameters = "0x7E,";
    for (UINTN Index = 0; Index < c.DataBytes; ++Index) Parameters += "5A";
    if (c.ExtraDigit != 0) Parameters += "C";
    std::vector<UINT8> Node = FromText("AcpiPath", Parameters);
    if (!c.Built) {
      EXPECT_TRUE(Node.empty());
      continue;
    }
    ASSERT_EQ(Node.size(), 4 + c.DataBytes);
    EXPECT_EQ(Node[0], 0x02);
    EXPECT_EQ(Node[1], 0x7E);
    EXPECT_EQ(Node[2] | (Node[3] << 8), (int)(4 + c.DataBytes));
    for (UINTN Index = 4; Index < Node.size(); ++Index) ASSERT_EQ(Node[Index], 0x5A) << Index;
  }
}

TEST_P(GenericKeywordTest, EveryAllocationFailureGivesNoNodeAndLeaksNothing) {
  for (const char* Keyword : {"Path", "HardwarePath", "AcpiPath", "Msg", "MediaPath", "BbsPath"}) {
    SCOPED_TRACE(Keyword);
    const std::string Node = HexOf(FromText(Keyword, "1,1,00"));
    ASSERT_NE(Node, "");
    ExpectEveryAllocationFailure([&] { return HexOf(FromText(Keyword, "1,1,00")); }, Node, "");
  }
}

RUN_ON_EVERY_BACKEND(GenericKeywordTest);

// The number readers as the converters meet them, on every backend: a number field of each
// reader (ParseUint, NextUintParam, HexTextValue, ParseHex under an EISA identifier) holds
// the value of a number written with zeros after its prefix, in its width and byte order.
class NumberParameterTest : public NodeTest {};

TEST_P(NumberParameterTest, ZerosAfterThePrefixReachEveryKindOfField) {
  struct Field {
    int line;
    const char* Keyword;
    const char* Parameters;  // # stands for the number
    UINTN Offset;
    UINTN Width;
    bool MostSignificantFirst;
  };
  const Field kFields[] = {
      {__LINE__, "VirtualDisk", "#,0,0", 4, 8, false},
      {__LINE__, "VirtualDisk", "0,#,0", 12, 8, false},
      {__LINE__, "MemoryMapped", "0,#,0", 8, 8, false},
      {__LINE__, "Ctrl", "#", 4, 4, false},
      {__LINE__, "HD", "1,MBR,0x1,#,0", 8, 8, false},
      {__LINE__, "HD", "1,MBR,0x1,0,#", 16, 8, false},
      {__LINE__, "FibreEx", "#,0", 8, 8, true},
      {__LINE__, "FibreEx", "0,#", 16, 8, true},
      {__LINE__, "SasEx", "#,0,0", 4, 8, true},
      {__LINE__, "SAS", "#,0,0", 24, 8, false},
      {__LINE__, "Infiniband", "0,,#,0,0", 24, 8, false},
      {__LINE__, "Uart", "#,8,N,1", 8, 8, false},
      {__LINE__, "BMC", "0,#", 5, 8, false},
      {__LINE__, "Acpi", "PNP#,0", 6, 2, false},  // the product number's low 16 bits
  };
  for (const Field& f : kFields) {
    SCOPED_TRACE(f.line);
    for (const testkit::ZeroedHexCase& z : testkit::ZeroedHexCases()) {
      SCOPED_TRACE(z.line);
      std::u16string Parameters = testkit::Widen(f.Parameters);
      Parameters.replace(Parameters.find(u'#'), 1, z.Text);
      std::vector<UINT8> Node = FromText(f.Keyword, Parameters);
      ASSERT_GE(Node.size(), f.Offset + f.Width);
      UINT64 Stored = 0;
      for (UINTN Index = 0; Index < f.Width; ++Index) {
        UINTN Byte = f.MostSignificantFirst ? Index : f.Width - 1 - Index;
        Stored = (Stored << 8) | Node[f.Offset + Byte];
      }
      UINT64 Expected = f.Width == 8 ? z.Value : z.Value & ((1ull << (8 * f.Width)) - 1);
      EXPECT_EQ(Stored, Expected);
    }
  }
}

RUN_ON_EVERY_BACKEND(NumberParameterTest);

}  // namespace
