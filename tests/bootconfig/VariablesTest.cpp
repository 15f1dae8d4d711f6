#include "host/bootconfig/Variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

TEST(VariablesTest, TheGlobalSuffixMarksEfivarfsNamesInEitherCase) {
  struct Case {
    int line;
    std::string Name;
    bool Suffixed;
    std::string Stem;
  };
  const Case kCases[] = {
      {__LINE__, "Boot0001" + kSuffix, true, "Boot0001"},
      {__LINE__, "BootOrder-8BE4DF61-93CA-11D2-AA0D-00E098032B8C", true, "BootOrder"},
      {__LINE__, kSuffix, true, ""},
      {__LINE__, "Boot0001", false, "kept"},
      {__LINE__, "Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8d", false, "kept"},  // another vendor
      {__LINE__, "Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c.bak", false, "kept"},
      {__LINE__, kSuffix.substr(1), false, "kept"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Stem = "kept";
    EXPECT_EQ(HasGlobalVariableSuffix(c.Name, &Stem), c.Suffixed);
    EXPECT_EQ(Stem, c.Stem);
  }
}

TEST(VariablesTest, TheLayoutFollowsTheLastNameOfThePathUnlessForced) {
  struct Case {
    int line;
    std::string Path;
    VARIABLE_LAYOUT Layout;
    bool Efivarfs;
  };
  const Case kCases[] = {
      {__LINE__, "/sys/firmware/efi/efivars/Boot0000" + kSuffix, VariableLayoutByName, true},
      {__LINE__, "Boot0000" + kSuffix, VariableLayoutByName, true},
      {__LINE__, "/tmp/dir" + kSuffix + "/Boot0000", VariableLayoutByName, false},
      {__LINE__, "/tmp/Boot0000.bin", VariableLayoutByName, false},
      {__LINE__, "/tmp/Boot0000.bin", VariableLayoutEfivarfs, true},
      {__LINE__, "Boot0000" + kSuffix, VariableLayoutRaw, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsEfivarfsFile(c.Path, c.Layout), c.Efivarfs);
  }
}

TEST(VariablesTest, BootEntryNamesHaveFourUpperCaseHexDigits) {
  struct Case {
    int line;
    std::string Name;
    bool IsEntry;
    UINT16 Number;
    bool Efivarfs;
  };
  const Case kCases[] = {
      {__LINE__, "Boot0000", true, 0x0000, false},
      {__LINE__, "Boot00A1" + kSuffix, true, 0x00A1, true},
      {__LINE__, "BootFFFF", true, 0xFFFF, false},
      {__LINE__, "Boot00a1", false, 7, false},
      {__LINE__, "Boot001", false, 7, false},
      {__LINE__, "Boot00010", false, 7, false},
      {__LINE__, "Boot000G", false, 7, false},
      {__LINE__, "BootOrder", false, 7, false},
      {__LINE__, "BootOrder" + kSuffix, false, 7, false},
      {__LINE__, "BootNext" + kSuffix, false, 7, false},
      {__LINE__, "boot0001", false, 7, false},
      {__LINE__, "Driver0001", false, 7, false},
      {__LINE__, "Boot0001-00000000-0000-0000-0000-000000000000", false, 7, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    UINT16 Number = 7;
    bool Efivarfs = false;
    EXPECT_EQ(ParseBootEntryName(c.Name, &Number, &Efivarfs), c.IsEntry);
    EXPECT_EQ(Number, c.Number);
    EXPECT_EQ(Efivarfs, c.Efivarfs);
  }
  EXPECT_EQ(BootEntryName(0x00A1), "Boot00A1");
  EXPECT_EQ(BootEntryName(0xFFFF), "BootFFFF");
}

TEST(VariablesTest, BootOrderIsAListOfLittleEndianNumbers) {
  struct Case {
    int line;
    std::string Data;
    bool Decodes;
    std::vector<UINT16> Order;
  };
  const Case kCases[] = {
      {__LINE__, "", true, {}},
      {__LINE__, "0100", true, {1}},
      {__LINE__, "03000000FFFF0300", true, {3, 0, 0xFFFF, 3}},
      {__LINE__, "01", false, {42}},
      {__LINE__, "010002", false, {42}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<UINT16> Order = {42};
    std::string Why;
    EXPECT_EQ(DecodeEntryNumbers("BootOrder", Hex(c.Data), &Order, &Why), c.Decodes);
    EXPECT_EQ(Order, c.Order);
    EXPECT_EQ(Why.empty(), c.Decodes);
  }
}

TEST(VariablesTest, AnEfivarfsFileStartsWithItsAttributeWord) {
  struct Case {
    int line;
    std::string File;
    bool Efivarfs;
    bool Splits;
    UINT32 Attributes;
    std::string Data;
    size_t DataOffset;
    std::string Why;
  };
  const Case kCases[] = {
      {__LINE__, "07000000AABB", true, true, 7, "AABB", 4, ""},
      {__LINE__, "07000080", true, true, 0x80000007, "", 4, ""},
      {__LINE__, "070000", true, false, 0, "", 0, "variable cut short: 3 bytes, its attribute word needs 4"},
      {__LINE__, "", true, false, 0, "", 0, "variable cut short: 0 bytes, its attribute word needs 4"},
      {__LINE__, "070000", false, true, 0, "070000", 0, ""},
      {__LINE__, "", false, true, 0, "", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    VARIABLE Variable = {false, 0, {0xEE}, 99};
    std::string Why;
    EXPECT_EQ(SplitVariableFile(Hex(c.File), c.Efivarfs, &Variable, &Why), c.Splits);
    EXPECT_EQ(Why, c.Why);
    if (!c.Splits) {
      EXPECT_EQ(Variable.Data, std::vector<UINT8>{0xEE});
      EXPECT_EQ(Variable.DataOffset, 99u);
      continue;
    }
    EXPECT_EQ(Variable.HasAttributes, c.Efivarfs);
    EXPECT_EQ(Variable.Attributes, c.Attributes);
    EXPECT_EQ(HexOf(Variable.Data), c.Data);
    EXPECT_EQ(Variable.DataOffset, c.DataOffset);
  }
  EXPECT_EQ(HexOf(EfivarfsFile(BOOT_VARIABLE_ATTRIBUTES, Hex("0100"))), "070000000100");
  EXPECT_EQ(HexOf(EfivarfsFile(0x80000001, {})), "01000080");
}

TEST(VariablesTest, VariableAttributesNameTheAccessBits) {
  EXPECT_EQ(VariableAttributesText(0), "0x00000000");
  EXPECT_EQ(VariableAttributesText(7), "0x00000007 (non-volatile, boot service, runtime)");
  EXPECT_EQ(VariableAttributesText(0x26), "0x00000026 (boot service, runtime, other 0x00000020)");
}

}  // namespace
