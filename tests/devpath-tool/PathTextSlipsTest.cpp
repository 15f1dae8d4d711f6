#include "host/devpath-tool/PathTextSlips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/common/HostPoolFixture.h"

namespace {

class PathTextSlipsTest : public HostPoolTest {};

// The address forms told apart, each as the one node text IPv6(ADDRESS): none is a slip
// but a text that breaks the form, and a dotted tail is a slip of its own.
TEST_F(PathTextSlipsTest, AnIpv6AddressIsTheStandardFormAndNothingElse) {
  struct Case {
    int line;
    std::u16string Address;
    bool Slip;
    std::string Says;  // a piece of the line
  };
  const Case kCases[] = {
      {__LINE__, u"::", false, ""},
      {__LINE__, u"::1", false, ""},
      {__LINE__, u"1::", false, ""},
      {__LINE__, u"1:2:3:4:5:6:7:8", false, ""},
      {__LINE__, u"1::3:4:5:6:7:8", false, ""},
      {__LINE__, u"abcd:EF01::ffff", false, ""},
      {__LINE__, u"1:2:3:4:5:6:7", true, "is not an IPv6 address"},
      {__LINE__, u"1::2:3:4:5:6:7:8", true, "is not an IPv6 address"},
      {__LINE__, u"1::2::3", true, "is not an IPv6 address"},
      {__LINE__, u":1", true, "is not an IPv6 address"},
      {__LINE__, u"1:", true, "is not an IPv6 address"},
      {__LINE__, u"12345::", true, "is not an IPv6 address"},
      {__LINE__, u"0x1::", true, "is not an IPv6 address"},
      {__LINE__, u"fe80::1/64", true, "is not an IPv6 address"},
      {__LINE__, u"1.2.3.4::", true, "is not an IPv6 address"},
      {__LINE__, u"::1.2.3", true, "is not an IPv6 address"},
      {__LINE__, u"::ffff:1.2.3.4", true, "in hexadecimal groups it is ::ffff:102:304"},
      {__LINE__, u"1:2:3:4:5:6:10.0.255.1", true, "in hexadecimal groups it is 1:2:3:4:5:6:a00:ff01"},
      {__LINE__, u"1:2:3:4:5:6:7:1.2.3.4", true, "is not an IPv6 address"},
      // The library's own form, and texts of its length that are not it.
      {__LINE__, u"2001:0DB8:0000:0000:0000:0000:00ab:CDEF", false, ""},
      {__LINE__, u"2001:0DB8:0000:0000:0000:0000:00ag:CDEF", true, "is not an IPv6 address"},
      {__LINE__, u"2001:0DB8:0000:0000:0000:0000:000::CDEF", true, "is not an IPv6 address"},
      {__LINE__, u"1111:2222:3333:4444:5555:6666:101.2.3.4", true,
       "in hexadecimal groups it is 1111:2222:3333:4444:5555:6666:6502:304"},
      {__LINE__, u"2001:0DB8:0000:0000:0000:0000:0000.CDEF", true, "is not an IPv6 address"},
      {__LINE__, u"20010:DB8:0000:0000:0000:0000:0000:CDEF", true, "is not an IPv6 address"},
      {__LINE__, u"2001:0DB8:0000:0000:0000:0000:1.2.3.4:1", true, "is not an IPv6 address"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    PATH_TEXT_SLIPS Found = FindPathTextSlips(u"IPv6(" + c.Address + u")", true);
    ASSERT_EQ(Found.Slips.size(), c.Slip ? 1u : 0u);
    if (!c.Slip) continue;
    EXPECT_EQ(Found.Slips[0].Position, 5u);
    EXPECT_TRUE(Found.Slips[0].Replaces);
    EXPECT_NE(Found.Slips[0].Line.find(c.Says), std::string::npos) << Found.Slips[0].Line;
  }
}

// Only the address parameters of a node are addresses: a protocol or a prefix length is
// not, and a Dns node's addresses all take the family of its first.
TEST_F(PathTextSlipsTest, OnlyTheAddressParametersAreReadAsAddresses) {
  struct Case {
    int line;
    std::u16string Text;
    std::vector<size_t> Positions;
  };
  const Case kCases[] = {
      {__LINE__, u"IPv4(1.2.3.4,TCP,Static,1.2.3.4,1.2.3.4,255.255.255.0)", {}},
      {__LINE__, u"IPv4(1.2.3.4,6,DHCP,,,)", {}},
      {__LINE__, u"IPv4(1.2.3,1.2.3,1.2.3,1.2.3,1.2.3,1.2.3)", {5, 23, 29, 35}},
      {__LINE__, u"IPv6(::1,17,Static,::2,64,::3)", {}},
      {__LINE__, u"IPv6(1,1,1,1,1,1)", {5, 11, 15}},
      {__LINE__, u"Dns(::1,1.2.3.4,::2)", {8}},
      {__LINE__, u"Dns(1.2.3.4,::1,5.6.7.8,)", {12}},
      {__LINE__, u"Pci(1.2.3,1)", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<size_t> Positions;
    for (const PATH_TEXT_SLIP& Slip : FindPathTextSlips(c.Text, false).Slips) Positions.push_back(Slip.Position);
    EXPECT_EQ(Positions, c.Positions);
  }
}

// A table type that is no keyword quiets the library's findings after it in its node, and
// only there; slips come in text order whichever check found them.
TEST_F(PathTextSlipsTest, ABadTableTypeQuietsTheRestOfItsNodeAndSlipsComeInTextOrder) {
  const std::u16string kText =
      u"IPv4(80)/HD(1,GTP,11223344-5566-7788-99AA-BBCCDDEEFF00)/EFI/a.efi//Pci(0x1,0x0)";
  PATH_TEXT_SLIPS Found = FindPathTextSlips(kText, false);
  std::vector<size_t> Positions;
  for (const PATH_TEXT_SLIP& Slip : Found.Slips) Positions.push_back(Slip.Position);
  EXPECT_EQ(Positions, (std::vector<size_t>{5, 9, 14, 56, 66}));
  ASSERT_EQ(Found.Quiet.size(), 1u);
  EXPECT_EQ(Found.Quiet[0].Start, 17u);
  EXPECT_EQ(Found.Quiet[0].End, 55u);
}

// Each node's search stays inside the node: a long path of nodes without commas, or of
// file-path nodes without parentheses, is read in one pass. Searching on to the end of the
// text made these 40,000-node paths take seconds.
TEST_F(PathTextSlipsTest, ALongPathIsReadInOnePass) {
  const std::u16string kNodes[] = {u"PciRoot(0x0)", u"\\a"};
  for (const std::u16string& Node : kNodes) {
    std::u16string Text = Node;
    for (int Count = 1; Count < 40000; ++Count) Text += u"/" + Node;
    auto Start = std::chrono::steady_clock::now();
    PATH_TEXT_SLIPS Found = FindPathTextSlips(Text, false);
    double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    EXPECT_TRUE(Found.Slips.empty());
    EXPECT_LT(Seconds, 1.0);
  }
}

// The one-pass answer is FindPathTextSlips' own on every text joined from node texts near
// each slip and each well-written form, by '/' and ',', up to three of them: both ways
// wrong would pass a slip unreported or cost the full scan on a text that has none.
TEST_F(PathTextSlipsTest, OnePassFindsASlipExactlyWhenTheFullScanDoes) {
  const std::u16string kGuid = u"11223344-5566-7788-99AA-BBCCDDEEFF00";
  const std::u16string kPieces[] = {
      u"",
      u"PciRoot(0x0)",
      u"Pci(1,(2,3))",
      u"Uri(http://a/b,c)",
      u"(",
      u")",
      u"\\EFI",
      u"EFI\\",
      u"a.efi",
      u"File(\\a)",
      u"HD(1,GPT," + kGuid + u",0x800,0x100000)",
      u"HD(1,MBR,0x1234,0x800,0x100000,7)",
      u"HD(1,0x2,0,1,2)",
      u"HD(1,12,0,1,2)",
      u"HD(1,0x,0,1,2)",
      u"HD(1,GTP," + kGuid + u",0x800,0x100000)",
      u"HD(1,,0,1,2)",
      u"HD(1,GPT," + kGuid + u")",
      u"HD(1,GPT," + kGuid + u",0x800)",
      u"HD(1,GPT,0,,1)",
      u"HD(1,GPT,0,1,)",
      u"HD()",
      u"HD(1,GPT,0,1,2",
      u"HDD(1)",
      u"IPv4(1.2.3.4,TCP,Static,1.2.3.4,1.2.3.4,255.255.255.0)",
      u"IPv4(1.2.3.4,6,DHCP,,,)",
      u"IPv4(80)",
      u"IPv4(1.2.3.4,TCP,1.2.3)",
      u"IPv4(1.2.3.4,TCP,Static,1.2.3.4,1.2.3.4,1.2.3.4,1.2)",
      u"IPv6(::1,17,Static,::2,64,::3)",
      u"IPv6(::1,17,Static,::2,64,1)",
      u"IPv6(::ffff:1.2.3.4)",
      u"IPv6(1:2:3:4:5:6:7:8:9)",
      u"Dns(1.2.3.4,5.6.7.8)",
      u"Dns(::1,::2)",
      u"Dns(::1,1.2.3.4)",
      u"Dns(a,b)",
      u"Dns()",
  };
  const std::u16string kSeparators[] = {u"/", u","};
  std::vector<std::u16string> Texts;
  for (const std::u16string& First : kPieces) {
    Texts.push_back(First);
    for (const std::u16string& Second : kPieces) {
      for (const std::u16string& Between : kSeparators) {
        Texts.push_back(First + Between + Second);
        for (const std::u16string& Third : {std::u16string(u"\\b"), std::u16string(u"c"), std::u16string(u"")}) {
          Texts.push_back(First + Between + Second + u"/" + Third);
        }
      }
    }
  }
  size_t Found[2][2] = {{0, 0}, {0, 0}};
  for (const std::u16string& Text : Texts) {
    for (bool Node : {false, true}) {
      PATH_TEXT_SLIPS Slips = FindPathTextSlips(Text, Node);
      bool Full = !Slips.Slips.empty();
      ASSERT_EQ(HoldsPathTextSlips(Text, Node), Full)
          << "\"" << std::string(Text.begin(), Text.end()) << "\"" << (Node ? " as one node" : "");
      // A quiet range comes only beside the slip that makes it.
      ASSERT_TRUE(Full || Slips.Quiet.empty());
      ++Found[Node][Full];
    }
  }
  // Both answers come up often as a path and as one node, so neither way goes untested.
  for (bool Node : {false, true}) {
    EXPECT_GT(Found[Node][0], 500u);
    EXPECT_GT(Found[Node][1], 500u);
  }
}

// The survey's keyword is a node text's up to its first '(', the text cut as a path also when
// it is read as one node; looking for keywords changes nothing of the slips' answer.
TEST_F(PathTextSlipsTest, TheSurveyFindsAKeywordOnlyAsANodeTextsOwn) {
  struct Case {
    int line;
    std::u16string Text;
    bool Keyword;
  };
  const Case kCases[] = {
      {__LINE__, u"File(\\a)", true},
      {__LINE__, u"PciRoot(0x0)/File(\\a)", true},
      {__LINE__, u"Pci(1,0),File(a)/Pci(2,0)", true},
      {__LINE__, u"File", false},
      {__LINE__, u"Uri(File(x))", false},
      {__LINE__, u"Pci(0)/xFile(a)", false},
      {__LINE__, u"Pci(0)/FileX(a)", false},
      {__LINE__, u"a)File(x)", false},
      {__LINE__, u"HD(1,GPT,0)/File(x)/", true},
  };
  const std::u16string_view kKeywords[] = {u"Fil", u"File"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    for (bool Node : {false, true}) {
      PATH_TEXT_SURVEY Survey = SurveyPathText(c.Text, Node, kKeywords, 2);
      EXPECT_EQ(Survey.Keyword, c.Keyword);
      EXPECT_EQ(Survey.Slips, HoldsPathTextSlips(c.Text, Node));
      EXPECT_FALSE(SurveyPathText(c.Text, Node, kKeywords, 1).Keyword);
    }
  }
}

}  // namespace
