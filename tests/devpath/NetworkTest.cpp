#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/TextBuffer.h"
#include "tests/common/NodeFixture.h"

namespace {

using testkit::Hex;
using testkit::HexOf;

class NetworkTest : public NodeTest {};

std::string Repeat(const std::string& Piece, size_t Count) {
  std::string Text;
  Text.reserve(Piece.size() * Count);
  for (size_t Index = 0; Index < Count; ++Index) Text += Piece;
  return Text;
}

std::string Zeros(size_t Bytes) { return Repeat("00", Bytes); }

// A messaging node: header with Length = 4 + body bytes, then the body (hex text).
std::vector<UINT8> Msg(UINT8 SubType, const std::string& Body) {
  std::vector<UINT8> Bytes = Hex(Body.c_str());
  size_t Length = Bytes.size() + 4;
  std::vector<UINT8> Node(Length);
  Node[0] = 0x03;
  Node[1] = SubType;
  Node[2] = (UINT8)(Length & 0xFF);
  Node[3] = (UINT8)(Length >> 8);
  for (size_t Index = 0; Index < Bytes.size(); ++Index) Node[4 + Index] = Bytes[Index];
  return Node;
}

// Node bodies used by several tables.
const std::string kIpv4Body =
    "C0A80002" "C0A8000A" "0000" "0000" "0600" "01" "C0A80001" "FFFFFF00";
const std::string kIpv6Remote = "FE80" + Zeros(12) + "0001";
const std::string kIpv6Body = Zeros(16) + kIpv6Remote + "0000" "0000" "1100" "01" "40" + Zeros(16);
const std::string kIscsiBody = "0000" "0210" "0000000000000102" "0100" "7467743100";
const std::string kZeroIpv6 = "0000:0000:0000:0000:0000:0000:0000:0000";

// A message node of SubType holding Body, and the text it writes.
struct BodyCase {
  int line;
  UINT8 SubType;
  std::string Body;
  bool DisplayOnly;
  std::string Text;
};

TEST_P(NetworkTest, NodesWriteTheirText) {
  const BodyCase kCases[] = {
      // MAC: address length from the interface type.
      {__LINE__, 0x0B, "00AA11BB22CC" + Zeros(26) + "01", false, "MAC(00AA11BB22CC,0x1)"},
      {__LINE__, 0x0B, "00AA11BB22CC" + Repeat("EE", 26) + "00", false, "MAC(00AA11BB22CC,0x0)"},
      {__LINE__, 0x0B, Zeros(32) + "06", false, "MAC(" + Repeat("0", 64) + ",0x6)"},
      {__LINE__, 0x0B, Repeat("A5", 31) + "5A" + "FF", true, "MAC(" + Repeat("A5", 31) + "5A,0xFF)"},
      // IPv4: gateway and mask only at Length 27; DisplayOnly keeps the remote address.
      {__LINE__, 0x0C, kIpv4Body, false,
       "IPv4(192.168.0.10,TCP,Static,192.168.0.2,192.168.0.1,255.255.255.0)"},
      {__LINE__, 0x0C, kIpv4Body, true, "IPv4(192.168.0.10)"},
      {__LINE__, 0x0C, kIpv4Body.substr(0, 30), false, "IPv4(192.168.0.10,TCP,Static,192.168.0.2)"},
      {__LINE__, 0x0C, kIpv4Body.substr(0, 30), true, "IPv4(192.168.0.10)"},
      {__LINE__, 0x0C, kIpv4Body.substr(0, 38), false, "IPv4(192.168.0.10,TCP,Static,192.168.0.2)"},
      {__LINE__, 0x0C, kIpv4Body + "AA", false, "IPv4(192.168.0.10,TCP,Static,192.168.0.2)"},
      {__LINE__, 0x0C, "00000000" "FFFFFFFF" "1234" "5678" "1100" "00" + Zeros(8), false,
       "IPv4(255.255.255.255,UDP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)"},
      {__LINE__, 0x0C, Zeros(12) + "2F00" "80" + Zeros(8), false,
       "IPv4(0.0.0.0,0x2F,Static,0.0.0.0,0.0.0.0,0.0.0.0)"},
      {__LINE__, 0x0C, Zeros(12) + "FFFF" "00" + Zeros(8), false,
       "IPv4(0.0.0.0,0xFFFF,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)"},
      // IPv6: prefix and gateway only at Length 60.
      {__LINE__, 0x0D, kIpv6Body, false,
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure," + kZeroIpv6 + ",0x40," +
           kZeroIpv6 + ")"},
      {__LINE__, 0x0D, kIpv6Body, true, "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001)"},
      {__LINE__, 0x0D, kIpv6Body.substr(0, 78), false,
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure," + kZeroIpv6 + ")"},
      {__LINE__, 0x0D, kIpv6Body.substr(0, 78), true, "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001)"},
      {__LINE__, 0x0D, kIpv6Body.substr(0, 110), false,
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure," + kZeroIpv6 + ")"},
      {__LINE__, 0x0D, kIpv6Body + "AA", false,
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure," + kZeroIpv6 + ")"},
      {__LINE__, 0x0D,
       "000102030405060708090A0B0C0D0E0F" + Zeros(16) + "0000" "0000" "0600" "00" "FF" +
           "F0E1D2C3B4A5968778695A4B3C2D1E0F",
       false,
       "IPv6(" + kZeroIpv6 + ",TCP,Static,0001:0203:0405:0607:0809:0A0B:0C0D:0E0F,0xFF," +
           "F0E1:D2C3:B4A5:9687:7869:5A4B:3C2D:1E0F)"},
      {__LINE__, 0x0D, Zeros(36) + "2F00" "07" "00" + Zeros(16), false,
       "IPv6(" + kZeroIpv6 + ",0x2F,StatefulAutoConfigure," + kZeroIpv6 + ",0x0," + kZeroIpv6 + ")"},
      {__LINE__, 0x0D, Zeros(36) + "0000" "02" "00" + Zeros(16), false,
       "IPv6(" + kZeroIpv6 + ",0x0,StatefulAutoConfigure," + kZeroIpv6 + ",0x0," + kZeroIpv6 + ")"},
      // iSCSI: LUN in stored order, login option bits, protocol.
      {__LINE__, 0x13, kIscsiBody, false, "iSCSI(tgt1,0x1,0x0000000000000102,CRC32C,None,CHAP_UNI,TCP)"},
      {__LINE__, 0x13, "0100" "0818" "0000000000000005" "FFFF" "00", false,
       "iSCSI(,0xFFFF,0x0000000000000005,None,CRC32C,None,reserved)"},
      {__LINE__, 0x13, "0000" "F5E7" "0102030405060708" "0000" "6100", false,
       "iSCSI(a,0x0,0x0102030405060708,None,None,CHAP_BI,TCP)"},
      {__LINE__, 0x13, "0000" "0000" "0000000000000000" "0000" "6100" "62", false,
       "iSCSI(a,0x0,0x0000000000000000,None,None,CHAP_BI,TCP)"},
      // VLAN.
      {__LINE__, 0x14, "1000", false, "Vlan(16)"},
      {__LINE__, 0x14, "FFFF", false, "Vlan(65535)"},
      // DNS: slots from Length, one family for all, partial slot ignored.
      {__LINE__, 0x1F, "00" "0A000001" + Zeros(12) + "0A000002" + Zeros(12), false, "Dns(10.0.0.1,10.0.0.2)"},
      {__LINE__, 0x1F, "00" "0A000001" + Zeros(12) + Repeat("77", 15), false, "Dns(10.0.0.1)"},
      {__LINE__, 0x1F, "01" + kIpv6Remote + "00010002000300040005000600070008", false,
       "Dns(FE80:0000:0000:0000:0000:0000:0000:0001,0001:0002:0003:0004:0005:0006:0007:0008)"},
      {__LINE__, 0x1F, "02" + kIpv6Remote, false, "Dns(FE80:0000:0000:0000:0000:0000:0000:0001)"},
      {__LINE__, 0x1F, "00", false, "Dns()"},
      {__LINE__, 0x1F, "00" + Repeat("11", 15), false, "Dns()"},
      // URI: Length - 4 bytes, up to a zero byte.
      {__LINE__, 0x18, "687474703A2F2F612F62", false, "Uri(http://a/b)"},
      {__LINE__, 0x18, "61620063", false, "Uri(ab)"},
      {__LINE__, 0x18, "", false, "Uri()"},
      // Bluetooth and Bluetooth LE: bytes in stored order.
      {__LINE__, 0x1B, "0123456789AB", false, "Bluetooth(0123456789AB)"},
      {__LINE__, 0x1E, "0123456789AB" "01", false, "BluetoothLE(0123456789AB,0x01)"},
      {__LINE__, 0x1E, "FEDCBA987654" "AB", false, "BluetoothLE(FEDCBA987654,0xAB)"},
      // Wi-Fi: up to the first zero byte, never more than 32 characters.
      {__LINE__, 0x1C, "486F6D654E6574" + Zeros(25), false, "Wi-Fi(HomeNet)"},
      {__LINE__, 0x1C, Repeat("41", 32), false, "Wi-Fi(" + std::string(32, 'A') + ")"},
      {__LINE__, 0x1C, "41004200" + Zeros(28), false, "Wi-Fi(A)"},
      {__LINE__, 0x1C, Zeros(32), false, "Wi-Fi()"},
  };
  for (const BodyCase& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(Msg(c.SubType, c.Body), c.DisplayOnly), c.Text);
    // AllowShortcuts selects nothing here.
    EXPECT_EQ(ToText(Msg(c.SubType, c.Body), c.DisplayOnly, true), c.Text);
  }
}

