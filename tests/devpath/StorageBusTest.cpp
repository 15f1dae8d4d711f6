// Storage and bus nodes: ATAPI, SCSI, Fibre Channel (Ex), 1394, USB, I2O, InfiniBand,
// SATA, NVMe, UFS, SD, eMMC, and SAS in its vendor and extended forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/NodeFixture.h"

namespace {

using testkit::Hex;
using testkit::HexOf;
using testkit::PutLittleEndian;

// Every test here is a TEST_P, so it runs once for each parameter the suite is instantiated with
// and must not assume a particular backend. The conversions come from NodeTest; only the flag pair
// needed for SAS text is added.
class StorageBusTest : public NodeTest {
 protected:
  // A messaging vendor node carrying the SAS GUID takes the SAS form with shortcuts.
  std::string SasText(const std::vector<UINT8>& Node) { return ToText(Node, false, true); }
};

// Appends the eight bytes from most to least significant: 0x1122 becomes 00 00 00 00 00 00 11 22.
// SasExNode needs this order for its Address and Lun, where SasNode uses PutLittleEndian.
void PutBig(std::vector<UINT8>& Bytes, UINT64 Value) {
  // Index has to be signed: it ends the loop by reaching -1, which an unsigned counter would never
  // do.
  for (int Index = 7; Index >= 0; --Index) Bytes.push_back((UINT8)(Value >> (8 * Index)));
}

// The GUID in the order its bytes have in the node, so SasNode can insert it unchanged and the
// truncated-node test can expect the same bytes as plain hexadecimal.
const char kSasGuidBytes[] = "B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D";

// Builds the expected vendor node independently of the code under test. The parameters follow the
// order of the text form, not that of the bytes: Reserved is last here but stored first after the
// GUID, and Port comes before Topology here but is stored after it.
std::vector<UINT8> SasNode(UINT64 Address, UINT64 Lun, UINT16 Port, UINT16 Topology, UINT32 Reserved) {
  // The Length 2C 00 is 44, little-endian: 4 header + 16 GUID + 4 Reserved + 8 Address + 8 Lun + 2
  // Topology + 2 Port. It is written by hand, so it has to change with any field.
  std::vector<UINT8> Bytes = Hex("03 0A 2C 00");
  std::vector<UINT8> Guid = Hex(kSasGuidBytes);
  Bytes.insert(Bytes.end(), Guid.begin(), Guid.end());
  PutLittleEndian(&Bytes, Reserved, 4);
  PutLittleEndian(&Bytes, Address, 8);
  PutLittleEndian(&Bytes, Lun, 8);
  // Topology 0x0071 with Port 2 gives 71 00 02 00. Swapping these two lines would still yield 44
  // bytes, but with the fields exchanged.
  PutLittleEndian(&Bytes, Topology, 2);
  PutLittleEndian(&Bytes, Port, 2);
  return Bytes;
}

// The extended form has no GUID and no Reserved field, so its Length is 0x18 = 4 + 8 + 8 + 2 + 2.
// Byte order is mixed: Address and Lun are big-endian, Topology and Port little-endian.
std::vector<UINT8> SasExNode(UINT64 Address, UINT64 Lun, UINT16 Port, UINT16 Topology) {
  std::vector<UINT8> Bytes = Hex("03 16 18 00");
  PutBig(Bytes, Address);
  PutBig(Bytes, Lun);
  PutLittleEndian(&Bytes, Topology, 2);
  PutLittleEndian(&Bytes, Port, 2);
  return Bytes;
}

// A well-formed node of every kind, and its text.
struct Sample {
  // Holds the row's own source line, which the loops pass to SCOPED_TRACE so that a failure names
  // the row and not just the shared EXPECT.
  int line;
  // Hexadecimal bytes starting with the four-byte header: type, subtype, then Length with its low
  // byte first. Spaces only group the digits, so "01 00" and "0100" are the same two bytes.
  const char* Node;
  const char* Text;
};
// Four tests share these rows, so a new row must satisfy them all: it converts exactly in both
// directions, which needs zero in bytes the text does not show; it has no trailing bytes, since
// one byte less must fall back to the generic form; and its text must cost a single allocation.
const Sample kSamples[] = {
    {__LINE__, "03 01 08 00 01 01 03 00", "Ata(Secondary,Slave,0x3)"},
    {__LINE__, "03 02 08 00 34 12 FF FF", "Scsi(0x1234,0xFFFF)"},
    {__LINE__, "03 03 18 00 00000000 8877665544332211 0100000000000000", "Fibre(0x1122334455667788,0x1)"},
    {__LINE__, "03 15 18 00 00000000 0000000000001122 0000000000000000",
     "FibreEx(0x0000000000001122,0x0000000000000000)"},
    {__LINE__, "03 16 18 00 5000C50012345678 0000000000000001 7100 0200",
     "SasEx(0x5000C50012345678,0x0000000000000001,0x2,SATA,External,Expanded,0)"},
    {__LINE__, "03 17 10 00 01000000 0807060504030201", "NVMe(0x1,01-02-03-04-05-06-07-08)"},
    {__LINE__, "03 19 06 00 01 FF", "UFS(0x1,0xFF)"},
    {__LINE__, "03 1A 05 00 07", "SD(0x7)"},
    {__LINE__, "03 1D 05 00 0A", "eMMC(0xA)"},
    {__LINE__, "03 04 10 00 00000000 EFCDAB8967452301", "I1394(0123456789ABCDEF)"},
    {__LINE__, "03 05 06 00 02 03", "USB(0x2,0x3)"},
    {__LINE__, "03 12 0A 00 0100 FFFF 0200", "Sata(0x1,0xFFFF,0x2)"},
    {__LINE__, "03 06 08 00 78563412", "I2O(0x12345678)"},
    {__LINE__,
     "03 09 30 00 01000000 78563412BC9AF0DE1122334455667788 1000000000000000 2000000000000000 3000000000000000",
     "Infiniband(0x1,12345678-9ABC-DEF0-1122-334455667788,0x10,0x20,0x30)"},
};

// Checks the writing direction only, so it can hold nodes whose text loses information, such as
// set reserved bytes or trailing data. Those rows could not stand in kSamples, which must also
// convert back.
TEST_P(StorageBusTest, NodesToText) {
  struct Case {
    int line;
    const char* Node;
    // Passed straight to ToText. Among these rows only ATAPI changes with it: the same node gives
    // "Ata(Secondary,Slave,0x3)" when false and "Ata(0x3)" when true.
    bool DisplayOnly;
    bool AllowShortcuts;
    const char* Text;
  };
  // The Fibre and FibreEx rows with FFFFFFFF after the header show that those four bytes never
  // reach the text. In the NVMe row the stored bytes 00 00 00 00 00 CC BB AA are printed
  // backwards, hence AA-BB-CC first and the zeros last.
  const Case kCases[] = {
      // ATAPI: only 1 selects Secondary or Slave; the display form keeps the LUN alone.
      {__LINE__, "03 01 08 00 01 01 03 00", false, false, "Ata(Secondary,Slave,0x3)"},
      {__LINE__, "03 01 08 00 01 01 03 00", true, false, "Ata(0x3)"},
      {__LINE__, "03 01 08 00 01 01 03 00", true, true, "Ata(0x3)"},
      {__LINE__, "03 01 08 00 01 00 05 00", false, true, "Ata(Secondary,Master,0x5)"},
      {__LINE__, "03 01 08 00 00 00 00 00", false, false, "Ata(Primary,Master,0x0)"},
      {__LINE__, "03 01 08 00 02 02 34 12", false, false, "Ata(Primary,Master,0x1234)"},
      {__LINE__, "03 01 08 00 FF 01 FF FF", false, false, "Ata(Primary,Slave,0xFFFF)"},
      // The other kinds ignore both flags.
      {__LINE__, "03 02 08 00 34 12 FF FF", true, true, "Scsi(0x1234,0xFFFF)"},
      {__LINE__, "03 03 18 00 00000000 0000000000000000 0000000000000000", false, false, "Fibre(0x0,0x0)"},
      {__LINE__, "03 03 18 00 FFFFFFFF FFFFFFFFFFFFFFFF 0100000000000000", true, false,
       "Fibre(0xFFFFFFFFFFFFFFFF,0x1)"},
      // Fibre Channel Ex: the bytes in memory order, sixteen digits each.
      {__LINE__, "03 15 18 00 00000000 0102030405060708 F1F2F3F4F5F6F7F8", false, false,
       "FibreEx(0x0102030405060708,0xF1F2F3F4F5F6F7F8)"},
      {__LINE__, "03 15 18 00 FFFFFFFF 0000000000000000 00000000000000FF", true, true,
       "FibreEx(0x0000000000000000,0x00000000000000FF)"},
      // NVMe: the identifier from its last byte down.
      {__LINE__, "03 17 10 00 FFFFFFFF 0000000000CCBBAA", false, false, "NVMe(0xFFFFFFFF,AA-BB-CC-00-00-00-00-00)"},
      {__LINE__, "03 17 10 00 00000000 0000000000000000", true, true, "NVMe(0x0,00-00-00-00-00-00-00-00)"},
      // 1394: always sixteen hexadecimal digits, no 0x.
      {__LINE__, "03 04 10 00 00000000 3412000000000000", false, false, "I1394(0000000000001234)"},
      {__LINE__, "03 04 10 00 00000000 0000000000000000", false, false, "I1394(0000000000000000)"},
      // SATA: 0xFFFF is a number like any other.
      {__LINE__, "03 12 0A 00 0100 0000 0200", false, false, "Sata(0x1,0x0,0x2)"},
      {__LINE__, "03 12 0A 00 FFFF FFFF FFFF", true, true, "Sata(0xFFFF,0xFFFF,0xFFFF)"},
      {__LINE__, "03 09 30 00 FFFFFFFF 00000000000000000000000000000000 FFFFFFFFFFFFFFFF 00 00 00 00 00 00 00 00 "
                 "0100000000000000",
       false, false, "Infiniband(0xFFFFFFFF,00000000-0000-0000-0000-000000000000,0xFFFFFFFFFFFFFFFF,0x0,0x1)"},
      {__LINE__, "03 19 06 00 00 00", false, false, "UFS(0x0,0x0)"},
      {__LINE__, "03 05 06 00 FF 00", false, false, "USB(0xFF,0x0)"},
      // Bytes after the fixed fields of a longer node are not shown.
      {__LINE__, "03 01 09 00 01 01 03 00 EE", false, false, "Ata(Secondary,Slave,0x3)"},
      {__LINE__, "03 1A 06 00 07 EE", false, false, "SD(0x7)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(Hex(c.Node), c.DisplayOnly, c.AllowShortcuts), c.Text);
  }
  // The samples go through ToText without flags, so their texts are the ones its defaults give.
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(ToText(Hex(s.Node)), s.Text);
  }
}

// Checks the reading direction, including texts the writer would never produce: decimal numbers,
// missing or surplus parameters, misspelt words and values too large for their field.
TEST_P(StorageBusTest, TextsToNodes) {
  struct Case {
    int line;
    const char* Text;
    const char* Node;
  };
  // Oversized numbers behave in two ways. A value that fits 64 bits is cut to its field, so 257 =
  // 0x101 becomes 01 in a byte; one beyond 64 bits becomes all ones, as 18446744073709551616 does
  // for Fibre. In NVMe an empty piece still takes up its place: "-ff--1" stores 00 at offset 15,
  // FF at 14, 00 at 13 and 01 at 12. A ninth piece is dropped.
  const Case kCases[] = {
      // ATAPI: whole, case-sensitive words; anything else is a number cut to its field.
      {__LINE__, "Ata(Secondary,Slave,3)", "03 01 08 00 01 01 03 00"},
      {__LINE__, "Ata(Primary,Master,0x10)", "03 01 08 00 00 00 10 00"},
      {__LINE__, "Ata(2,0,0)", "03 01 08 00 02 00 00 00"},
      {__LINE__, "Ata( Secondary,Master,0)", "03 01 08 00 00 00 00 00"},
      {__LINE__, "Ata(secondary,slave,0)", "03 01 08 00 00 00 00 00"},
      {__LINE__, "Ata(SecondaryX,Slave ,0)", "03 01 08 00 00 00 00 00"},
      {__LINE__, "Ata(257,0x102,65537)", "03 01 08 00 01 02 01 00"},
      {__LINE__, "Ata(3)", "03 01 08 00 03 00 00 00"},  // the display form's LUN lands in PrimarySecondary
      {__LINE__, "Scsi(0x1234,65535)", "03 02 08 00 34 12 FF FF"},
      {__LINE__, "Scsi(65536,0x1FFFF)", "03 02 08 00 00 00 FF FF"},
      {__LINE__, "Fibre(0x1122334455667788,1)", "03 03 18 00 00000000 8877665544332211 0100000000000000"},
      {__LINE__, "Fibre(18446744073709551616,0X10)", "03 03 18 00 00000000 FFFFFFFFFFFFFFFF 1000000000000000"},
      // Fibre Channel Ex: the value stored most significant byte first.
      {__LINE__, "FibreEx(0x1122,0)", "03 15 18 00 00000000 0000000000001122 0000000000000000"},
      {__LINE__, "FibreEx(4386,0x0102030405060708)", "03 15 18 00 00000000 0000000000001122 0102030405060708"},
      {__LINE__, "FibreEx(0xFFFFFFFFFFFFFFFF,1)", "03 15 18 00 00000000 FFFFFFFFFFFFFFFF 0000000000000001"},
      // 1394: always hexadecimal, with or without 0x.
      {__LINE__, "I1394(1234)", "03 04 10 00 00000000 3412000000000000"},
      {__LINE__, "I1394(0x1234)", "03 04 10 00 00000000 3412000000000000"},
      {__LINE__, "I1394(10)", "03 04 10 00 00000000 1000000000000000"},
      {__LINE__, "I1394(abcdef)", "03 04 10 00 00000000 EFCDAB0000000000"},
      {__LINE__, "USB(2,3)", "03 05 06 00 02 03"},
      {__LINE__, "USB(256,0x1FF)", "03 05 06 00 00 FF"},
      {__LINE__, "I2O(0x100000001)", "03 06 08 00 01000000"},
      {__LINE__, "Infiniband(0x1,12345678-9ABC-DEF0-1122-334455667788,16,0x20,48)",
       "03 09 30 00 01000000 78563412BC9AF0DE1122334455667788 1000000000000000 2000000000000000 3000000000000000"},
      {__LINE__, "Infiniband(0x1,12345678-9abc-def0-1122-33445566778,1,2,3)",  // one digit short
       "03 09 30 00 01000000 00000000000000000000000000000000 0100000000000000 0200000000000000 0300000000000000"},
      // SATA: only an empty port multiplier parameter gives 0xFFFF.
      {__LINE__, "Sata(1,,2)", "03 12 0A 00 0100 FFFF 0200"},
      {__LINE__, "Sata(1,0,2)", "03 12 0A 00 0100 0000 0200"},
      {__LINE__, "Sata(1)", "03 12 0A 00 0100 FFFF 0000"},
      {__LINE__, "Sata(1, ,2)", "03 12 0A 00 0100 0000 0200"},
      {__LINE__, "Sata(0x10000,0x1FFFF,65537)", "03 12 0A 00 0000 FFFF 0100"},
      // NVMe: the first piece is the most significant byte, stored at offset 15.
      {__LINE__, "NVMe(1,01-02-03-04-05-06-07-08)", "03 17 10 00 01000000 0807060504030201"},
      {__LINE__, "NVMe(1,aa-bb-cc)", "03 17 10 00 01000000 0000000000CCBBAA"},
      {__LINE__, "NVMe(2,123-0x45-ff)", "03 17 10 00 02000000 0000000000FF4523"},
      {__LINE__, "NVMe(1,01-02-03-04-05-06-07-08-09)", "03 17 10 00 01000000 0807060504030201"},
      {__LINE__, "NVMe(1,-ff--1)", "03 17 10 00 01000000 0000000001 00 FF 00"},
      {__LINE__, "NVMe(1,g1-1g)", "03 17 10 00 01000000 000000000000 01 00"},
      {__LINE__, "NVMe(0x100000001,FFFFFFFFFFFFFFFFF)", "03 17 10 00 01000000 00000000000000FF"},
      {__LINE__, "UFS(1,0x1FF)", "03 19 06 00 01 FF"},
      {__LINE__, "SD(0x1FF)", "03 1A 05 00 FF"},
      {__LINE__, "eMMC(3)", "03 1D 05 00 03"},
      {__LINE__, "SasEx(0x5000C50012345678,1,2,SATA,External,Expanded,0)",
       "03 16 18 00 5000C50012345678 0000000000000001 7100 0200"},
      {__LINE__, "SasEx(1311768467463790320,0x10,65537,SAS,Internal,Direct,3)",
       "03 16 18 00 123456789ABCDEF0 0000000000000010 0202 0100"},
      // No parameters: every field 0 but the SATA port multiplier and the SAS GUID.
      {__LINE__, "Ata()", "03 01 08 00 00 00 00 00"},
      {__LINE__, "Scsi()", "03 02 08 00 00 00 00 00"},
      {__LINE__, "Fibre()", "03 03 18 00 00000000 0000000000000000 0000000000000000"},
      {__LINE__, "FibreEx()", "03 15 18 00 00000000 0000000000000000 0000000000000000"},
      {__LINE__, "I1394()", "03 04 10 00 00000000 0000000000000000"},
      {__LINE__, "USB()", "03 05 06 00 00 00"},
      {__LINE__, "I2O()", "03 06 08 00 00000000"},
      {__LINE__, "Infiniband()",
       "03 09 30 00 00000000 00000000000000000000000000000000 0000000000000000 0000000000000000 0000000000000000"},
      {__LINE__, "Sata()", "03 12 0A 00 0000 FFFF 0000"},
      {__LINE__, "NVMe()", "03 17 10 00 00000000 0000000000000000"},
      {__LINE__, "UFS()", "03 19 06 00 00 00"},
      {__LINE__, "SD()", "03 1A 05 00 00"},
      {__LINE__, "eMMC()", "03 1D 05 00 00"},
      {__LINE__, "SasEx()", "03 16 18 00 0000000000000000 0000000000000000 0000 0000"},
      {__LINE__, "SAS()",
       "03 0A 2C 00 B4DD87D48B00D911AFDC001083FFCA4D 00000000 0000000000000000 0000000000000000 0000 0000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT8> Node = NodeFromText(c.Text);
    // Both sides are compared as hexadecimal text, so a mismatch prints readable bytes, and the
    // spacing used in the table does not matter.
    EXPECT_EQ(HexOf(Node), HexOf(Hex(c.Node)));
    // The Length in the header has to equal the number of bytes returned. The size test keeps an
    // empty or tiny result from being indexed out of range; the comparison above has already
    // reported that case.
    if (Node.size() >= 4) EXPECT_EQ((size_t)(Node[2] | (Node[3] << 8)), Node.size());
  }
}

// Both SAS forms carry the same topology word, so each row is checked through both. As the rows
// show, bits 0-3 give the number of topology bytes, bit 4 selects SATA, bit 5 External, bit 6
// Expanded, and bits 8-15 hold the drive bay less one.
TEST_P(StorageBusTest, SasFormsWriteEveryTopologyCase) {
  struct Case {
    int line;
    UINT16 Topology;
    const char* Text;  // the SAS Ex pieces; the SAS form adds a comma
  };
  // Tracing 0xFF72: the low four bits are 2, so a drive bay follows; bits 4, 5 and 6 are set,
  // giving SATA, External and Expanded; the bay is 0xFF + 1 = 0x100, which no longer fits in a
  // byte. Bay 0 is written as a bare 0, other bays with 0x.
  const Case kCases[] = {
      // Bits 0-3 and 7 clear: no topology, whatever the other bits hold.
      {__LINE__, 0x0000, "NoTopology,0,0,0"},
      {__LINE__, 0x0070, "NoTopology,0,0,0"},
      {__LINE__, 0xFF70, "NoTopology,0,0,0"},
      {__LINE__, 0x0100, "NoTopology,0,0,0"},
      // A reserved amount or bit 7: the raw word.
      {__LINE__, 0x0003, "0x3,0,0,0"},
      {__LINE__, 0x00FF, "0xFF,0,0,0"},
      {__LINE__, 0x0080, "0x80,0,0,0"},
      {__LINE__, 0x0085, "0x85,0,0,0"},
      {__LINE__, 0x0081, "0x81,0,0,0"},
      {__LINE__, 0x0182, "0x182,0,0,0"},
      {__LINE__, 0xFFFF, "0xFFFF,0,0,0"},
      // One byte: drive bay 0.
      {__LINE__, 0x0001, "SAS,Internal,Direct,0"},
      {__LINE__, 0x0011, "SATA,Internal,Direct,0"},
      {__LINE__, 0x0021, "SAS,External,Direct,0"},
      {__LINE__, 0x0041, "SAS,Internal,Expanded,0"},
      {__LINE__, 0x0071, "SATA,External,Expanded,0"},
      {__LINE__, 0x5571, "SATA,External,Expanded,0"},  // bits 8-15 unused with one byte
      // Two bytes: the drive bay is bits 8-15 plus 1.
      {__LINE__, 0x0002, "SAS,Internal,Direct,0x1"},
      {__LINE__, 0x0202, "SAS,Internal,Direct,0x3"},
      {__LINE__, 0xFF72, "SATA,External,Expanded,0x100"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Pieces = c.Text;
    // SasEx pads Address and Lun to sixteen digits, so a Lun of 1 is 0x0000000000000001 here and
    // plain 0x1 in the SAS text below.
    EXPECT_EQ(ToText(SasExNode(0x5000C50012345678, 0x1, 0x2, c.Topology)),
              "SasEx(0x5000C50012345678,0x0000000000000001,0x2," + Pieces + ")");
    EXPECT_EQ(SasText(SasNode(0x5000C50012345678, 0x1, 0x2, c.Topology, 0x7)),
              "SAS(0x5000C50012345678,0x1,0x2," + Pieces + ",0x7)");
  }
}

// The reverse of the table above, but not its mirror: several texts here give words that would be
// written differently, such as "SAS,Internal,2,0", whose word 0x0081 is written as a raw number.
TEST_P(StorageBusTest, SasFormsReadEveryTopologyCase) {
  struct Case {
    int line;
    // May hold fewer useful pieces than four, but always all three commas, because the SAS text
    // appends its Reserved value after them and would otherwise shift it into the wrong field.
    const char* Pieces;  // device type, location, connection, drive bay
    UINT16 Topology;
  };
  // "SATA,External,Expanded,0" is 0x01 + 0x10 + 0x20 + 0x40 = 0x0071. A nonzero bay changes the
  // low bits to 2 and adds the high byte: bay 3 gives (3 - 1) << 8 | 2 = 0x0202. A numeric
  // location keeps one bit, so 3 acts as 1 and 2 as 0; a numeric connection keeps two bits, so 7
  // acts as 3 and gives 0x00C1.
  const Case kCases[] = {
      {__LINE__, "SATA,External,Expanded,0", 0x0071},
      {__LINE__, "SAS,Internal,Direct,3", 0x0202},
      {__LINE__, "SAS,Internal,Direct,0x1", 0x0002},
      {__LINE__, "SATA,Internal,Direct,256", 0xFF12},
      {__LINE__, "SAS,Internal,Direct,257", 0x0002},    // bay - 1 = 256 keeps its low 8 bits
      {__LINE__, "SAS,External,Expanded,65536", 0x0061},  // bay cut to 16 bits: 0
      {__LINE__, "SAS,,,", 0x0001},
      // Other location and connection texts are numbers, masked to their bits.
      {__LINE__, "SAS,3,Direct,0", 0x0021},
      {__LINE__, "SAS,2,Direct,0", 0x0001},
      {__LINE__, "SAS,Internal,2,0", 0x0081},  // reaches the reserved bit 7
      {__LINE__, "SAS,Internal,7,0", 0x00C1},
      {__LINE__, "SATA, External,Expanded ,0", 0x0011},
      {__LINE__, "SATA,external,EXPANDED,0", 0x0011},
      // NoTopology ignores the rest; any other device type is the raw word.
      {__LINE__, "NoTopology,External,Expanded,5", 0x0000},
      {__LINE__, "0x85,External,Expanded,5", 0x0085},
      {__LINE__, "0x70,0,0,0", 0x0070},
      {__LINE__, "65537,0,0,0", 0x0001},
      {__LINE__, " SATA,External,Expanded,0", 0x0000},
      {__LINE__, "sata,External,Expanded,0", 0x0000},
      {__LINE__, ",External,Expanded,0", 0x0000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Pieces = c.Pieces;
    EXPECT_EQ(HexOf(NodeFromText("SAS(0x5000C50012345678,1,2," + Pieces + ",7)")),
              HexOf(SasNode(0x5000C50012345678, 1, 2, c.Topology, 7)));
    EXPECT_EQ(HexOf(NodeFromText("SasEx(0x5000C50012345678,1,2," + Pieces + ")")),
              HexOf(SasExNode(0x5000C50012345678, 1, 2, c.Topology)));
  }
}

// Covers what the topology table holds constant: Address, Lun, Port and Reserved, with oversized,
// missing and surplus parameters.
TEST_P(StorageBusTest, SasReadsItsOtherFields) {
  struct Case {
    int line;
    const char* Parameters;
    UINT64 Address;
    UINT64 Lun;
    UINT16 Port;
    UINT16 Topology;
    UINT32 Reserved;
  };
  // Port 65537 is cut to 1 and Reserved 0x100000001 to 1, each to its own width. A ninth parameter
  // is ignored, and with only "1,2,3,SAS" given the absent pieces count as 0, leaving topology
  // 0x01.
  const Case kCases[] = {
      {__LINE__, "0x5000C50012345678,0x1,0x2,SATA,External,Expanded,0,0x7", 0x5000C50012345678, 1, 2, 0x71, 7},
      {__LINE__, "18446744073709551615,10,65537,SAS,Internal,Direct,1,0x100000001", ~0ULL, 10, 1, 0x02, 1},
      {__LINE__, "1,2,3,NoTopology,0,0,0,4,extra", 1, 2, 3, 0, 4},
      {__LINE__, "1,2,3,SAS", 1, 2, 3, 0x01, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText("SAS", c.Parameters)), HexOf(SasNode(c.Address, c.Lun, c.Port, c.Topology, c.Reserved)));
  }
}

// Every text here must be in the exact form the writer produces, because it is compared with the
// output character by character; a decimal number or a missing leading zero would fail even if it
// were read correctly.
TEST_P(StorageBusTest, TextFormsReadBack) {
  const char* const kTexts[] = {
      "Ata(Primary,Master,0x0)",
      "Ata(Primary,Slave,0xFFFF)",
      "Fibre(0xFFFFFFFFFFFFFFFF,0x0)",
      "FibreEx(0xFFFFFFFFFFFFFFFF,0x0102030405060708)",
      "SasEx(0x0000000000000000,0x0000000000000000,0x0,NoTopology,0,0,0)",
      "SasEx(0x123456789ABCDEF0,0xFFFFFFFFFFFFFFFF,0xFFFF,SAS,Internal,Direct,0x3)",
      "SasEx(0x0000000000000001,0x0000000000000002,0x3,0x85,0,0,0)",
      "SasEx(0x0000000000000001,0x0000000000000002,0x3,SATA,External,Expanded,0x100)",
      "NVMe(0xFFFFFFFF,AA-BB-CC-00-00-00-00-00)",
      "I1394(0000000000001234)",
      "I1394(FEDCBA9876543210)",
      "Sata(0x0,0x0,0x0)",
      "Sata(0xFFFF,0xFFFF,0xFFFF)",
  };
  std::vector<std::string> Texts(std::begin(kTexts), std::end(kTexts));
  // The sample texts join the list so that they too are checked from text to node and back to
  // text.
  for (const Sample& s : kSamples) Texts.push_back(s.Text);
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    std::vector<UINT8> Node = NodeFromText(Text);
    // An empty node means that no node was built, so there is nothing to convert back. Being an
    // ASSERT, it ends the whole test, and the texts after it are not tried.
    ASSERT_FALSE(Node.empty());
    EXPECT_EQ(ToText(Node), Text);
  }
  // Starts from the bytes instead of the text. The loop above cannot notice a stored value that
  // the text leaves out; comparing nodes does.
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(HexOf(NodeFromText(ToText(Hex(s.Node)))), HexOf(Hex(s.Node)));
  }

  // Kept apart from kTexts because the node is a vendor node: it has to go through SasText, which
  // allows shortcuts, to come back in the SAS form.
  const char* const kSasTexts[] = {
      "SAS(0x5000C50012345678,0x1,0x2,SATA,External,Expanded,0,0x7)",
      "SAS(0x0,0x0,0x0,NoTopology,0,0,0,0x0)",
      "SAS(0xFFFFFFFFFFFFFFFF,0xFFFFFFFFFFFFFFFF,0xFFFF,SAS,Internal,Direct,0x3,0xFFFFFFFF)",
      "SAS(0x1,0x2,0x3,0x85,0,0,0,0x4)",
  };
  for (const char* Text : kSasTexts) {
    SCOPED_TRACE(Text);
    std::vector<UINT8> Node = NodeFromText(Text);
    // 44 is the 0x2C written by SasNode, so the text must give the complete fixed layout before it
    // is converted back.
    ASSERT_EQ(Node.size(), 44u);
    EXPECT_EQ(SasText(Node), Text);
  }
}

// The display form of ATAPI is not meant to read back: its LUN lands in PrimarySecondary.
TEST_P(StorageBusTest, AtaDisplayFormDoesNotReadBack) {
  std::vector<UINT8> Node = Hex("03 01 08 00 01 01 03 00");
  std::string Display = ToText(Node, true, false);
  EXPECT_EQ(Display, "Ata(0x3)");
  EXPECT_EQ(HexOf(NodeFromText(Display)), HexOf(Hex("03 01 08 00 03 00 00 00")));
}

// A node too short for its fixed fields must not be read as its kind. It is shown as Msg with its
// subtype and the bytes after the header, and since nothing is interpreted, both flag settings
// give the same text.
TEST_P(StorageBusTest, ShortNodesUseTheGenericForm) {
  struct Case {
    int line;
    const char* Node;
    const char* Text;
  };
  // "03 01 07 00 01 01 03" is an ATAPI node lacking the last byte of its LUN, so the three
  // remaining bytes appear as 010103. With no bytes after the header, the comma goes as well.
  const Case kCases[] = {
      {__LINE__, "03 01 04 00", "Msg(0x1)"},
      {__LINE__, "03 01 07 00 01 01 03", "Msg(0x1,010103)"},
      {__LINE__, "03 02 06 00 34 12", "Msg(0x2,3412)"},
      {__LINE__, "03 12 09 00 01 00 FF FF 02", "Msg(0x12,0100FFFF02)"},
      {__LINE__, "03 1A 04 00", "Msg(0x1A)"},
      {__LINE__, "03 17 0F 00 01000000 08070605040302", "Msg(0x17,0100000008070605040302)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(Hex(c.Node), false, false), c.Text);
    EXPECT_EQ(ToText(Hex(c.Node), true, true), c.Text);
  }
  // Every kind one byte short, and as a bare header.
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.line);
    std::vector<UINT8> Full = Hex(s.Node);
    // The cast gives both list elements the type size_t; a plain 4 would be an int, and the list's
    // type could not be deduced.
    for (size_t Length : {Full.size() - 1, (size_t)4}) {
      std::vector<UINT8> Short(Full.begin(), Full.begin() + Length);
      // The copied header still states the full length, so it has to be lowered to match the
      // shortened bytes. One byte is enough for the value, as the largest sample is 0x30 = 48
      // bytes long.
      Short[2] = (UINT8)Length;
      Short[3] = 0;
      EXPECT_EQ(ToText(Short, true, false), testkit::GenericText("Msg", Short));
    }
  }
  std::vector<UINT8> Sas = SasNode(1, 2, 3, 0x71, 4);
  // Leaves 43 bytes with the GUID intact, so a matching GUID alone must not select the SAS form.
  // Shortcuts are allowed here, which rules out the flag as the reason for the generic text.
  Sas.pop_back();
  Sas[2] = (UINT8)Sas.size();
  EXPECT_EQ(SasText(Sas), testkit::GenericText("Msg", Sas));
  // Exactly header and GUID, 4 + 16 bytes, with no SAS field left; the generic text is then the
  // subtype and the GUID bytes.
  Sas.resize(20);
  Sas[2] = 20;
  EXPECT_EQ(SasText(Sas), "Msg(0xA," + HexOf(Hex(kSasGuidBytes)) + ")");
}

