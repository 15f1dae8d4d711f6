#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "devpath/DevicePath.h"
#include "tests/common/NodeFixture.h"

namespace {

using nodetest::Narrow;

TEST(TablesTest, NodeToTextRowsAreInOrderAndEndAfterFortyNine) {
  const std::pair<UINT8, UINT8> kRows[NODE_TO_TEXT_ROW_COUNT] = {
      {0x01, 0x01}, {0x01, 0x02}, {0x01, 0x03}, {0x01, 0x04}, {0x01, 0x05}, {0x01, 0x06}, {0x02, 0x01},
      {0x02, 0x02}, {0x02, 0x03}, {0x03, 0x01}, {0x03, 0x02}, {0x03, 0x03}, {0x03, 0x15}, {0x03, 0x16},
      {0x03, 0x17}, {0x03, 0x19}, {0x03, 0x1A}, {0x03, 0x1D}, {0x03, 0x04}, {0x03, 0x05}, {0x03, 0x10},
      {0x03, 0x11}, {0x03, 0x0F}, {0x03, 0x12}, {0x03, 0x06}, {0x03, 0x0B}, {0x03, 0x0C}, {0x03, 0x0D},
      {0x03, 0x09}, {0x03, 0x0E}, {0x03, 0x0A}, {0x03, 0x13}, {0x03, 0x14}, {0x03, 0x1F}, {0x03, 0x18},
      {0x03, 0x1B}, {0x03, 0x1C}, {0x03, 0x1E}, {0x04, 0x01}, {0x04, 0x02}, {0x04, 0x03}, {0x04, 0x05},
      {0x04, 0x04}, {0x04, 0x07}, {0x04, 0x06}, {0x04, 0x08}, {0x04, 0x09}, {0x05, 0x01}, {0x7F, 0x01},
  };
  std::set<std::pair<UINT8, UINT8>> Seen;
  for (UINTN Index = 0; Index < NODE_TO_TEXT_ROW_COUNT; ++Index) {
    SCOPED_TRACE(Index);
    const NODE_TO_TEXT_ROW& Row = NodeToTextTable[Index];
    EXPECT_EQ(Row.Type, kRows[Index].first);
    EXPECT_EQ(Row.SubType, kRows[Index].second);
    EXPECT_NE(Row.Converter, nullptr);
    EXPECT_TRUE(Seen.insert({Row.Type, Row.SubType}).second) << "duplicate row";
  }
  EXPECT_EQ(NodeToTextTable[NODE_TO_TEXT_ROW_COUNT].Converter, nullptr);
  // The end of the entire path has no row: it ends the path.
  EXPECT_EQ(Seen.count({0x7F, 0xFF}), 0u);
  // The three vendor kinds share one converter.
  EXPECT_EQ(NodeToTextTable[3].Converter, NodeToTextTable[30].Converter);
  EXPECT_EQ(NodeToTextTable[3].Converter, NodeToTextTable[40].Converter);
}

TEST(TablesTest, TextToNodeKeywordsAreInOrderDistinctAndEndAfterEightySix) {
  const char* const kKeywords[TEXT_TO_NODE_ROW_COUNT] = {
      "Path", "HardwarePath", "Pci", "PcCard", "MemoryMapped", "VenHw", "Ctrl", "BMC", "AcpiPath", "Acpi",
      "PciRoot", "PcieRoot", "Floppy", "Keyboard", "Serial", "ParallelPort", "AcpiEx", "AcpiExp", "AcpiAdr",
      "Msg", "Ata", "Scsi", "Fibre", "FibreEx", "I1394", "USB", "I2O", "Infiniband", "VenMsg", "VenPcAnsi",
      "VenVt100", "VenVt100Plus", "VenUtf8", "UartFlowCtrl", "SAS", "SasEx", "NVMe", "UFS", "SD", "eMMC",
      "DebugPort", "MAC", "IPv4", "IPv6", "Uart", "UsbClass", "UsbAudio", "UsbCDCControl", "UsbHID",
      "UsbImage", "UsbPrinter", "UsbMassStorage", "UsbHub", "UsbCDCData", "UsbSmartCard", "UsbVideo",
      "UsbDiagnostic", "UsbWireless", "UsbDeviceFirmwareUpdate", "UsbIrdaBridge", "UsbTestAndMeasurement",
      "UsbWwid", "Unit", "iSCSI", "Vlan", "Dns", "Uri", "Bluetooth", "Wi-Fi", "BluetoothLE", "MediaPath",
      "HD", "CDROM", "VenMedia", "Media", "Fv", "FvFile", "Offset", "RamDisk", "VirtualDisk", "VirtualCD",
      "PersistentVirtualDisk", "PersistentVirtualCD", "BbsPath", "BBS", "Sata",
  };
  std::set<std::string> Seen;
  for (UINTN Index = 0; Index < TEXT_TO_NODE_ROW_COUNT; ++Index) {
    SCOPED_TRACE(Index);
    const TEXT_TO_NODE_ROW& Row = TextToNodeTable[Index];
    ASSERT_NE(Row.Keyword, nullptr);
    EXPECT_EQ(Narrow(Row.Keyword), kKeywords[Index]);
    EXPECT_NE(Row.Converter, nullptr);
    EXPECT_TRUE(Seen.insert(Narrow(Row.Keyword)).second) << "duplicate keyword";
  }
  EXPECT_EQ(TextToNodeTable[TEXT_TO_NODE_ROW_COUNT].Keyword, nullptr);
  EXPECT_EQ(TextToNodeTable[TEXT_TO_NODE_ROW_COUNT].Converter, nullptr);
}

TEST(TablesTest, TypeNamesAreTheGenericKeywordsAndEndAfterFive) {
  struct Case {
    int line;
    UINT8 Type;
    const char* Name;
  };
  const Case kCases[NODE_TYPE_NAME_ROW_COUNT] = {
      {__LINE__, 0x01, "HardwarePath"}, {__LINE__, 0x02, "AcpiPath"}, {__LINE__, 0x03, "Msg"},
      {__LINE__, 0x04, "MediaPath"},    {__LINE__, 0x05, "BbsPath"},
  };
  for (UINTN Index = 0; Index < NODE_TYPE_NAME_ROW_COUNT; ++Index) {
    const Case& c = kCases[Index];
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NodeTypeNameTable[Index].Type, c.Type);
    ASSERT_NE(NodeTypeNameTable[Index].Name, nullptr);
    EXPECT_EQ(Narrow(NodeTypeNameTable[Index].Name), c.Name);
    EXPECT_NE(nodetest::FindKeyword(c.Name), nullptr);
  }
  EXPECT_EQ(NodeTypeNameTable[NODE_TYPE_NAME_ROW_COUNT].Name, nullptr);
}

TEST(TablesTest, TheEndNodeIsSevenFFourBytes) {
  const UINT8* Bytes = (const UINT8*)&EndDevicePath;
  EXPECT_EQ(Bytes[0], 0x7F);
  EXPECT_EQ(Bytes[1], 0xFF);
  EXPECT_EQ(Bytes[2], 0x04);
  EXPECT_EQ(Bytes[3], 0x00);
  EXPECT_TRUE(IsEndOfPath(&EndDevicePath));
}

}  // namespace
