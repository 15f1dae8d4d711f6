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

}  // namespace
