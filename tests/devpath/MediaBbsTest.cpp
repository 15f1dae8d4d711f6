// Media, BBS and end-of-instance nodes, both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/NodeFixture.h"

namespace {

using testkit::Hex;
using testkit::GuidBytes;
using testkit::HexOf;
using testkit::PutLittleEndian;

// Checks media, BBS and end-of-instance nodes by comparing three things: the parameter text, the
// node bytes and the written text. Small builders lay out the expected bytes field by field,
// FromText and ToText run the conversions, and the two are tied together by case tables and round
// trips. Some rows spell the bytes out in hex instead, so a mistake shared by a builder and a
// converter cannot hide. Later tests cut nodes short, fail allocations and push lengths past 16
// bits. The class adds nothing to NodeTest; it gives the parameterised tests below their suite
// name.
class MediaBbsTest : public NodeTest {};

// Nodes are compared by value as plain byte vectors; an empty one stands for "no node was built"
// in the length tests.
typedef std::vector<UINT8> Bytes;

// A node of the given type and subtype whose Length covers exactly the header and Fields.
Bytes MakeNode(UINT8 Type, UINT8 SubType, const Bytes& Fields) {
  // The header is four bytes: type, subtype, then Length with its low byte first. Length counts
  // the header too, so the 38 field bytes of a hard drive node give 42, stored as 2A 00.
  Bytes Out = {Type, SubType};
  PutLittleEndian(&Out, 4 + Fields.size(), 2);
  Out.insert(Out.end(), Fields.begin(), Fields.end());
  return Out;
}

// Each group repeats a single digit, so these bytes look the same in either byte order. The order
// of the GUID's leading groups is pinned elsewhere, by the hex row in RamDiskToText.
const char* const kGuid = "11111111-2222-3333-4444-555555555555";
// The text expected wherever a GUID parameter does not parse and the field stays zero.
const char* const kZeroGuid = "00000000-0000-0000-0000-000000000000";
// The next four GUIDs each select a named RAM disk form. The keyword supplies the GUID when text
// is read, and the GUID selects the keyword when text is written, so both directions depend on the
// same sixteen bytes.
const char* const kVirtualDisk = "77AB535A-45FC-624B-5560-F7B281D1F96E";
const char* const kVirtualCd = "3D5ABD30-4175-87CE-6D64-D2ADE523C4BB";
const char* const kPersistentDisk = "5CEA02C9-4D07-69D3-269F-4496FBE096F9";
const char* const kPersistentCd = "08018188-42CD-BB48-100F-5387D53DED3D";

// Offsets in the finished node: partition number 4, start 8, size 16, signature 24, format 40,
// signature type 41, for 42 bytes in all. Format and signature type are separate arguments so that
// a test can make them disagree.
Bytes HdNode(UINT32 Number, UINT64 Start, UINT64 Size, const Bytes& Signature, UINT8 Format, UINT8 SignatureType) {
  Bytes Fields;
  PutLittleEndian(&Fields, Number, 4);
  PutLittleEndian(&Fields, Start, 8);
  PutLittleEndian(&Fields, Size, 8);
  Fields.insert(Fields.end(), Signature.begin(), Signature.end());
  // Brings the fields to 36 bytes, so an empty signature becomes sixteen zero bytes. Without this
  // the format and signature type would land inside the signature area.
  Fields.resize(4 + 8 + 8 + 16, 0);
  Fields.push_back(Format);
  Fields.push_back(SignatureType);
  return MakeNode(0x04, 0x01, Fields);
}

// An MBR signature takes only the first four of the sixteen signature bytes, low byte first:
// 0x1234ABCD becomes CD AB 34 12 followed by twelve zeros.
Bytes MbrSignature(UINT32 Value) {
  Bytes Out;
  PutLittleEndian(&Out, Value, 4);
  Out.resize(16, 0);
  return Out;
}

// The entry is 4 bytes and start and size are 8 each, so the node is 4 + 20 = 24 bytes, Length
// 0x18.
Bytes CdromNode(UINT32 Entry, UINT64 Start, UINT64 Size) {
  Bytes Fields;
  PutLittleEndian(&Fields, Entry, 4);
  PutLittleEndian(&Fields, Start, 8);
  PutLittleEndian(&Fields, Size, 8);
  return MakeNode(0x04, 0x02, Fields);
}

// Each character as two bytes; the terminator only when the text carries one.
Bytes FilePathNode(const std::u16string& Path, const Bytes& Extra = {}) {
  Bytes Fields;
  // Character is 16 bits wide and goes in low byte first, so 'A' is 41 00. Nothing is added for a
  // terminator, which lets a test build an unterminated path simply by leaving the NUL out.
  for (char16_t Character : Path) PutLittleEndian(&Fields, Character, 2);
  // Extra goes in as raw bytes, so a node can end on half a character: u"A\0" with one extra byte
  // has five field bytes and Length 9.
  Fields.insert(Fields.end(), Extra.begin(), Extra.end());
  return MakeNode(0x04, 0x04, Fields);
}

// Reserved is an argument only so that a test can fill it and see that the text does not change;
// nodes read from text are expected to hold zero there.
Bytes OffsetNode(UINT32 Reserved, UINT64 Start, UINT64 End) {
  Bytes Fields;
  PutLittleEndian(&Fields, Reserved, 4);
  PutLittleEndian(&Fields, Start, 8);
  PutLittleEndian(&Fields, End, 8);
  return MakeNode(0x04, 0x08, Fields);
}

// The start address sits at offset 4, the end at 12, the GUID at 20 and the 16-bit instance at 36,
// which makes 38 bytes, Length 0x26.
Bytes RamDiskNode(UINT64 Start, UINT64 End, const char* Guid, UINT16 Instance) {
  Bytes Fields;
  PutLittleEndian(&Fields, Start, 8);
  PutLittleEndian(&Fields, End, 8);
  Bytes Type = GuidBytes(Guid);
  Fields.insert(Fields.end(), Type.begin(), Type.end());
  PutLittleEndian(&Fields, Instance, 2);
  return MakeNode(0x04, 0x09, Fields);
}

// The description as stored, terminator included only when the text carries one.
Bytes BbsNode(UINT16 DeviceType, UINT16 Status, const std::string& Description) {
  // The description starts at offset 8, after the header and two 16-bit fields. "Primary disk"
  // with its zero byte is 13 bytes, so Length is 8 + 13 = 21, or 0x15.
  Bytes Fields;
  PutLittleEndian(&Fields, DeviceType, 2);
  PutLittleEndian(&Fields, Status, 2);
  Fields.insert(Fields.end(), Description.begin(), Description.end());
  return MakeNode(0x05, 0x01, Fields);
}

// Builds zero bytes by count. A literal "\0" turned into a std::string would stop at its first NUL
// and add nothing, leaving the description unterminated.
std::string Zeros(size_t Count) { return std::string(Count, '\0'); }

// ---------------------------------------------------------------------------------------
// Hard drive partition node

TEST_P(MediaBbsTest, HardDriveToText) {
  // The line member holds __LINE__ of the row, and SCOPED_TRACE prints it on failure, so a failing
  // row of this shared loop can be found. The other case tables below work the same way.
  struct Case {
    int line;
    Bytes node;
    const char* text;
  };
  // The number bases differ by field: partition number and unnamed signature types are decimal
  // (0xFF shows as 255), start and size are plain hex, and an MBR signature is hex padded to eight
  // digits (5 shows as 0x00000005).
  const Case kCases[] = {
      {__LINE__, HdNode(1, 0x800, 0x100000, GuidBytes(kGuid), 2, 2),
       "HD(1,GPT,11111111-2222-3333-4444-555555555555,0x800,0x100000)"},
      {__LINE__, HdNode(2, 0x3F, 0x1000, MbrSignature(0x1234ABCD), 1, 1), "HD(2,MBR,0x1234ABCD,0x3F,0x1000)"},
      {__LINE__, HdNode(2, 0x3F, 0x1000, MbrSignature(5), 1, 1), "HD(2,MBR,0x00000005,0x3F,0x1000)"},
      {__LINE__, HdNode(3, 0x10, 0x20, {}, 0, 0), "HD(3,0,0,0x10,0x20)"},
      // Other signature types show no signature, whatever the bytes hold.
      {__LINE__, HdNode(3, 0x10, 0x20, GuidBytes(kGuid), 2, 7), "HD(3,7,0,0x10,0x20)"},
      {__LINE__, HdNode(3, 0x10, 0x20, GuidBytes(kGuid), 1, 0xFF), "HD(3,255,0,0x10,0x20)"},
      // The signature type alone picks the form; the partition format never shows.
      {__LINE__, HdNode(4, 1, 2, MbrSignature(0xCAFE), 2, 1), "HD(4,MBR,0x0000CAFE,0x1,0x2)"},
      {__LINE__, HdNode(4, 1, 2, GuidBytes(kGuid), 0, 2),
       "HD(4,GPT,11111111-2222-3333-4444-555555555555,0x1,0x2)"},
      // The MBR form reads only the first four signature bytes.
      {__LINE__, HdNode(5, 0, 0, GuidBytes(kGuid), 1, 1), "HD(5,MBR,0x11111111,0x0,0x0)"},
      // Full 64-bit start and size; the 32-bit partition number stays unsigned.
      {__LINE__, HdNode(0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000, {}, 0, 0),
       "HD(4294967295,0,0,0xFFFFFFFFFFFFFFFF,0x8000000000000000)"},
      {__LINE__, HdNode(0x80000000, 0, 0, MbrSignature(0xFFFFFFFF), 1, 1),
       "HD(2147483648,MBR,0xFFFFFFFF,0x0,0x0)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // DisplayOnly does not shorten it, and no flag changes it.
    ExpectTextUnderEveryFlag(c.node, c.text);
  }
}

// The second parameter decides the last two bytes together: GPT gives format 2 and type 2, MBR
// gives 1 and 1, and other text leaves the format 0 and is read as the type number. That is why
// "1" does not mean the same as "MBR": it sets type 1 but leaves the format and the signature
// zero.
TEST_P(MediaBbsTest, HardDriveFromText) {
  struct Case {
    int line;
    const char* params;
    Bytes node;
  };
  // Values are narrowed to their field after they are read: type 0x102 keeps 0x02, and partition
  // 0x1FFFFFFFF keeps 0xFFFFFFFF. 18446744073709551616 is 2 to the 64th, so it saturates to all
  // ones first and then keeps 32 of them. "gpt" and " MBR" are not the exact keywords and hold no
  // leading digits, so they read as type 0. Parameters left out are zero.
  const Case kCases[] = {
      {__LINE__, "1,GPT,11111111-2222-3333-4444-555555555555,0x800,0x100000",
       HdNode(1, 0x800, 0x100000, GuidBytes(kGuid), 2, 2)},
      {__LINE__, "2,MBR,0x1234ABCD,0x3F,0x1000", HdNode(2, 0x3F, 0x1000, MbrSignature(0x1234ABCD), 1, 1)},
      {__LINE__, "2,MBR,0x1234ABCD,0x3F,0x1000",
       Hex("04 01 2A 00 02000000 3F00000000000000 0010000000000000 CDAB3412 000000000000000000000000 01 01")},
      // An MBR signature keeps its low 32 bits.
      {__LINE__, "2,MBR,0x991234ABCD,1,2", HdNode(2, 1, 2, MbrSignature(0x1234ABCD), 1, 1)},
      // It is a number as any other: blanks before it, its digits up to what follows them,
      // decimal, empty, or all ones when it overflows.
      {__LINE__, "2,MBR, 0x10,1,2", HdNode(2, 1, 2, MbrSignature(0x10), 1, 1)},
      {__LINE__, "2,MBR,0x12x34,1,2", HdNode(2, 1, 2, MbrSignature(0x12), 1, 1)},
      {__LINE__, "2,MBR,4660", HdNode(2, 0, 0, MbrSignature(0x1234), 1, 1)},
      {__LINE__, "2,MBR,,1,2", HdNode(2, 1, 2, MbrSignature(0), 1, 1)},
      {__LINE__, "2,MBR,18446744073709551616,1,2", HdNode(2, 1, 2, MbrSignature(0xFFFFFFFF), 1, 1)},
      {__LINE__, "3,0,0,0x10,0x20", HdNode(3, 0x10, 0x20, {}, 0, 0)},
      // Any other type text is the signature type number; the signature is not read.
      {__LINE__, "3,7,anything,0x10,0x20", HdNode(3, 0x10, 0x20, {}, 0, 7)},
      {__LINE__, "3,1,0x1234,0x10,0x20", HdNode(3, 0x10, 0x20, {}, 0, 1)},
      {__LINE__, "3,0x102,0x1234,0x10,0x20", HdNode(3, 0x10, 0x20, {}, 0, 2)},
      {__LINE__, "1,gpt,11111111-2222-3333-4444-555555555555,1,2", HdNode(1, 1, 2, {}, 0, 0)},
      {__LINE__, "1,mbr,0x1234,1,2", HdNode(1, 1, 2, {}, 0, 0)},
      {__LINE__, "1, MBR,0x1234,1,2", HdNode(1, 1, 2, {}, 0, 0)},
      // A GPT signature that does not parse stays zero.
      {__LINE__, "1,GPT,not-a-guid,1,2", HdNode(1, 1, 2, {}, 2, 2)},
      {__LINE__, "1,GPT,,1,2", HdNode(1, 1, 2, {}, 2, 2)},
      // Numbers: 32-bit partition number, 64-bit start and size.
      {__LINE__, "0x1FFFFFFFF,0,0,0xFFFFFFFFFFFFFFFF,18446744073709551615",
       HdNode(0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, {}, 0, 0)},
      {__LINE__, "", HdNode(0, 0, 0, {}, 0, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Both sides are turned into hex text first, so a mismatch shows as digits that can be
    // compared by eye with the rows above.
    EXPECT_EQ(HexOf(FromText("HD", c.params)), HexOf(c.node));
  }
}

// ---------------------------------------------------------------------------------------
// CD-ROM node

TEST_P(MediaBbsTest, CdromBothDirections) {
  struct Case {
    int line;
    const char* params;
    Bytes node;
    const char* text;
    const char* display;
  };
  // The first two rows share one text but check it against the builder and against literal hex.
  // The last row shows the widths: the entry keeps its low 32 bits while the start keeps all 64,
  // and decimal 16 comes back as 0x10.
  const Case kCases[] = {
      {__LINE__, "0x1,0x100,0x200", CdromNode(1, 0x100, 0x200), "CDROM(0x1,0x100,0x200)", "CDROM(0x1)"},
      {__LINE__, "0x1,0x100,0x200",
       Hex("04 02 18 00 01000000 0001000000000000 0002000000000000"), "CDROM(0x1,0x100,0x200)", "CDROM(0x1)"},
      {__LINE__, "", CdromNode(0, 0, 0), "CDROM(0x0,0x0,0x0)", "CDROM(0x0)"},
      {__LINE__, "0x1FFFFFFFF,0xFFFFFFFFFFFFFFFF,16", CdromNode(0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 16),
       "CDROM(0xFFFFFFFF,0xFFFFFFFFFFFFFFFF,0x10)", "CDROM(0xFFFFFFFF)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText("CDROM", c.params)), HexOf(c.node));
    // The first flag alone chooses between the full and the short form, so all four flag
    // combinations are run and the second flag must make no difference.
    EXPECT_EQ(ToText(c.node, false, false), c.text);
    EXPECT_EQ(ToText(c.node, false, true), c.text);
    EXPECT_EQ(ToText(c.node, true, false), c.display);
    EXPECT_EQ(ToText(c.node, true, true), c.display);
  }
}

// ---------------------------------------------------------------------------------------
// File path node

TEST_P(MediaBbsTest, FilePathToText) {
  struct Case {
    int line;
    Bytes node;
    std::string text;
  };
  // The explicit counts matter: the constructor taking only a pointer would stop at the first NUL
  // and drop the terminator. \EFI\BOOT is 9 characters, so 10 includes it. A terminator has to be
  // a whole zero character: 41 00 00 ends in only half of one and takes the generic form, while 41
  // 00 00 00 42 is terminated and its odd last byte is ignored. An empty but terminated path gives
  // empty text.
  const Case kCases[] = {
      {__LINE__, FilePathNode(std::u16string(u"\\EFI\\BOOT\0", 10)), "\\EFI\\BOOT"},
      {__LINE__, Hex("04 04 0A 00 41 00 42 00 00 00"), "AB"},
      {__LINE__, FilePathNode(std::u16string(u"\0", 1)), ""},
      // The path ends at its first NUL; bytes after it are not written.
      {__LINE__, FilePathNode(std::u16string(u"A\0B\0", 4)), "A"},
      {__LINE__, FilePathNode(std::u16string(u"A\0", 2), {0x42}), "A"},
      {__LINE__, FilePathNode(std::u16string(u"A\0B", 3)), "A"},  // a NUL before the last character
      {__LINE__, Hex("04 04 09 00 41 00 00 00 42"), "A"},
      // No terminator inside the node: the generic form.
      {__LINE__, FilePathNode(u"\\EFI"), "MediaPath(0x4,5C00450046004900)"},
      {__LINE__, Hex("04 04 07 00 41 00 00"), "MediaPath(0x4,410000)"},
      {__LINE__, Hex("04 04 09 00 41 00 42 00 00"), "MediaPath(0x4,4100420000)"},
      {__LINE__, Hex("04 04 05 00 00"), "MediaPath(0x4,00)"},
      {__LINE__, Hex("04 04 04 00"), "MediaPath(0x4)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(c.node), c.text);
    EXPECT_EQ(ToText(c.node, true, true), c.text);
  }
}

// Nodes inside a path sit at any address; the path text is read without assuming alignment
// (the sanitizer build checks every character load).
TEST_P(MediaBbsTest, FilePathToTextAtOddAddress) {
  Bytes Node = FilePathNode(std::u16string(u"\\EFI\\BOOT\0", 10));
  // One spare byte lets the node start at index 1. The vector's own storage is aligned, so the
  // node begins at an odd address, and so does its first character at node offset 4.
  std::vector<UINT8> Storage(Node.size() + 1);
  std::copy(Node.begin(), Node.end(), Storage.begin() + 1);
  // The converter is looked up and called directly, because the test has to choose the address the
  // node is read from.
  const NODE_TO_TEXT_ROW* Row = FindRow(MEDIA_DEVICE_PATH, 0x04);
  ASSERT_NE(Row, nullptr);
  TEXT_BUFFER Buffer = {};
  Row->Converter(&Buffer, (const EFI_DEVICE_PATH_PROTOCOL*)(Storage.data() + 1), FALSE, FALSE);
  // Length counts characters without a terminator: \EFI\BOOT is 9.
  EXPECT_EQ(Buffer.Length, 9u);
  EXPECT_EQ(TakeBuffer(&Buffer), "\\EFI\\BOOT");
}

// A file path is written as bare text with no name and parentheses around it, so there is no
// keyword to look up when reading.
TEST_P(MediaBbsTest, FilePathHasNoKeyword) {
  EXPECT_EQ(FindKeyword("FilePath"), nullptr);
  EXPECT_EQ(FindKeyword("File"), nullptr);
}

// ---------------------------------------------------------------------------------------
// Media protocol, firmware volume and firmware file nodes

TEST_P(MediaBbsTest, GuidNodesBothDirections) {
  struct Case {
    int line;
    const char* keyword;
    const char* params;
    Bytes node;
    std::string text;
  };
  const std::string Guid = kGuid;
  // The three kinds share one layout, a header and a 16-byte GUID (Length 0x14), and differ only
  // in subtype, so one table serves them all. Lower-case digits are accepted on reading, and the
  // text comes back in capitals.
  const Case kCases[] = {
      // The firmware volume is subtype 0x07, the firmware file 0x06.
      {__LINE__, "Fv", kGuid, MakeNode(0x04, 0x07, GuidBytes(kGuid)), "Fv(" + Guid + ")"},
      {__LINE__, "FvFile", kGuid, MakeNode(0x04, 0x06, GuidBytes(kGuid)), "FvFile(" + Guid + ")"},
      {__LINE__, "Media", kGuid, MakeNode(0x04, 0x05, GuidBytes(kGuid)), "Media(" + Guid + ")"},
      {__LINE__, "Fv", "11111111-2222-3333-4444-555555555555",
       Hex("04 07 14 00 11111111 2222 3333 4444 555555555555"), "Fv(" + Guid + ")"},
      {__LINE__, "Media", "a7201441-57b1-4f69-8356-a5444f3f9f6b",
       MakeNode(0x04, 0x05, GuidBytes("A7201441-57B1-4F69-8356-A5444F3F9F6B")),
       "Media(A7201441-57B1-4F69-8356-A5444F3F9F6B)"},
      // Only the first parameter is the GUID.
      {__LINE__, "FvFile", "11111111-2222-3333-4444-555555555555,junk", MakeNode(0x04, 0x06, GuidBytes(kGuid)),
       "FvFile(" + Guid + ")"},
      // A GUID that does not parse leaves the field zero.
      {__LINE__, "Fv", "", MakeNode(0x04, 0x07, Bytes(16, 0)), std::string("Fv(") + kZeroGuid + ")"},
      {__LINE__, "Media", "1111-2222", MakeNode(0x04, 0x05, Bytes(16, 0)), std::string("Media(") + kZeroGuid + ")"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText(c.keyword, c.params)), HexOf(c.node));
    EXPECT_EQ(ToText(c.node), c.text);
    EXPECT_EQ(ToText(c.node, true, true), c.text);
  }
}

// ---------------------------------------------------------------------------------------
// Relative offset range node

TEST_P(MediaBbsTest, OffsetBothDirections) {
  struct Case {
    int line;
    const char* params;
    Bytes node;
    const char* text;
  };
  // Decimal and hex inputs must give the same bytes: "16,32" and "0x10,0x20" both store 10 and 20
  // in the low bytes of their fields. Start is at offset 8 and end at 16, after the four reserved
  // bytes.
  const Case kCases[] = {
      {__LINE__, "0x10,0x20", OffsetNode(0, 0x10, 0x20), "Offset(0x10,0x20)"},
      {__LINE__, "16,32", Hex("04 08 18 00 00000000 1000000000000000 2000000000000000"), "Offset(0x10,0x20)"},
      {__LINE__, "", OffsetNode(0, 0, 0), "Offset(0x0,0x0)"},
      {__LINE__, "0xFFFFFFFFFFFFFFFF,0x123456789A", OffsetNode(0, 0xFFFFFFFFFFFFFFFF, 0x123456789A),
       "Offset(0xFFFFFFFFFFFFFFFF,0x123456789A)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText("Offset", c.params)), HexOf(c.node));
    EXPECT_EQ(ToText(c.node), c.text);
    EXPECT_EQ(ToText(c.node, true, true), c.text);
  }
  // The reserved field is not written.
  EXPECT_EQ(ToText(OffsetNode(0xDEADBEEF, 1, 2)), "Offset(0x1,0x2)");
}

// ---------------------------------------------------------------------------------------
// RAM disk node

TEST_P(MediaBbsTest, RamDiskToText) {
  struct Case {
    int line;
    Bytes node;
    std::string text;
  };
  // The GUID picks the name, and a named form leaves the GUID out because the name already implies
  // it. The instance is decimal while the addresses are hex. The literal row also fixes the GUID's
  // byte order: 77AB535A is stored as 5A 53 AB 77, 45FC as FC 45 and 624B as 4B 62, while the last
  // eight bytes stay in written order.
  const Case kCases[] = {
      {__LINE__, RamDiskNode(0x1000, 0x1FFF, kVirtualDisk, 0), "VirtualDisk(0x1000,0x1FFF,0)"},
      {__LINE__, RamDiskNode(0x1000, 0x1FFF, kVirtualCd, 1), "VirtualCD(0x1000,0x1FFF,1)"},
      {__LINE__, RamDiskNode(0, 0xFFFF, kPersistentDisk, 2), "PersistentVirtualDisk(0x0,0xFFFF,2)"},
      {__LINE__, RamDiskNode(0, 0xFFFF, kPersistentCd, 2), "PersistentVirtualCD(0x0,0xFFFF,2)"},
      {__LINE__, RamDiskNode(0xFFFFFFFFFFFFFFFF, 0x8000000000000000, kVirtualDisk, 65535),
       "VirtualDisk(0xFFFFFFFFFFFFFFFF,0x8000000000000000,65535)"},
      // The addresses sit at offsets 4 and 12, off any 8-byte boundary.
      {__LINE__,
       Hex("04 09 26 00 0100000000000080 0200000000000000 5A53AB77 FC45 4B62 5560F7B281D1F96E 0300"),
       "VirtualDisk(0x8000000000000001,0x2,3)"},
      // Any other GUID: the generic form with the GUID.
      {__LINE__, RamDiskNode(0x1000, 0x1FFF, kGuid, 7), "RamDisk(0x1000,0x1FFF,7,11111111-2222-3333-4444-555555555555)"},
      {__LINE__, RamDiskNode(1, 2, kZeroGuid, 0), std::string("RamDisk(0x1,0x2,0,") + kZeroGuid + ")"},
      // All 16 bytes count: one byte off a kind is no kind.
      {__LINE__, RamDiskNode(1, 2, "77AB535A-45FC-624B-5560-F7B281D1F96F", 0),
       "RamDisk(0x1,0x2,0,77AB535A-45FC-624B-5560-F7B281D1F96F)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(c.node), c.text);
    EXPECT_EQ(ToText(c.node, true, true), c.text);
  }
}

TEST_P(MediaBbsTest, RamDiskFromText) {
  struct Case {
    int line;
    const char* keyword;
    const char* params;
    Bytes node;
  };
  // A named keyword and RamDisk with the matching GUID must build identical bytes, as the first
  // two rows show. The instance 0x10005 does not fit 16 bits and is stored as 5.
  const Case kCases[] = {
      {__LINE__, "VirtualDisk", "0x1000,0x1FFF,0", RamDiskNode(0x1000, 0x1FFF, kVirtualDisk, 0)},
      {__LINE__, "RamDisk", "0x1000,0x1FFF,0,77AB535A-45FC-624B-5560-F7B281D1F96E",
       RamDiskNode(0x1000, 0x1FFF, kVirtualDisk, 0)},
      {__LINE__, "VirtualCD", "1,2,3", RamDiskNode(1, 2, kVirtualCd, 3)},
      {__LINE__, "PersistentVirtualDisk", "1,2,3", RamDiskNode(1, 2, kPersistentDisk, 3)},
      {__LINE__, "PersistentVirtualCD", "0x0,0xFFFF,2", RamDiskNode(0, 0xFFFF, kPersistentCd, 2)},
      // A named kind takes no GUID parameter: a fourth one is ignored.
      {__LINE__, "VirtualCD", "1,2,3,11111111-2222-3333-4444-555555555555", RamDiskNode(1, 2, kVirtualCd, 3)},
      {__LINE__, "RamDisk", "1,2,3,11111111-2222-3333-4444-555555555555", RamDiskNode(1, 2, kGuid, 3)},
      // A GUID that does not parse leaves it zero.
      {__LINE__, "RamDisk", "1,2,3,zz", RamDiskNode(1, 2, kZeroGuid, 3)},
      {__LINE__, "RamDisk", "", RamDiskNode(0, 0, kZeroGuid, 0)},
      // The instance keeps its low 16 bits; the addresses are 64-bit.
      {__LINE__, "VirtualDisk", "0xFFFFFFFFFFFFFFFF,18446744073709551615,0x10005",
       RamDiskNode(0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, kVirtualDisk, 5)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText(c.keyword, c.params)), HexOf(c.node));
  }
}

// ---------------------------------------------------------------------------------------
// BBS node

TEST_P(MediaBbsTest, BbsToText) {
  struct Case {
    int line;
    Bytes node;
    const char* text;
    const char* display;
  };
  // The display form drops only the status. Device types 1 to 6 have names; 0, 7 and everything
  // else tried here are written as hex numbers.
  const Case kCases[] = {
      {__LINE__, Hex("05 01 15 00 0200 0100 5072696D617279206469736B 00"), "BBS(HD,Primary disk,0x1)",
       "BBS(HD,Primary disk)"},
      {__LINE__, BbsNode(1, 0, Zeros(1)), "BBS(Floppy,,0x0)", "BBS(Floppy,)"},
      {__LINE__, BbsNode(3, 0xFFFF, "CD" + Zeros(1)), "BBS(CDROM,CD,0xFFFF)", "BBS(CDROM,CD)"},
      {__LINE__, BbsNode(4, 2, "Card" + Zeros(1)), "BBS(PCMCIA,Card,0x2)", "BBS(PCMCIA,Card)"},
      {__LINE__, BbsNode(5, 3, "Stick" + Zeros(1)), "BBS(USB,Stick,0x3)", "BBS(USB,Stick)"},
      {__LINE__, BbsNode(6, 4, "PXE" + Zeros(1)), "BBS(Network,PXE,0x4)", "BBS(Network,PXE)"},
      // Other device types are numbers.
      {__LINE__, BbsNode(0x80, 0, "Boot" + Zeros(1)), "BBS(0x80,Boot,0x0)", "BBS(0x80,Boot)"},
      {__LINE__, BbsNode(0, 1, "x" + Zeros(1)), "BBS(0x0,x,0x1)", "BBS(0x0,x)"},
      {__LINE__, BbsNode(7, 1, "x" + Zeros(1)), "BBS(0x7,x,0x1)", "BBS(0x7,x)"},
      {__LINE__, BbsNode(0xFFFF, 1, "x" + Zeros(1)), "BBS(0xFFFF,x,0x1)", "BBS(0xFFFF,x)"},
      // The description ends at its first zero byte.
      {__LINE__, BbsNode(2, 1, "ab" + Zeros(1) + "cd" + Zeros(1)), "BBS(HD,ab,0x1)", "BBS(HD,ab)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(c.node, false, false), c.text);
    EXPECT_EQ(ToText(c.node, false, true), c.text);
    EXPECT_EQ(ToText(c.node, true, false), c.display);
    EXPECT_EQ(ToText(c.node, true, true), c.display);
  }
}

TEST_P(MediaBbsTest, BbsFromText) {
  struct Case {
    int line;
    const char* params;
    Bytes node;
  };
  // A type that is not an exact keyword is read as a number, so "hd" and "HD " give 0 rather than
  // 2. Numbers keep their low 16 bits: 0x10002 is stored as 2, the same type as HD, and status
  // 0x10003 as 3.
  const Case kCases[] = {
      {__LINE__, "HD,Primary disk,0x1", Hex("05 01 15 00 0200 0100 5072696D617279206469736B 00")},
      {__LINE__, "Floppy,A,1", BbsNode(1, 1, "A" + Zeros(1))},
      {__LINE__, "CDROM,A,1", BbsNode(3, 1, "A" + Zeros(1))},
      {__LINE__, "PCMCIA,A,1", BbsNode(4, 1, "A" + Zeros(1))},
      {__LINE__, "USB,A,1", BbsNode(5, 1, "A" + Zeros(1))},
      {__LINE__, "Network,A,1", BbsNode(6, 1, "A" + Zeros(1))},
      {__LINE__, "0x80,Boot,0", BbsNode(0x80, 0, "Boot" + Zeros(1))},
      // Keywords are whole and case-sensitive; anything else is a number.
      {__LINE__, "hd,x,1", BbsNode(0, 1, "x" + Zeros(1))},
      {__LINE__, "HD ,x,1", BbsNode(0, 1, "x" + Zeros(1))},
      {__LINE__, "0x10002,x,0x10003", BbsNode(2, 3, "x" + Zeros(1))},
      // An empty description is just its terminator: Length 9.
      {__LINE__, "HD,,1", Hex("05 01 09 00 0200 0100 00")},
      {__LINE__, "", Hex("05 01 09 00 0000 0000 00")},
      // Blanks belong to the description.
      {__LINE__, "HD, a ,1", BbsNode(2, 1, " a " + Zeros(1))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HexOf(FromText("BBS", c.params)), HexOf(c.node));
  }
}

// Each description character keeps its low 8 bits.
TEST_P(MediaBbsTest, BbsDescriptionKeepsLowBytes) {
  // U+0141 keeps 41, U+20AC keeps AC, U+00E9 keeps E9 and Z is 5A. With the zero byte that is five
  // bytes after offset 8, so Length is 13, or 0x0D.
  EXPECT_EQ(HexOf(FromText("BBS", u"HD,\u0141\u20AC\u00E9Z,1")), HexOf(Hex("05 01 0D 00 0200 0100 41 AC E9 5A 00")));
}

TEST_P(MediaBbsTest, BbsDescriptionLengthLimit) {
  struct Case {
    int line;
    size_t characters;
    bool built;
  };
  // The node needs 8 bytes before the description and 1 after it, so the longest description is
  // 65535 - 9 = 65526 characters. In 16 bits, 65531 characters would give 65540, which wraps to 4,
  // and 65540 characters would give 65549, which wraps to 13; both would pass for real lengths.
  const Case kCases[] = {
      {__LINE__, 65526, true},  // Length 65535
      {__LINE__, 65527, false},
      {__LINE__, 65528, false},
      // Lengths that a 16-bit narrowing would wrap to a small, valid-looking node.
      {__LINE__, 65531, false},
      {__LINE__, 65540, false},
      {__LINE__, 70000, false},
      {__LINE__, 200000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Bytes Node = FromText("BBS", "HD," + std::string(c.characters, 'd') + ",1");
    if (!c.built) {
      // Too long a description must give no node at all, not a shortened one. The loop moves on
      // here because the checks below index into the node.
      EXPECT_TRUE(Node.empty());
      continue;
    }
    // An ASSERT, because a node of the wrong size would make the indexing below read out of
    // bounds.
    ASSERT_EQ(Node.size(), 9 + c.characters);
    EXPECT_EQ(Node[2] | (Node[3] << 8), (int)Node.size());
    // Offset 8 holds the first description character. Together with the next two checks this shows
    // that the text fills the node up to its single closing zero byte.
    EXPECT_EQ(Node[8], 'd');
    EXPECT_EQ(Node[Node.size() - 2], 'd');
    EXPECT_EQ(Node[Node.size() - 1], 0);
  }
}

// ---------------------------------------------------------------------------------------
// End of instance

TEST_P(MediaBbsTest, EndInstanceWritesSeparator) {
  struct Case {
    int line;
    Bytes node;
  };
  // The separator does not depend on what follows the header: payload bytes are neither written
  // nor a reason for the generic form.
  const Case kCases[] = {
      {__LINE__, Hex("7F 01 04 00")},
      {__LINE__, Hex("7F 01 08 00 01 02 03 04")},
      {__LINE__, Hex("7F 01 06 00 FF FF")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectTextUnderEveryFlag(c.node, ",");
  }
  // Subtype 0xFF of the same type has no converter row, so the separator belongs to subtype 0x01
  // alone.
  EXPECT_EQ(ToText(Hex("7F FF 04 00")), "<no row>");
}

TEST_P(MediaBbsTest, EndInstanceAppendsToExistingText) {
  // Both conversions share one buffer, so the second must append rather than start over:
  // "Pci(0x0,0x0)" is 12 characters and the comma makes 13.
  TEXT_BUFFER Buffer = {};
  ASSERT_TRUE(Convert(&Buffer, Hex("01 01 06 00 00 00")));
  ASSERT_TRUE(Convert(&Buffer, Hex("7F 01 04 00")));
  EXPECT_EQ(Buffer.Length, 13u);
  EXPECT_EQ(TakeBuffer(&Buffer), "Pci(0x0,0x0),");
}

// ---------------------------------------------------------------------------------------
// Both directions together

TEST_P(MediaBbsTest, RoundTrips) {
  struct Case {
    int line;
    const char* keyword;
    const char* params;
  };
  // These parameters are already in the form the writer uses: hex with 0x and capital digits,
  // eight digits for an MBR signature, and decimal for partition numbers and RAM disk instances. A
  // text in any other spelling belongs in TextsWrittenBackInAnotherForm, since the comparison here
  // is exact.
  const Case kCases[] = {
      {__LINE__, "HD", "1,GPT,11111111-2222-3333-4444-555555555555,0x800,0x100000"},
      {__LINE__, "HD", "2,MBR,0x1234ABCD,0x3F,0x1000"},
      {__LINE__, "HD", "2,MBR,0x00000005,0x3F,0x1000"},
      {__LINE__, "HD", "3,0,0,0x10,0x20"},
      {__LINE__, "HD", "4294967295,7,0,0x1,0x2"},
      {__LINE__, "CDROM", "0x1,0x100,0x200"},
      {__LINE__, "Media", "A7201441-57B1-4F69-8356-A5444F3F9F6B"},
      {__LINE__, "Fv", "11111111-2222-3333-4444-555555555555"},
      {__LINE__, "FvFile", "11111111-2222-3333-4444-555555555555"},
      {__LINE__, "Offset", "0x0,0xFFFFFFFFFFFFFFFF"},
      {__LINE__, "VirtualDisk", "0x1000,0x1FFF,0"},
      {__LINE__, "VirtualCD", "0x1000,0x1FFF,1"},
      {__LINE__, "PersistentVirtualDisk", "0x0,0xFFFF,2"},
      {__LINE__, "PersistentVirtualCD", "0x0,0xFFFF,2"},
      {__LINE__, "RamDisk", "0x1,0x2,3,11111111-2222-3333-4444-555555555555"},
      {__LINE__, "BBS", "HD,Primary disk,0x1"},
      {__LINE__, "BBS", "0x80,Boot,0x0"},
      {__LINE__, "BBS", "Network,,0xFFFF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Bytes Node = FromText(c.keyword, c.params);
    // Stops here if no node was built, so that ToText is not handed an empty one.
    ASSERT_FALSE(Node.empty());
    EXPECT_EQ(ToText(Node), std::string(c.keyword) + "(" + c.params + ")");
  }
}

// Texts that read into a node whose text is another form.
TEST_P(MediaBbsTest, TextsWrittenBackInAnotherForm) {
  struct Case {
    int line;
    const char* keyword;
    const char* params;
    std::string text;
  };
  // The written text follows from the stored bytes, not from the words that were read. "gpt" is
  // stored as type 0 and comes back as 0, BBS type 2 comes back as HD, and a RamDisk whose GUID is
  // a known kind comes back under that kind's name. Decimal 63 and 4096 return as 0x3F and 0x1000.
  const Case kCases[] = {
      {__LINE__, "HD", "3,7,anything,0x10,0x20", "HD(3,7,0,0x10,0x20)"},
      {__LINE__, "HD", "2,MBR,5,63,4096", "HD(2,MBR,0x00000005,0x3F,0x1000)"},
      {__LINE__, "HD", "1,gpt,11111111-2222-3333-4444-555555555555,1,2", "HD(1,0,0,0x1,0x2)"},
      {__LINE__, "RamDisk", "0x1000,0x1FFF,0,77AB535A-45FC-624B-5560-F7B281D1F96E", "VirtualDisk(0x1000,0x1FFF,0)"},
      {__LINE__, "RamDisk", "0x1,0x2,0,08018188-42CD-BB48-100F-5387D53DED3D", "PersistentVirtualCD(0x1,0x2,0)"},
      {__LINE__, "RamDisk", "0x1,0x2,0,bad", std::string("RamDisk(0x1,0x2,0,") + kZeroGuid + ")"},
      {__LINE__, "BBS", "0x80,Boot,0", "BBS(0x80,Boot,0x0)"},
      {__LINE__, "BBS", "hd,Boot,0", "BBS(0x0,Boot,0x0)"},
      {__LINE__, "BBS", "2,Boot,0", "BBS(HD,Boot,0x0)"},
      {__LINE__, "CDROM", "1,256,512", "CDROM(0x1,0x100,0x200)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ToText(FromText(c.keyword, c.params)), c.text);
  }
}

// ---------------------------------------------------------------------------------------
// Nodes too short for their fields, and unterminated descriptions

TEST_P(MediaBbsTest, ShortNodesUseGenericForm) {
  struct Case {
    int line;
    Bytes node;
    const char* name;
  };
  // Shortens a copy of a complete node and rewrites its Length to match. If Length kept the old
  // value, it would promise bytes the vector no longer holds. Length must be at least 4, or the
  // two header writes would fall outside the node.
  auto Cut = [](Bytes Node, size_t Length) {
    Node.resize(Length);
    Node[2] = (UINT8)Length;
    Node[3] = (UINT8)(Length >> 8);
    return Node;
  };
  // Several cuts sit just below a boundary: 41 drops only the hard drive's signature type, 23 the
  // last byte of a size or an end offset, 37 the high byte of the instance, and 19 the last GUID
  // byte. BbsNode(2, 1, "") is different: its 8 bytes hold both fixed fields, but there is no zero
  // byte to end a description.
  const Case kCases[] = {
      {__LINE__, Cut(HdNode(1, 2, 3, GuidBytes(kGuid), 2, 2), 41), "MediaPath"},
      {__LINE__, Cut(HdNode(1, 2, 3, GuidBytes(kGuid), 2, 2), 4), "MediaPath"},
      {__LINE__, Cut(CdromNode(1, 2, 3), 23), "MediaPath"},
      {__LINE__, Cut(MakeNode(0x04, 0x05, GuidBytes(kGuid)), 19), "MediaPath"},
      {__LINE__, Cut(MakeNode(0x04, 0x06, GuidBytes(kGuid)), 19), "MediaPath"},
      {__LINE__, Cut(MakeNode(0x04, 0x07, GuidBytes(kGuid)), 5), "MediaPath"},
      {__LINE__, Cut(OffsetNode(0, 1, 2), 23), "MediaPath"},
      {__LINE__, Cut(RamDiskNode(1, 2, kVirtualDisk, 3), 37), "MediaPath"},
      {__LINE__, Cut(RamDiskNode(1, 2, kVirtualDisk, 3), 20), "MediaPath"},
      {__LINE__, Cut(BbsNode(2, 1, "A" + Zeros(1)), 7), "BbsPath"},
      // BBS descriptions without their zero byte inside the node.
      {__LINE__, BbsNode(2, 1, ""), "BbsPath"},
      {__LINE__, BbsNode(2, 1, "Primary disk"), "BbsPath"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // The expected text comes from a helper that works on the same bytes, which is why the literal
    // cases after the loop are needed as well.
    std::string Expected = testkit::GenericText(c.name, c.node);
    ExpectTextUnderEveryFlag(c.node, Expected);
  }
  // Two spelled out, so the generic form itself is pinned down.
  EXPECT_EQ(ToText(Hex("05 01 08 00 02 00 01 00")), "BbsPath(0x1,02000100)");
  EXPECT_EQ(ToText(Hex("04 08 05 00 AB")), "MediaPath(0x8,AB)");
}

// Every allocation a conversion makes, failed in turn: a spent buffer, or no node, and
// nothing leaked; the generic form also spends the buffer when its temporary hex text cannot
// be had.
TEST_P(MediaBbsTest, EveryAllocationFailureGivesNoResultAndLeaksNothing) {
  struct Case {
    int line;
    Bytes node;
    // A lower bound, so a converter may allocate more often without breaking the test, but a run
    // in which fewer failures were tried than expected is caught.
    UINTN allocations;  // at least
  };
  const Case kNodes[] = {
      {__LINE__, HdNode(1, 2, 3, GuidBytes(kGuid), 2, 2), 1},
      {__LINE__, CdromNode(1, 2, 3), 1},
      {__LINE__, FilePathNode(std::u16string(u"\\EFI\\BOOT\0", 10)), 1},
      {__LINE__, MakeNode(0x04, 0x05, GuidBytes(kGuid)), 1},
      {__LINE__, MakeNode(0x04, 0x06, GuidBytes(kGuid)), 1},
      {__LINE__, MakeNode(0x04, 0x07, GuidBytes(kGuid)), 1},
      {__LINE__, OffsetNode(0, 1, 2), 1},
      {__LINE__, RamDiskNode(1, 2, kVirtualDisk, 3), 1},
      {__LINE__, RamDiskNode(1, 2, kGuid, 3), 1},
      {__LINE__, BbsNode(2, 1, "Primary disk" + Zeros(1)), 1},
      {__LINE__, Hex("7F 01 04 00"), 1},
      // Unterminated: the generic form.
      {__LINE__, FilePathNode(u"\\EFI\\BOOT"), 3},
      {__LINE__, BbsNode(2, 1, "Primary disk"), 2},
  };
  for (const Case& c : kNodes) {
    SCOPED_TRACE(c.line);
    const std::string Text = ToText(c.node);
    // The reference text has to come from a conversion that worked. If it were already the spent
    // marker, the failure runs would be compared with a failure.
    ASSERT_NE(Text, "<spent>");
    // The helper returns a count that is held against the row's minimum, so a run that exercised
    // no failure cannot pass unnoticed.
    EXPECT_GE(ExpectEveryAllocationFailureToText(c.node, Text), c.allocations);
  }
  // These texts are only read, never compared with written text, so the instance may be given as
  // 0x3 although the writer would give 3. File paths and end-of-instance nodes appear only in the
  // node table above.
  const char* const kTexts[] = {
      "HD(1,GPT,11111111-2222-3333-4444-555555555555,0x1,0x2)",
      "CDROM(0x1,0x2,0x3)",
      "Media(11111111-2222-3333-4444-555555555555)",
      "Fv(11111111-2222-3333-4444-555555555555)",
      "FvFile(11111111-2222-3333-4444-555555555555)",
      "Offset(0x1,0x2)",
      "RamDisk(0x1,0x2,0x3,11111111-2222-3333-4444-555555555555)",
      "VirtualDisk(0x1,0x2,0x3)",
      "VirtualCD(0x1,0x2,0x3)",
      "PersistentVirtualDisk(0x1,0x2,0x3)",
      "PersistentVirtualCD(0x1,0x2,0x3)",
      "BBS(HD,Primary disk,0x1)",
  };
  for (const char* Text : kTexts) ExpectEveryAllocationFailureFromText(Text);
}

// TEST_P only defines test patterns; they run once they are instantiated with parameters, so this
// line has to name the fixture used above.
RUN_ON_EVERY_BACKEND(MediaBbsTest);

}  // namespace
