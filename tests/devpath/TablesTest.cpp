// The shape of the library's three tables as each backend holds them: counted rows, one
// terminating row, no key twice. What each row converts is the family suites' business.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/HexText.h"
#include "tests/common/NodeFixture.h"

namespace {

using testkit::Narrow;

class TablesTest : public NodeTest {};

// The rows of each table before its terminating row, counted as a reader of the table
// counts them; a table without its terminator within MAX_TABLE_ROWS counts MAX_TABLE_ROWS + 1.
template <typename ROW>
UINTN RowsBeforeTerminator(const ROW* Table) {
  UINTN Count = 0;
  while (Count <= MAX_TABLE_ROWS && Table[Count].Converter != nullptr) ++Count;
  return Count;
}

UINTN TypeNamesBeforeTerminator(const NODE_TYPE_NAME_ROW* Table) {
  UINTN Count = 0;
  while (Count <= MAX_TABLE_ROWS && Table[Count].Name != nullptr) ++Count;
  return Count;
}

TEST_P(TablesTest, NodeToTextRowsAreDistinctAndEndAfterTheirCount) {
  const UINTN Count = RowsBeforeTerminator(NodeToTextRows());
  ASSERT_EQ(RowsBeforeTerminator(Library->NodeToTextTable), Count);
  std::set<std::pair<UINT8, UINT8>> Seen;
  for (UINTN Index = 0; Index < Count; ++Index) {
    SCOPED_TRACE(Index);
    const NODE_TO_TEXT_ROW& Row = Library->NodeToTextTable[Index];
    EXPECT_NE(Row.Converter, nullptr);
    EXPECT_TRUE(Seen.insert({Row.Type, Row.SubType}).second) << "duplicate row";
  }
  EXPECT_EQ(Library->NodeToTextTable[Count].Type, 0);
  EXPECT_EQ(Library->NodeToTextTable[Count].SubType, 0);
  // The end of the entire path has no row: it ends the path.
  EXPECT_EQ(Seen.count({END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE}), 0u);
}

TEST_P(TablesTest, TextToNodeKeywordsAreDistinctAndEndAfterTheirCount) {
  const UINTN Count = RowsBeforeTerminator(TextToNodeRows());
  ASSERT_EQ(RowsBeforeTerminator(Library->TextToNodeTable), Count);
  std::set<std::string> Seen;
  for (UINTN Index = 0; Index < Count; ++Index) {
    SCOPED_TRACE(Index);
    const TEXT_TO_NODE_ROW& Row = Library->TextToNodeTable[Index];
    ASSERT_NE(Row.Keyword, nullptr);
    EXPECT_NE(Narrow(Row.Keyword), "");
    EXPECT_NE(Row.Converter, nullptr);
    EXPECT_TRUE(Seen.insert(Narrow(Row.Keyword)).second) << "duplicate keyword " << Narrow(Row.Keyword);
  }
  EXPECT_EQ(Library->TextToNodeTable[Count].Keyword, nullptr);
}

TEST_P(TablesTest, TypeNamesAreDistinctKeywordsAndEndAfterTheirCount) {
  const UINTN Count = TypeNamesBeforeTerminator(NodeTypeNameRows());
  ASSERT_EQ(TypeNamesBeforeTerminator(Library->NodeTypeNameTable), Count);
  std::set<UINT8> Seen;
  for (UINTN Index = 0; Index < Count; ++Index) {
    SCOPED_TRACE(Index);
    const NODE_TYPE_NAME_ROW& Row = Library->NodeTypeNameTable[Index];
    ASSERT_NE(Row.Name, nullptr);
    EXPECT_TRUE(Seen.insert(Row.Type).second) << "duplicate type " << (int)Row.Type;
    // The generic form is read back through the keyword of the same name.
    EXPECT_NE(FindKeyword(Narrow(Row.Name)), nullptr) << Narrow(Row.Name);
  }
  EXPECT_EQ(Library->NodeTypeNameTable[Count].Type, 0);
}

// The rows keep their places, which callers may rely on: the node keys and the keywords
// of each backend's tables, in order, and no more of them. The places are given by each
// family's table, so a kind given another's place, or none, is caught here.
TEST_P(TablesTest, RowsKeepTheirPlaces) {
  const std::vector<std::pair<UINT8, UINT8>> kNodeKeys = {
      {HARDWARE_DEVICE_PATH, HW_PCI_DP}, {HARDWARE_DEVICE_PATH, HW_PCCARD_DP}, {HARDWARE_DEVICE_PATH, HW_MEMMAP_DP},
      {HARDWARE_DEVICE_PATH, HW_VENDOR_DP}, {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP},
      {HARDWARE_DEVICE_PATH, HW_BMC_DP},
      {ACPI_DEVICE_PATH, ACPI_DP}, {ACPI_DEVICE_PATH, ACPI_EXTENDED_DP}, {ACPI_DEVICE_PATH, ACPI_ADR_DP},
      {MESSAGING_DEVICE_PATH, MSG_ATAPI_DP}, {MESSAGING_DEVICE_PATH, MSG_SCSI_DP},
      {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP}, {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP},
      {MESSAGING_DEVICE_PATH, MSG_SASEX_DP}, {MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP},
      {MESSAGING_DEVICE_PATH, MSG_UFS_DP}, {MESSAGING_DEVICE_PATH, MSG_SD_DP}, {MESSAGING_DEVICE_PATH, MSG_EMMC_DP},
      {MESSAGING_DEVICE_PATH, MSG_1394_DP}, {MESSAGING_DEVICE_PATH, MSG_USB_DP},
      {MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP}, {MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP},
      {MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP}, {MESSAGING_DEVICE_PATH, MSG_SATA_DP},
      {MESSAGING_DEVICE_PATH, MSG_I2O_DP}, {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP},
      {MESSAGING_DEVICE_PATH, MSG_IPV4_DP}, {MESSAGING_DEVICE_PATH, MSG_IPV6_DP},
      {MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP}, {MESSAGING_DEVICE_PATH, MSG_UART_DP},
      {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP}, {MESSAGING_DEVICE_PATH, MSG_ISCSI_DP},
      {MESSAGING_DEVICE_PATH, MSG_VLAN_DP}, {MESSAGING_DEVICE_PATH, MSG_DNS_DP}, {MESSAGING_DEVICE_PATH, MSG_URI_DP},
      {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP}, {MESSAGING_DEVICE_PATH, MSG_WIFI_DP},
      {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP},
      {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP}, {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP},
      {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP}, {MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP},
      {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP}, {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP},
      {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP}, {MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP},
      {MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP},
      {BBS_DEVICE_PATH, BBS_BBS_DP},
      {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE},
  };
  const std::vector<std::string> kKeywords = {
      "Path", "HardwarePath", "Pci", "PcCard", "MemoryMapped", "VenHw", "Ctrl", "BMC", "AcpiPath", "Acpi", "PciRoot",
      "PcieRoot", "Floppy", "Keyboard", "Serial", "ParallelPort", "AcpiEx", "AcpiExp", "AcpiAdr", "Msg", "Ata",
      "Scsi", "Fibre", "FibreEx", "I1394", "USB", "I2O", "Infiniband", "VenMsg", "VenPcAnsi", "VenVt100",
      "VenVt100Plus", "VenUtf8", "UartFlowCtrl", "SAS", "SasEx", "NVMe", "UFS", "SD", "eMMC", "DebugPort", "MAC",
      "IPv4", "IPv6", "Uart", "UsbClass", "UsbAudio", "UsbCDCControl", "UsbHID", "UsbImage", "UsbPrinter",
      "UsbMassStorage", "UsbHub", "UsbCDCData", "UsbSmartCard", "UsbVideo", "UsbDiagnostic", "UsbWireless",
      "UsbDeviceFirmwareUpdate", "UsbIrdaBridge", "UsbTestAndMeasurement", "UsbWwid", "Unit", "iSCSI", "Vlan", "Dns",
      "Uri", "Bluetooth", "Wi-Fi", "BluetoothLE", "MediaPath", "HD", "CDROM", "VenMedia", "Media", "Fv", "FvFile",
      "Offset", "RamDisk", "VirtualDisk", "VirtualCD", "PersistentVirtualDisk", "PersistentVirtualCD", "BbsPath",
      "BBS", "Sata",
  };
  ASSERT_EQ(RowsBeforeTerminator(Library->NodeToTextTable), kNodeKeys.size());
  for (UINTN Index = 0; Index < kNodeKeys.size(); ++Index) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Library->NodeToTextTable[Index].Type, kNodeKeys[Index].first);
    EXPECT_EQ(Library->NodeToTextTable[Index].SubType, kNodeKeys[Index].second);
  }
  ASSERT_EQ(RowsBeforeTerminator(Library->TextToNodeTable), kKeywords.size());
  for (UINTN Index = 0; Index < kKeywords.size(); ++Index) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Narrow(Library->TextToNodeTable[Index].Keyword), kKeywords[Index]);
  }
}