TEST_P(NetworkTest, ParametersBuildTheirNode) {
  struct Case {
    int line;
    const char* Keyword;
    std::string Parameters;
    std::vector<UINT8> Node;
  };
  const Case kCases[] = {
      // MAC: the interface type decides how many digits the address needs.
      {__LINE__, "MAC", "00AA11BB22CC,0x1", Msg(0x0B, "00AA11BB22CC" + Zeros(26) + "01")},
      {__LINE__, "MAC", "00aa11bb22cc,1", Msg(0x0B, "00AA11BB22CC" + Zeros(26) + "01")},
      {__LINE__, "MAC", "00AA11BB22CC,0x6", Msg(0x0B, Zeros(32) + "06")},
      {__LINE__, "MAC", "00AA11BB22,0x1", Msg(0x0B, Zeros(32) + "01")},
      {__LINE__, "MAC", "00AA11BB22CCDD,0x0", Msg(0x0B, "00AA11BB22CC" + Zeros(26) + "00")},
      {__LINE__, "MAC", "00AA11BB22CC", Msg(0x0B, "00AA11BB22CC" + Zeros(26) + "00")},
      {__LINE__, "MAC", Repeat("5A", 32) + ",0x106", Msg(0x0B, Repeat("5A", 32) + "06")},
      {__LINE__, "MAC", "", Msg(0x0B, Zeros(33))},
      // IPv4.
      {__LINE__, "IPv4", "192.168.0.10,TCP,Static,192.168.0.2,192.168.0.1,255.255.255.0", Msg(0x0C, kIpv4Body)},
      {__LINE__, "IPv4", "192.168.0.10,UDP,DHCP,192.168.0.2,192.168.0.1",
       Msg(0x0C, "C0A80002" "C0A8000A" "0000" "0000" "1100" "00" + Zeros(8))},
      {__LINE__, "IPv4", "192.168.0.10,UDP,DHCP,192.168.0.2,,255.255.255.0",
       Msg(0x0C, "C0A80002" "C0A8000A" "0000" "0000" "1100" "00" + Zeros(8))},
      {__LINE__, "IPv4", "1.2.3.4,47,static,5.6.7.8", Msg(0x0C, "05060708" "01020304" "0000" "0000" "2F00" "00" + Zeros(8))},
      {__LINE__, "IPv4", "1.2.3.4,0x11,Static", Msg(0x0C, "00000000" "01020304" "0000" "0000" "1100" "01" + Zeros(8))},
      {__LINE__, "IPv4", "1.2.3.4,tcp,STATIC", Msg(0x0C, "00000000" "01020304" + Zeros(4) + "0000" "00" + Zeros(8))},
      {__LINE__, "IPv4", "1.2.3.4,0x10006", Msg(0x0C, "00000000" "01020304" + Zeros(4) + "0600" "00" + Zeros(8))},
      {__LINE__, "IPv4", "1.2.3,TCP,Static,300.1.1.1,1.1.1.1,bad",
       Msg(0x0C, "00000000" "00000000" + Zeros(4) + "0600" "01" "01010101" "00000000")},
      {__LINE__, "IPv4", "", Msg(0x0C, Zeros(23))},
      // IPv6.
      {__LINE__, "IPv6", "FE80::1,UDP,StatelessAutoConfigure,::,64,::", Msg(0x0D, kIpv6Body)},
      {__LINE__, "IPv6", "::1,TCP,Static,1:2:3:4:5:6:7:8,0x80,fe80::2",
       Msg(0x0D, "00010002000300040005000600070008" + Zeros(15) + "01" + "0000" "0000" "0600" "00" "80" +
                     "FE80" + Zeros(12) + "0002")},
      {__LINE__, "IPv6", "::1,6,,::", Msg(0x0D, Zeros(31) + "01" "0000" "0000" "0600" "02" "00" + Zeros(16))},
      {__LINE__, "IPv6", "::1,17,StatefulAutoConfigure", Msg(0x0D, Zeros(31) + "01" + Zeros(4) + "1100" "02" "00" + Zeros(16))},
      {__LINE__, "IPv6", "::1,0x2F,static", Msg(0x0D, Zeros(31) + "01" + Zeros(4) + "2F00" "02" "00" + Zeros(16))},
      {__LINE__, "IPv6", "::1,UDP,Static,::,64,", Msg(0x0D, Zeros(31) + "01" + Zeros(4) + "1100" "00" "00" + Zeros(16))},
      {__LINE__, "IPv6", "::1,UDP,Static,::,,::1", Msg(0x0D, Zeros(31) + "01" + Zeros(4) + "1100" "00" "00" + Zeros(16))},
      {__LINE__, "IPv6", "::1,UDP,Static,::,0x140,1::", Msg(0x0D, Zeros(31) + "01" + Zeros(4) + "1100" "00" "40" "0001" + Zeros(14))},
      {__LINE__, "IPv6", "1:2:3,UDP,Static,12345::", Msg(0x0D, Zeros(36) + "1100" "00" "00" + Zeros(16))},
      // iSCSI.
      {__LINE__, "iSCSI", "tgt1,1,0x0102,CRC32C,None,CHAP_UNI,TCP", Msg(0x13, kIscsiBody)},
      {__LINE__, "iSCSI", "tgt1,0x1,0x0000000000000102,CRC32C,None,CHAP_UNI,TCP", Msg(0x13, kIscsiBody)},
      {__LINE__, "iSCSI", "t,65537,5,None,CRC32C,None,UDP", Msg(0x13, "0100" "0808" "0000000000000005" "0100" "7400")},
      {__LINE__, "iSCSI", "t,0,0x0102030405060708,crc32c,CRC32C,CHAP_BI,", Msg(0x13, "0000" "0800" "0102030405060708" "0000" "7400")},
      {__LINE__, "iSCSI", "t,0,18446744073709551615,None,None,chap_uni,tcp", Msg(0x13, "0100" "0000" "FFFFFFFFFFFFFFFF" "0000" "7400")},
      {__LINE__, "iSCSI", "t,0,0,None,None,,TCP", Msg(0x13, "0000" "0000" "0000000000000000" "0000" "7400")},
      {__LINE__, "iSCSI", "", Msg(0x13, Zeros(15))},
      // VLAN.
      {__LINE__, "Vlan", "0x10", Msg(0x14, "1000")},
      {__LINE__, "Vlan", "65537", Msg(0x14, "0100")},
      {__LINE__, "Vlan", "", Msg(0x14, "0000")},
      // DNS: slots from the parameter count, family from the first '.' or ':'.
      {__LINE__, "Dns", "10.0.0.1,10.0.0.2", Msg(0x1F, "00" "0A000001" + Zeros(12) + "0A000002" + Zeros(12))},
      {__LINE__, "Dns", "10.0.0.1,", Msg(0x1F, "00" "0A000001" + Zeros(12))},
      {__LINE__, "Dns", "10.0.0.1,,10.0.0.2", Msg(0x1F, "00" "0A000001" + Zeros(12) + Zeros(16) + "0A000002" + Zeros(12))},
      {__LINE__, "Dns", "10.0.0.1,fe80::1", Msg(0x1F, "00" "0A000001" + Zeros(12) + Zeros(16))},
      {__LINE__, "Dns", "fe80::1,10.0.0.1", Msg(0x1F, "01" + kIpv6Remote + Zeros(16))},
      {__LINE__, "Dns", "abc,::2", Msg(0x1F, "01" + Zeros(16) + Zeros(15) + "02")},
      {__LINE__, "Dns", "abc", Msg(0x1F, "00" + Zeros(16))},
      {__LINE__, "Dns", ",", Msg(0x1F, "00" + Zeros(16))},
      {__LINE__, "Dns", "", {}},
      // URI: one parameter, so a comma ends it.
      {__LINE__, "Uri", "http://a/b", Msg(0x18, "687474703A2F2F612F62")},
      {__LINE__, "Uri", "a,b", Msg(0x18, "61")},
      {__LINE__, "Uri", "", Msg(0x18, "")},
      {__LINE__, "Uri", ",b", Msg(0x18, "")},     // an empty first parameter, cut
      {__LINE__, "Uri", "ab,", Msg(0x18, "6162")},
      // Bluetooth and Bluetooth LE: the first hex pair is the first byte.
      {__LINE__, "Bluetooth", "0123456789AB", Msg(0x1B, "0123456789AB")},
      {__LINE__, "Bluetooth", "0123456789abCDEF", Msg(0x1B, "0123456789AB")},
      {__LINE__, "Bluetooth", "0123456789", Msg(0x1B, Zeros(6))},
      {__LINE__, "Bluetooth", "0123456789AG", Msg(0x1B, Zeros(6))},
      {__LINE__, "BluetoothLE", "0123456789AB,1", Msg(0x1E, "0123456789AB" "01")},
      {__LINE__, "BluetoothLE", "0123456789AB,0x1FF", Msg(0x1E, "0123456789AB" "FF")},
      {__LINE__, "BluetoothLE", "01234567", Msg(0x1E, Zeros(7))},
      // Wi-Fi: no terminator is stored.
      {__LINE__, "Wi-Fi", "HomeNet", Msg(0x1C, "486F6D654E6574" + Zeros(25))},
      {__LINE__, "Wi-Fi", "", Msg(0x1C, Zeros(32))},
      {__LINE__, "Wi-Fi", "a,b", Msg(0x1C, "61" + Zeros(31))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText(c.Keyword, c.Parameters)), HexOf(c.Node));
  }
}

