// The strict check's settling of nodes from their bytes against its plain twin, the check
// that writes every node back (tests/twins CompareTextChecks): the same findings on texts
// at the edges of every settler, on the library's own texts and on texts drawn from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/Tables.h"
#include "devpath/TextCheck.h"
#include "devpath/Walkers.h"
#include "support/Memory.h"
#include "tests/common/HexText.h"
#include "tests/common/HostPoolFixture.h"
#include "tests/common/SeedTexts.h"
#include "tests/twins/FastMatchesPlain.h"

namespace {

using testkit::Widen;

class TextCheckTwinTest : public HostPoolTest {
 protected:
  void ExpectSameFindings(const std::u16string& Text) {
    SCOPED_TRACE(twins::Printable(Text));
    EXPECT_EQ(twins::CompareTextChecks(Text), "");
  }
};

const char kGuid[] = "8E4B2A3C-5D6E-4F70-8192-A3B4C5D6E7F8";
const char kIpv6[] = "2001:0DB8:0000:0000:0000:0000:0000:0010";

// Each settler on the text the library writes and on its neighbours: other spellings of a
// value, values wider than their field, too few and too many parameters, words in another
// case, and the forms a settler leaves to the write-back.
TEST_F(TextCheckTwinTest, EveryShapeOfEachSettledNode) {
  const std::string kTexts[] = {
      // Field nodes.
      "Pci(0x1F,0x2)", "Pci(31,2)", "Pci(0x1f,0X2)", "Pci( 0x1F,2)", "Pci(0x100,0x0)", "Pci(0x1F,0x2,0x3)",
      "Pci(0x1F,)", "Pci(,0x2)", "Pci(,)", "Pci()", "Pci(0x00000000000000001F,0x2)", "Pci(0x1F2,0)", "Pci(1x,2)",
      "Pci(0x,2)", "Pci(18446744073709551616,0)", "Pci(0x1FFFFFFFFFFFFFFFF,0)", "Pci(00x1F,0)",
      "USB(0x3,0x0)", "USB(0x100,0)", "Vlan(100)", "Vlan(0x10000)", "Vlan(65535)", "Unit(0x1)", "I2O(0x5)",
      "MemoryMapped(0xB,0x1000,0x2000)", "MemoryMapped(0x100000000,0x1,0x2)", "Offset(0x1,0xFFFFFFFFFFFFFFFF)",
      "Scsi(0x1,0x2)", "Fibre(0x1,0x2)", "UFS(0x1,0x2)", "SD(0x1)", "eMMC(0x1)", "Ctrl(0x1)", "PcCard(0x1)",
      // ACPI.
      "PciRoot(0x0)", "PciRoot(0)", "PciRoot(0x100000000)", "PciRoot(0x1,0x2)", "PcieRoot(0x1)", "Serial(0x0)",
      "Keyboard(0x0)", "Floppy(1)", "ParallelPort(0x0)", "Acpi(PNP0A03,0)", "Acpi(PNP0A03,0x0)", "Acpi(HWP0002,0)",
      "Acpi(0x000222F0,0x0)", "AcpiAdr(0x80010100)", "AcpiAdr(0x1,0x2)", "AcpiAdr(0x100000000)", "AcpiAdr()",
      // Storage.
      "Sata(0x0,0xFFFF,0x0)", "Sata(0x0,,0x0)", "Sata(0x10000,0,0)", "Sata(0,0,0,0)",
      "NVMe(0x1,00-25-38-B5-71-B0-12-34)", "NVMe(0x1,00-25-38-b5-71-b0-12-34)", "NVMe(0x1,00-25-38-B5-71-B0-12)",
      "NVMe(0x1,0-25-38-B5-71-B0-12-34)", "NVMe(0x1,00-25-38-B5-71-B0-12-34-56)", "NVMe(0x1,00:25:38:B5:71:B0:12:34)",
      "NVMe(0x1,0025-38-B5-71-B0-12-34)", "NVMe(0x100000000,00-25-38-B5-71-B0-12-34)",
      std::string("HD(1,GPT,") + kGuid + ",0x800,0x100000)", "HD(1,GPT,8e4b2a3c-5d6e-4f70-8192-a3b4c5d6e7f8,0x800,0x100)",
      std::string("HD(1,gpt,") + kGuid + ",0x800,0x100000)", "HD(1,GPT,8E4B2A3C-5D6E-4F70-8192-A3B4C5D6E7F,0x800,0x1)",
      "HD(1,GPT,8E4B2A3C5D6E-4F70-8192-A3B4C5D6E7F8-,0x800,0x1)", std::string("HD(1,GPT,") + kGuid + ",0x800)",
      std::string("HD(1,GPT,") + kGuid + ",0x800,0x100000,7)", std::string("HD(0x100000001,GPT,") + kGuid + ",1,2)",
      "HD(1,MBR,0x1234ABCD,0x800,0x3B9F800)", "HD(1,MBR,305441741,0x800,0x3B9F800)", "HD(1,MBR,0x1234ABCD5,0x800,0x1)",
      "HD(1,2,0,0x800,0x100)", "HD(1,0,0,0x800,0x100)", "HD(1,MBR)", "HD(,,,,)",
      // Network.
      "MAC(001B21ABCDEF,0x1)", "MAC(001b21abcdef,0x1)", "MAC(001B21ABCDEF,0x2)", "MAC(001B21ABCDE,0x1)",
      "MAC(001B21ABCDEF00,0x1)", "MAC(001B21ABCDEF,0x100)", "MAC(,0x1)",
      "IPv4(192.168.1.10,UDP,DHCP,192.168.1.20,192.168.1.1,255.255.255.0)",
      "IPv4(192.168.1.10,udp,dhcp,192.168.1.20,192.168.1.1,255.255.255.0)",
      "IPv4(192.168.1.10,17,DHCP,192.168.1.20,192.168.1.1,255.255.255.0)",
      "IPv4(192.168.1.10,TCP,Static,192.168.1.20)", "IPv4(192.168.1.10,0x99,Static,1.2.3.4)",
      "IPv4(192.168.001.10,UDP,DHCP,192.168.1.20,192.168.1.1,255.255.255.0)",
      "IPv4(1.2.3.4,UDP,DHCP,5.6.7.8,9.9.9.9)", "IPv4(256.1.1.1)", "IPv4(1.2.3.4,UDP,DHCP,5.6.7.8,9.9.9.9,0.0.0.0,1)",
      "IPv4(0.0.0.0,0x10000,DHCP,0.0.0.0)",
      std::string("IPv6(") + kIpv6 + ",UDP,Static," + kIpv6 + ",0x40," + kIpv6 + ")",
      std::string("IPv6(") + "2001:0db8:0000:0000:0000:0000:0000:0010,UDP,Static," + kIpv6 + ",0x40," + kIpv6 + ")",
      std::string("IPv6(2001:db8::10,TCP,StatelessAutoConfigure,") + kIpv6 + ",64," + kIpv6 + ")",
      std::string("IPv6(") + kIpv6 + ",UDP,StatefulAutoConfigure," + kIpv6 + ",0x100," + kIpv6 + ")",
      std::string("IPv6(") + kIpv6 + ",UDP,Static," + kIpv6 + ",0x40)", "IPv6(fe80::1)",
      std::string("IPv6(") + kIpv6 + ",UDP,Stateless," + kIpv6 + ")", std::string("IPv6(") + kIpv6 + "0)",
      "Uri(http://192.168.1.1/boot/efi/bootx64.efi)", "Uri(HTTP://A/B)", "Uri(http://a,b)", "Uri()", "Uri(a(b)c)",
      "Uri(a b)",
      // The UART and the vendor nodes.
      "Uart(115200,8,N,1)", "Uart(DEFAULT,DEFAULT,N,1)", "Uart(115200,8,n,1)", "Uart(115200,8,N,1.5)",
      "Uart(0,8,N,1)", "Uart(115200,0,N,1)", "Uart(115200,8,X,1)", "Uart(115200,8,N,3)", "Uart(115200,8,N,D)",
      "Uart(115200,8,N,1,9)", "Uart(115200,DEFAULT,D,D)", "Uart(18446744073709551615,255,S,2)",
      "VenVt100()", "VenUtf8()", "VenVt100(1)", std::string("VenHw(") + kGuid + ")", "VenMsg()",
      // File paths and the keywords written as one.
      "\\EFI\\BOOT\\BOOTX64.EFI", "PciRoot", "pciroot", "Pci2", "\\a.b", "HD", "a_b", "Wi-Fi", "wi-fi", "Wi-Fi2",
      // Whole paths, with instances and empty texts between nodes.
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenVt100()",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0)",
      "Pci(0x1,0x0)//Pci(0x100,0x0)", ",Pci(0x1,0x0)/Pci(0x2,0x0),Pci(0x2,0x1FF)", "Pci(0x1,0x0),,Pci(0x100,0x0)/",
  };
  for (const std::string& Text : kTexts) ExpectSameFindings(Widen(Text));
}

// The library's own texts of the fuzz seeds, under every flag setting, and the seeds as they
// stand.
TEST_F(TextCheckTwinTest, TheLibrarysTextsAndTheSeeds) {
  unsigned Compared = 0;
  for (const std::string& Seed : testkit::SeedTexts({"text_to_path", "round_trip"})) {
    std::u16string Text = Widen(Seed);
    ExpectSameFindings(Text);
    EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath(Text.c_str());
    if (Path == NULL) continue;
    for (int Flags = 0; Flags < 4; ++Flags) {
      CHAR16* Written = DevicePathToText(Path, (UINTN)-1, (BOOLEAN)(Flags >> 1), (BOOLEAN)(Flags & 1));
      ASSERT_NE(Written, nullptr);
      ExpectSameFindings(Written);
      FreeBuffer(Written);
      ++Compared;
    }
    FreeBuffer(Path);
  }
  EXPECT_GT(Compared, 100u);  // the seeds were found and most of them build
}

// Texts drawn from library texts of the settled kinds by changing, adding or dropping one
// character, from a fixed seed: every digit, separator and letter a settler reads, at every
// place, the same texts on every run.
TEST_F(TextCheckTwinTest, TextsDrawnFromTheSettledKinds) {
  const std::string kBases[] = {
      std::string("PciRoot(0x0)/Pci(0x1D,0x0)/NVMe(0x1,00-25-38-B5-71-B0-12-34)/HD(1,GPT,") + kGuid +
          ",0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
      "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/USB(0x3,0x0)/HD(1,MBR,0x1234ABCD,0x800,0x3B9F800)",
      "MAC(001B21ABCDEF,0x1)/IPv4(192.168.1.10,UDP,DHCP,192.168.1.20,192.168.1.1,255.255.255.0)/Uri(http://a/b)",
      std::string("IPv6(") + kIpv6 + ",TCP,Static," + kIpv6 + ",0x40," + kIpv6 + ")",
      "Serial(0x0)/Uart(115200,8,N,1)/VenUtf8(),AcpiAdr(0x80010100)/Keyboard(0x0)/Vlan(10)",
  };
  const char kAlphabet[] = "0123456789aAbBfFxXgG,-.:/() NDEOMSHUPTtcp";
  const UINTN kDraws = 1500;
  UINT64 State = 0x2545F4914F6CDD1Dull;
  auto Next = [&State](UINTN Below) {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return (UINTN)((State >> 33) % Below);
  };
  for (UINTN Draw = 0; Draw < kDraws; ++Draw) {
    std::string Text = kBases[Next(sizeof(kBases) / sizeof(kBases[0]))];
    UINTN At = Next(Text.size());
    char Character = kAlphabet[Next(sizeof(kAlphabet) - 1)];
    switch (Next(3)) {
      case 0: Text[At] = Character; break;
      case 1: Text.insert(Text.begin() + At, Character); break;
      default: Text.erase(At, 1); break;
    }
    ExpectSameFindings(Widen(Text));
  }
}

// The common texts, as the library writes them, are settled without writing a node back:
// no pool buffer is asked for (the first request would fail, and the check would find
// nothing through it).
TEST_F(TextCheckTwinTest, LibraryTextsOfTheCommonKindsNeedNoWriteBack) {
  const std::string kTexts[] = {
      std::string("PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-B5-71-B0-12-34)/HD(1,GPT,") + kGuid +
          ",0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
      "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x1234ABCD,0x800,0x3B9F800)",
      "PciRoot(0x0)/Pci(0x1C,0x0)/MAC(001B21ABCDEF,0x1)/"
      "IPv4(192.168.1.10,TCP,DHCP,192.168.1.20,192.168.1.1,255.255.255.0)/Uri(http://192.168.1.1/boot/efi/x.efi)",
      std::string("PciRoot(0x0)/MAC(001B21ABCDEF,0x1)/IPv6(") + kIpv6 + ",UDP,Static," + kIpv6 + ",0x40," + kIpv6 +
          ")",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0),"
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenUtf8()",
  };
  for (const std::string& Text : kTexts) {
    SCOPED_TRACE(Text);
    std::u16string Wide = Widen(Text);
    EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath(Wide.c_str());
    ASSERT_NE(Path, nullptr);
    CHAR16* Written = DevicePathToText(Path, (UINTN)-1, FALSE, TRUE);
    ASSERT_NE(Written, nullptr);
    EXPECT_EQ(testkit::Narrow(Written), Text) << "the library writes the text itself (with its shortcuts)";
    FreeBuffer(Written);
    HostFailAllocation(1);
    UINTN Found = CheckBuiltDevicePathText(Wide.c_str(), Path, [](VOID*, const TEXT_CHECK_FINDING*) {}, NULL);
    EXPECT_FALSE(HostAllocationFailed()) << "a node was written back";
    HostFailAllocation(0);
    EXPECT_EQ(Found, 0u);
    FreeBuffer(Path);
  }
}

// Keywords are letters, digits and "-" only (Wi-Fi): the check tells a file path with any
// other character from a keyword without looking at the table.
TEST(TextCheckKeywordsTest, KeywordsAreLettersDigitsAndDashes) {
  for (const TEXT_TO_NODE_ROW* Row = TextToNodeRows(); Row->Keyword != NULL; ++Row) {
    for (const CHAR16* Character = Row->Keyword; *Character != 0; ++Character) {
      bool LetterOrDigit = (*Character >= u'0' && *Character <= u'9') || (*Character >= u'a' && *Character <= u'z') ||
                           (*Character >= u'A' && *Character <= u'Z') || *Character == u'-';
      EXPECT_TRUE(LetterOrDigit) << testkit::Narrow(Row->Keyword);
    }
  }
}

}  // namespace