// A node without a row of its own is written in the generic form, under its type's name:
// the first and the last named type, and beside them types without a name, which fall
// back to Path. Each text reads back to the node.
TEST_P(TablesTest, ANodeWithoutARowTakesItsTypesNameOrPath) {
  struct Case {
    int line;
    const char* Node;
    const char* Text;
  };
  const Case kCases[] = {
      {__LINE__, "00 01 04 00", "Path(0x0,0x1)"},
      {__LINE__, "01 FF 05 00 AB", "HardwarePath(0xFF,AB)"},
      {__LINE__, "05 02 04 00", "BbsPath(0x2)"},
      {__LINE__, "06 01 06 00 01 02", "Path(0x6,0x1,0102)"},
      {__LINE__, "7E FF 04 00", "Path(0x7E,0xFF)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = testkit::Hex(c.Node);
    ASSERT_EQ(FindRow(Node[0], Node[1]), nullptr) << "the node has a row of its own";
    CHAR16* Text = Library->DeviceNodeToText((const EFI_DEVICE_PATH_PROTOCOL*)Node.data(), FALSE, FALSE);
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Narrow(Text), c.Text);
    Library->FreeResult(Text);
    EXPECT_EQ(testkit::HexOf(NodeFromText(c.Text)), testkit::HexOf(Node));
  }
}