// Text to node and back: the canonical forms come back unchanged, others as written here.
TEST_P(NetworkTest, TextGoesThroughTheNodeAndBack) {
  struct Case {
    int line;
    std::string Text;
    std::string Back;  // empty: the text itself
  };
  const Case kCases[] = {
      {__LINE__, "MAC(00AA11BB22CC,0x1)", ""},
      {__LINE__, "MAC(" + Repeat("0123456789ABCDEF", 4) + ",0x17)", ""},
      {__LINE__, "MAC(00AA11BB22CC)", "MAC(00AA11BB22CC,0x0)"},
      {__LINE__, "MAC(00AA11BB22CC,0x6)", "MAC(" + Repeat("0", 64) + ",0x6)"},
      {__LINE__, "IPv4(192.168.0.10,TCP,Static,192.168.0.2,192.168.0.1,255.255.255.0)", ""},
      {__LINE__, "IPv4(10.1.2.3,0x2F,DHCP,10.1.2.4,0.0.0.0,0.0.0.0)", ""},
      {__LINE__, "IPv4(192.168.0.10,UDP,DHCP,192.168.0.2,192.168.0.1)",
       "IPv4(192.168.0.10,UDP,DHCP,192.168.0.2,0.0.0.0,0.0.0.0)"},
      {__LINE__, "IPv4(1.2.3.4,47,static,5.6.7.8)", "IPv4(1.2.3.4,0x2F,DHCP,5.6.7.8,0.0.0.0,0.0.0.0)"},
      {__LINE__, "IPv4(1.2.3.4,0x11,Static,5.6.7.8)", "IPv4(1.2.3.4,UDP,Static,5.6.7.8,0.0.0.0,0.0.0.0)"},
      {__LINE__,
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure," + kZeroIpv6 + ",0x40," +
           kZeroIpv6 + ")",
       ""},
      {__LINE__, "IPv6(0001:0002:0003:0004:0005:0006:0007:0008,TCP,Static,FFFF:0000:0000:0000:0000:0000:0000:FFFF,0x80,"
                 "FE80:0000:0000:0000:0000:0000:0000:0002)",
       ""},
      {__LINE__, "IPv6(fe80::1,0x11,,::,64,)",
       "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatefulAutoConfigure," + kZeroIpv6 + ",0x0," + kZeroIpv6 +
           ")"},
      {__LINE__, "iSCSI(iqn.2001-04.com.example:disk1,0x1,0x0000000000000102,CRC32C,None,CHAP_UNI,TCP)", ""},
      {__LINE__, "iSCSI(tgt1,1,0x0102,CRC32C,None,CHAP_UNI,TCP)",
       "iSCSI(tgt1,0x1,0x0000000000000102,CRC32C,None,CHAP_UNI,TCP)"},
      {__LINE__, "iSCSI(t,0,5,None,CRC32C,CHAP_BI,UDP)", "iSCSI(t,0x0,0x0000000000000005,None,CRC32C,CHAP_BI,reserved)"},
      {__LINE__, "iSCSI(t,0,5,None,None,chap_uni,)", "iSCSI(t,0x0,0x0000000000000005,None,None,CHAP_BI,TCP)"},
      {__LINE__, "iSCSI(t,0,5,None,None,,TCP)", "iSCSI(t,0x0,0x0000000000000005,None,None,CHAP_BI,TCP)"},
      {__LINE__, "iSCSI(t,0,5,None,None,None,TCP)", "iSCSI(t,0x0,0x0000000000000005,None,None,None,TCP)"},
      {__LINE__, "Vlan(16)", ""},
      {__LINE__, "Vlan(0x10)", "Vlan(16)"},
      {__LINE__, "Dns(10.0.0.1,10.0.0.2)", ""},
      {__LINE__, "Dns(10.0.0.1,,10.0.0.2)", "Dns(10.0.0.1,0.0.0.0,10.0.0.2)"},
      {__LINE__, "Dns(10.0.0.1,)", "Dns(10.0.0.1)"},
      {__LINE__, "Dns(FE80:0000:0000:0000:0000:0000:0000:0001,0001:0002:0003:0004:0005:0006:0007:0008)", ""},
      {__LINE__, "Uri(http://boot.example/images/boot.efi)", ""},
      {__LINE__, "Uri()", ""},
      {__LINE__, "Bluetooth(0123456789AB)", ""},
      {__LINE__, "Bluetooth(0123456789ab)", "Bluetooth(0123456789AB)"},
      {__LINE__, "BluetoothLE(0123456789AB,0x01)", ""},
      {__LINE__, "BluetoothLE(0123456789AB,1)", "BluetoothLE(0123456789AB,0x01)"},
      {__LINE__, "Wi-Fi(HomeNet)", ""},
      {__LINE__, "Wi-Fi(" + std::string(32, 'w') + ")", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = NodeFromText(c.Text);
    ASSERT_FALSE(Node.empty());
    EXPECT_EQ(ToText(Node), c.Back.empty() ? c.Text : c.Back);
  }
}

// Nodes too short for their fields, or whose iSCSI name runs to the end without its zero
// byte, are written in the generic form; the exactly sized copy catches any read past them.
TEST_P(NetworkTest, ShortAndUnterminatedNodesTakeTheGenericForm) {
  const BodyCase kCases[] = {
      {__LINE__, 0x0B, Repeat("AB", 32), false, "Msg(0xB," + Repeat("AB", 32) + ")"},
      {__LINE__, 0x0B, "", false, "Msg(0xB)"},
      {__LINE__, 0x0C, kIpv4Body.substr(0, 28), false, "Msg(0xC," + kIpv4Body.substr(0, 28) + ")"},
      {__LINE__, 0x0C, kIpv4Body.substr(0, 28), true, "Msg(0xC," + kIpv4Body.substr(0, 28) + ")"},
      {__LINE__, 0x0C, "C0A8", true, "Msg(0xC,C0A8)"},
      {__LINE__, 0x0D, kIpv6Body.substr(0, 76), false, "Msg(0xD," + kIpv6Body.substr(0, 76) + ")"},
      {__LINE__, 0x0D, kIpv6Body.substr(0, 76), true, "Msg(0xD," + kIpv6Body.substr(0, 76) + ")"},
      {__LINE__, 0x13, "0000" "0210" "0000000000000102" "01", false, "Msg(0x13,00000210000000000000010201)"},
      {__LINE__, 0x13, "0000" "0210" "0000000000000102" "0100", false, "Msg(0x13,0000021000000000000001020100)"},
      {__LINE__, 0x13, "0000" "0210" "0000000000000102" "0100" "74677431", false,
       "Msg(0x13,000002100000000000000102010074677431)"},
      {__LINE__, 0x14, "10", false, "Msg(0x14,10)"},
      {__LINE__, 0x1F, "", false, "Msg(0x1F)"},
      {__LINE__, 0x1B, "0123456789", false, "Msg(0x1B,0123456789)"},
      {__LINE__, 0x1C, Repeat("41", 31), false, "Msg(0x1C," + Repeat("41", 31) + ")"},
      {__LINE__, 0x1E, "0123456789AB", false, "Msg(0x1E,0123456789AB)"},
  };
  for (const BodyCase& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(Msg(c.SubType, c.Body), c.DisplayOnly), c.Text);
  }
}