// Spells out the flags rather than using SasText, as AllowShortcuts is the subject here. Topology
// 0x0202 gives bay 2 + 1 = 0x3, and Reserved 7 ends the text.
TEST_P(StorageBusTest, VendorNodeWithTheSasGuidHandsOverWithShortcuts) {
  std::vector<UINT8> Node = SasNode(0x5000C50012345678, 1, 2, 0x0202, 7);
  EXPECT_EQ(ToText(Node, false, true), "SAS(0x5000C50012345678,0x1,0x2,SAS,Internal,Direct,0x3,0x7)");
}

// Parameters past the longest text the parsers take read as no number.
TEST_P(StorageBusTest, OverlongParametersStillBuildFixedNodes) {
  const std::string Overlong(1000001, '1');
  struct Case {
    // A std::string, not a pointer as in the other tables, because the text is put together at run
    // time and the row has to own it.
    int line;
    std::string Keyword;
    std::string Parameters;
    const char* Node;
  };
  // An overlong parameter reads as 0, unlike a number beyond 64 bits, which reads as all ones. In
  // NVMe it leaves 00 at offset 15 and the 2 still lands at 14. In Sata it gives port multiplier
  // 0, not 0xFFFF, since the parameter is not empty. In SasEx it acts as bay 0, so the word is
  // 0x0071.
  const Case kCases[] = {
      {__LINE__, "NVMe", "1," + Overlong + "-2", "03 17 10 00 01000000 000000000000 02 00"},
      {__LINE__, "Sata", "1," + Overlong + ",2", "03 12 0A 00 0100 0000 0200"},
      {__LINE__, "SasEx", "1,2,3,SATA,External,Expanded," + Overlong,
       "03 16 18 00 0000000000000001 0000000000000002 7100 0300"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText(c.Keyword, c.Parameters)), HexOf(Hex(c.Node)));
  }
}