// The indexes answer what a scan of the table in row order answers, for every node key and
// for every keyword, its prefixes and near misses.
TEST(TableIndexHostOnlyTest, FindsTheRowAScanFinds) {
  for (UINTN Type = 0; Type < 256; ++Type) {
    for (UINTN SubType = 0; SubType < 256; ++SubType) {
      const NODE_TO_TEXT_ROW* Scanned = NodeToTextRows();
      while (Scanned->Converter != NULL && (Scanned->Type != Type || Scanned->SubType != SubType)) ++Scanned;
      const NODE_TO_TEXT_ROW* Found = FindNodeToTextRow((UINT8)Type, (UINT8)SubType);
      ASSERT_EQ(Found, Scanned->Converter != NULL ? Scanned : nullptr) << "type " << Type << " subtype " << SubType;
    }
  }
  std::set<std::u16string> Texts = {u"", u"X", u"Pcix", u"pci"};
  for (const TEXT_TO_NODE_ROW* Row = TextToNodeRows(); Row->Keyword != NULL; ++Row) {
    std::u16string Keyword = (const char16_t*)Row->Keyword;
    for (UINTN Length = 0; Length <= Keyword.size(); ++Length) Texts.insert(Keyword.substr(0, Length));
    Texts.insert(Keyword + u"s");
    Texts.insert(u"x" + Keyword);
  }
  for (const std::u16string& Text : Texts) {
    SCOPED_TRACE(Narrow(Text.c_str()));
    const TEXT_TO_NODE_ROW* Scanned = TextToNodeRows();
    while (Scanned->Keyword != NULL && std::u16string((const char16_t*)Scanned->Keyword) != Text) ++Scanned;
    // The keyword is read only up to its length: what follows it is the rest of a path text.
    std::u16string Followed = Text + u"(1)/Pci(0,0)";
    const TEXT_TO_NODE_ROW* Found = FindTextToNodeRow((const CHAR16*)Followed.c_str(), Text.size());
    EXPECT_EQ(Found, Scanned->Keyword != NULL ? Scanned : nullptr);
  }
}

RUN_ON_EVERY_BACKEND(TablesTest);

}  // namespace