TEST_P(NetworkTest, UriNodeShorterThanItsHeaderTakesTheGenericForm) {
  // Length 3 claims less than the header; only the header bytes exist.
  EXPECT_EQ(ToText(Hex("03 18 03 00")), "Msg(0x18)");
}

TEST_P(NetworkTest, IscsiNameUpToTheLengthLimit) {
  struct Case {
    int line;
    size_t NameLength;
    bool Built;
  };
  const Case kCases[] = {
      {__LINE__, 65516, true},   // Length 19 + 65516 = 65535
      {__LINE__, 65517, false},  // would wrap Length
      {__LINE__, 70000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Name(c.NameLength, 'n');
    std::vector<UINT8> Node = FromText("iSCSI", Name + ",1,2,None,None,None,TCP");
    if (!c.Built) {
      EXPECT_TRUE(Node.empty());
      continue;
    }
    ASSERT_EQ(Node.size(), 19 + c.NameLength);
    EXPECT_EQ(HexOf(std::vector<UINT8>(Node.begin(), Node.begin() + 18)),
              "0313FFFF" "0000" "0008" "0000000000000002" "0100");
    EXPECT_EQ(std::string(Node.begin() + 18, Node.end() - 1), Name);
    EXPECT_EQ(Node.back(), 0);
    EXPECT_EQ(ToText(Node), "iSCSI(" + Name + ",0x1,0x0000000000000002,None,None,None,TCP)");
  }
}

TEST_P(NetworkTest, DnsAddressCountUpToTheLengthLimit) {
  struct Case {
    int line;
    size_t Addresses;
    bool Built;
  };
  const Case kCases[] = {
      {__LINE__, 4095, true},   // Length 5 + 16 * 4095 = 65525
      {__LINE__, 4096, false},  // would pass 65535
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string List = "10.0.0.1" + Repeat(",10.0.0.2", c.Addresses - 1);
    std::vector<UINT8> Node = FromText("Dns", List);
    if (!c.Built) {
      EXPECT_TRUE(Node.empty());
      continue;
    }
    ASSERT_EQ(Node.size(), 5 + 16 * c.Addresses);
    EXPECT_EQ(HexOf(std::vector<UINT8>(Node.begin(), Node.begin() + 21)), "031FF5FF" "00" "0A000001" + Zeros(12));
    EXPECT_EQ(HexOf(std::vector<UINT8>(Node.end() - 16, Node.end())), "0A000002" + Zeros(12));
    EXPECT_EQ(ToText(Node), "Dns(" + List + ")");
  }
}

// A long address list goes into the text in one append: one temporary and one growth of
// the fresh buffer at most, where an append per address would regrow it again and again.
TEST_P(NetworkTest, DnsListIsWrittenWithOneAppend) {
  std::string Slots;
  std::string Text = "Dns(";
  for (int Index = 0; Index < 4095; ++Index) {
    Slots += "FE80000000000000000000000000" + HexOf({(UINT8)(Index >> 8), (UINT8)Index});
    if (Index != 0) Text += ",";
    Text += "FE80:0000:0000:0000:0000:0000:0000:" + HexOf({(UINT8)(Index >> 8), (UINT8)Index});
  }
  Text += ")";
  std::vector<UINT8> Node = Msg(0x1F, "01" + Slots);
  ASSERT_EQ(Node.size(), 65525u);
  EXPECT_LE(ExpectEveryAllocationFailureToText(Node, Text), 2u);
}

TEST_P(NetworkTest, UriAndSsidStopAtTheirBound) {
  struct Case {
    int line;
    const char* Keyword;
    size_t Characters;
    size_t Stored;
    std::string Prefix;
  };
  const Case kCases[] = {
      {__LINE__, "Uri", 70000, 65531, "Uri("},
      {__LINE__, "Uri", 65531, 65531, "Uri("},
      {__LINE__, "Uri", 65530, 65530, "Uri("},
      {__LINE__, "Wi-Fi", 40, 32, "Wi-Fi("},
      {__LINE__, "Wi-Fi", 33, 32, "Wi-Fi("},
      {__LINE__, "Wi-Fi", 31, 31, "Wi-Fi("},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Parameter;
    for (size_t Index = 0; Index < c.Characters; ++Index) Parameter += (char)('a' + Index % 26);
    std::vector<UINT8> Node = FromText(c.Keyword, Parameter);
    ASSERT_GE(Node.size(), 4u);
    std::string Stored = Parameter.substr(0, c.Stored);
    if (std::string(c.Keyword) == "Uri") {
      ASSERT_EQ(Node.size(), 4 + c.Stored);
      EXPECT_EQ((size_t)(Node[2] | (Node[3] << 8)), 4 + c.Stored);
      EXPECT_EQ(std::string(Node.begin() + 4, Node.end()), Stored);
    } else {
      ASSERT_EQ(Node.size(), 36u);
      EXPECT_EQ(std::string(Node.begin() + 4, Node.begin() + 4 + c.Stored), Stored);
      EXPECT_EQ(std::vector<UINT8>(Node.begin() + 4 + c.Stored, Node.end()), std::vector<UINT8>(32 - c.Stored, 0));
    }
    EXPECT_EQ(ToText(Node), c.Prefix + Stored + ")");
  }
}

TEST_P(NetworkTest, UpperBitsOfWideCharactersAreDropped) {
  // U+0141 keeps its low byte 0x41; the name bytes are the low 8 bits of each character.
  EXPECT_EQ(HexOf(FromText("iSCSI", u"\u0141b,0,0,None,None,None,TCP")),
            HexOf(Msg(0x13, "0000" "0008" + Zeros(8) + "0000" "416200")));
}

// Every allocation a conversion makes may fail: the text-to-node side then gives no node,
// the node-to-text side a spent buffer, and nothing leaks.
TEST_P(NetworkTest, AllocationFailureAtEveryStep) {
  struct Case {
    int line;
    std::string Text;
  };
  const Case kCases[] = {
      {__LINE__, "MAC(00AA11BB22CC,0x1)"},
      {__LINE__, "IPv4(192.168.0.10,TCP,Static,192.168.0.2,192.168.0.1,255.255.255.0)"},
      {__LINE__, "IPv6(FE80:0000:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure," + kZeroIpv6 + ",0x40," +
                     kZeroIpv6 + ")"},
      {__LINE__, "iSCSI(tgt1,0x1,0x0000000000000102,CRC32C,None,CHAP_UNI,TCP)"},
      {__LINE__, "Vlan(16)"},
      {__LINE__, "Dns(10.0.0.1,10.0.0.2)"},
      {__LINE__, "Uri(http://a/b)"},
      {__LINE__, "Bluetooth(0123456789AB)"},
      {__LINE__, "Wi-Fi(HomeNet)"},
      {__LINE__, "BluetoothLE(0123456789AB,0x01)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectEveryAllocationFailureFromText(c.Text);
    ExpectEveryAllocationFailureToText(NodeFromText(c.Text), c.Text);
  }
}

// The DNS working copy is the first allocation.
TEST_P(NetworkTest, DnsFailsWhenItsWorkingCopyCannotBeMade) {
  Library->FailAllocation(1);
  EXPECT_TRUE(FromText("Dns", "10.0.0.1").empty());
  EXPECT_TRUE(Library->AllocationFailed());
}

// The URI temporary failing spends a buffer that already holds text, releasing that text.
TEST_P(NetworkTest, UriWithoutItsTemporarySpendsTheBuffer) {
  TEXT_BUFFER Buffer = {};
  ASSERT_TRUE(Convert(&Buffer, Hex("01 01 06 00 00 00")));
  ASSERT_EQ(testkit::Narrow(Buffer.Text), "Pci(0x0,0x0)");
  Library->FailAllocation(1);
  ASSERT_TRUE(Convert(&Buffer, Msg(0x18, "687474703A2F2F612F62")));
  EXPECT_TRUE(Library->AllocationFailed());
  EXPECT_EQ(Buffer.Text, nullptr);
  EXPECT_NE(Buffer.Size, 0u);
  // Spent for good: a later node writes nothing.
  ASSERT_TRUE(Convert(&Buffer, Hex("01 01 06 00 00 00")));
  EXPECT_EQ(TakeBuffer(&Buffer), "<spent>");
}

RUN_ON_EVERY_BACKEND(NetworkTest);

}  // namespace