// Every allocation failed in turn: no node, or a spent buffer and never a part of the text;
// nothing leaks.
TEST_P(StorageBusTest, EveryAllocationFailureGivesNoResultAndLeaksNothing) {
  // One text for each keyword this suite covers, so a newly added kind needs an entry here as well
  // as in kSamples.
  const char* const kTexts[] = {
      "Ata(Secondary,Slave,3)", "Scsi(1,2)", "Fibre(1,2)", "FibreEx(1,2)", "I1394(1234)", "USB(1,2)", "I2O(1)",
      "Infiniband(1,12345678-9ABC-DEF0-1122-334455667788,1,2,3)", "SAS(1,2,3,SATA,External,Expanded,0,0)",
      "SasEx(1,2,3,SAS,Internal,Direct,3)", "NVMe(1,01-02)", "UFS(1,2)", "SD(1)", "eMMC(1)", "Sata(1,,2)",
  };
  for (const char* Text : kTexts) ExpectEveryAllocationFailureFromText(Text);
  // A fixed node's text is one append.
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.line);
    // The expected count of 1 pins the cost of a fixed node's text; it would no longer hold if the
    // writer came to need a second allocation for it.
    EXPECT_EQ(ExpectEveryAllocationFailureToText(Hex(s.Node), s.Text), 1u);
  }
  // The SAS text grows its buffer on the last of its three appends.
  std::vector<UINT8> Sas = SasNode(0x5000C50012345678, 1, 2, 0xFF72, 7);
  // The topology is chosen for length: 0xFF72 gives the longest words and a three-digit bay,
  // making a text of 64 characters. The bound is a minimum, so further growth steps do not fail
  // the test, but a text that never grows its buffer does.
  EXPECT_GE(ExpectEveryAllocationFailureToText(
                Sas, "SAS(0x5000C50012345678,0x1,0x2,SATA,External,Expanded,0x100,0x7)", false, true),
            2u);
}

// TEST_P only defines the tests; they need an instantiation to run, and it has to stand where
// StorageBusTest is visible, inside the unnamed namespace.
RUN_ON_EVERY_BACKEND(StorageBusTest);

}  // namespace
