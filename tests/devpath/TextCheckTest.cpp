#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devpath/TextCheck.h"
#include "devpath/Walkers.h"
#include "support/Memory.h"
#include "tests/common/HostPoolFixture.h"
#include "tests/common/HexText.h"
#include "tests/common/SeedTexts.h"

namespace {

using testkit::Narrow;
using testkit::Widen;

const char* const kKindNames[] = {"stored", "ignored", "file"};

// Each finding as "kind@offset keyword#parameter written->stored".
void Collect(VOID* Context, const TEXT_CHECK_FINDING* Finding) {
  auto* Lines = (std::string*)Context;
  if (!Lines->empty()) *Lines += "; ";
  *Lines += std::string(kKindNames[Finding->Kind]) + "@" + std::to_string(Finding->Position) + " " +
            Narrow(Finding->Keyword) + "#" + std::to_string(Finding->Parameter) + " " + Narrow(Finding->Written) +
            "->" + Narrow(Finding->Stored);
}

// The parameter check is not exported by the image: host build only.
class TextCheckHostOnlyTest : public HostPoolTest {
 public:
  // The check of the text alone; with the path the walker builds from it, which stands for
  // the nodes the check builds, the report must be the same.
  std::string Findings(const std::string& Text) {
    std::u16string Wide = Widen(Text);
    std::string Lines;
    UINTN Count = CheckDevicePathText(Wide.c_str(), Collect, &Lines);
    EXPECT_EQ(Count, Lines.empty() ? 0u : (UINTN)std::count(Lines.begin(), Lines.end(), ';') + 1);
    EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath(Wide.c_str());
    if (Path != NULL) {
      std::string Built;
      EXPECT_EQ(CheckBuiltDevicePathText(Wide.c_str(), Path, Collect, &Built), Count) << Text;
      EXPECT_EQ(Built, Lines) << Text << " with its built path";
      FreeBuffer(Path);
    }
    return Lines;
  }
};

TEST_F(TextCheckHostOnlyTest, ReportsEachParameterNotStoredAsWritten) {
  const char kZeroGuid[] = "00000000-0000-0000-0000-000000000000";
  struct Case {
    int line;
    const char* Text;
    std::string Findings;
  };
  const Case kCases[] = {
      // Read as written: other spellings of the stored value.
      {__LINE__, "PciRoot(0x0)/Pci(0x1F,0x2)", ""},
      {__LINE__, "Pci(31,2)", ""},
      {__LINE__, "Pci( 2,00x1)", ""},
      {__LINE__, "HD(1,GPT,11223344-5566-7788-99aa-bbccddeeff00,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI", ""},
      {__LINE__, "IPv4(01.02.03.004)", ""},
      {__LINE__, "IPv4(1.2.3.4,6,DHCP,5.6.7.8)", ""},
      {__LINE__, "IPv6(fe80::1)", ""},
      {__LINE__, "Uart(115200,8,N,1)", ""},
      {__LINE__, "UartFlowCtrl(Hardware)", ""},
      {__LINE__, "Uart(115200,DEFAULT,D,D)", ""},
      {__LINE__, "UsbWwid(1,2,3,abc)", ""},
      {__LINE__, "Pci(0x2,)", ""},
      {__LINE__, "\\EFI\\PciRoot", ""},
      // A number wider than its field.
      {__LINE__, "Pci(0x100)", "stored@4 Pci#0 0x100->0x0"},
      {__LINE__, "PciRoot(0x0)/Pci(0x2,0x1FF)", "stored@21 Pci#1 0x1FF->0xFF"},
      // GUIDs and addresses that do not parse whole.
      {__LINE__, "HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF0,0x800,0x1000)",
       std::string("stored@9 HD#2 11223344-5566-7788-99AA-BBCCDDEEFF0->") + kZeroGuid},
      {__LINE__, "IPv4(300.1.1.1)", "stored@5 IPv4#0 300.1.1.1->0.0.0.0"},
      {__LINE__, "IPv4(1.2.3.4abc)", "stored@5 IPv4#0 1.2.3.4abc->1.2.3.4"},
      {__LINE__, "MAC(0011)", "stored@4 MAC#0 0011->000000000000"},
      // Characters left over after a number.
      {__LINE__, "Pci(2x,0)", "stored@4 Pci#0 2x->0x2"},
      {__LINE__, "Pci(0x1G,0)", "stored@4 Pci#0 0x1G->0x1"},
      {__LINE__, "Pci(two,0)", "stored@4 Pci#0 two->0x0"},
      {__LINE__, "Uart(115200,EIGHT,N,1)", "stored@12 Uart#1 EIGHT->DEFAULT"},
      // A parameter the node has no place for, as the rest of one cut by a comma.
      {__LINE__, "Pci(0x2,0x0,0x5)", "ignored@12 Pci#2 0x5->"},
      // A node keyword without its parentheses becomes a file path.
      {__LINE__, "PciRoot/Pci(0x1,0x0)", "file@0 PciRoot#0 PciRoot->PciRoot"},
      {__LINE__, "Pci(0x1,0x0),pciroot", "file@13 pciroot#0 pciroot->pciroot"},
      // Several in one text, in text order.
      {__LINE__, "Pci(0x100,0x0)/Pci(0x1,0x0,7)", "stored@4 Pci#0 0x100->0x0; ignored@27 Pci#2 7->"},
      // Nodes after empty texts and instances: an empty file path beside "/", none for an
      // empty instance, an end-of-instance node for each ",".
      {__LINE__, "Pci(0x1,0x0),Pci(0x100,0x0)", "stored@17 Pci#0 0x100->0x0"},
      {__LINE__, "Pci(0x1,0x0)//Pci(0x100,0x0)", "stored@18 Pci#0 0x100->0x0"},
      {__LINE__, "/Pci(0x100,0x0)/\\a/Pci(0x2,0x1FF)", "stored@5 Pci#0 0x100->0x0; stored@27 Pci#1 0x1FF->0xFF"},
      {__LINE__, "Pci(0x1,0x0),,Pci(0x100,0x0)/", "stored@18 Pci#0 0x100->0x0"},
      {__LINE__, ",Pci(0x1,0x0)/Pci(0x2,0x0),Pci(0x2,0x1FF)", "stored@35 Pci#1 0x1FF->0xFF"},
      // Texts the walkers refuse are theirs to report.
      {__LINE__, "Pci(0x1,0x0", ""},
      {__LINE__, "Nope(1)", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Findings(c.Text), c.Findings) << c.Text;
  }
}

// A text that reads back to the bytes it was written from was read as written: nothing to
// report, over the paths of the fuzz seeds under every flag setting.
TEST_F(TextCheckHostOnlyTest, TextsTheLibraryWritesHaveNoFindings) {
  unsigned Checked = 0;
  for (const std::string& Seed : testkit::SeedTexts({"text_to_path", "round_trip"})) {
    EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath(Widen(Seed).c_str());
    if (Path == NULL) continue;
    for (int Flags = 0; Flags < 4; ++Flags) {
      CHAR16* Text = DevicePathToText(Path, (UINTN)-1, (BOOLEAN)(Flags >> 1), (BOOLEAN)(Flags & 1));
      ASSERT_NE(Text, nullptr);
      std::string Written = Narrow(Text);
      EFI_DEVICE_PATH_PROTOCOL* Again = TextToDevicePath(Text);
      FreeBuffer(Text);
      UINTN Size = CheckDevicePath(Path, (UINTN)-1, NULL);
      bool ReadsBack = Again != NULL && CheckDevicePath(Again, (UINTN)-1, NULL) == Size &&
                       std::memcmp(Again, Path, Size) == 0;
      if (Again != NULL) FreeBuffer(Again);
      if (!ReadsBack) continue;
      EXPECT_EQ(Findings(Written), "") << Seed << " written as " << Written;
      ++Checked;
    }
    FreeBuffer(Path);
  }
  EXPECT_GT(Checked, 100u);  // the seeds were found and most read back
}

}  // namespace
