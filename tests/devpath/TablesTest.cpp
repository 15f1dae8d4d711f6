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

TEST_P(TablesTest, NodeToTextRowsAreDistinctAndEndAfterTheirCount) {
  std::set<std::pair<UINT8, UINT8>> Seen;
  for (UINTN Index = 0; Index < NODE_TO_TEXT_ROW_COUNT; ++Index) {
    SCOPED_TRACE(Index);
    const NODE_TO_TEXT_ROW& Row = Library->NodeToTextTable[Index];
    EXPECT_NE(Row.Converter, nullptr);
    EXPECT_TRUE(Seen.insert({Row.Type, Row.SubType}).second) << "duplicate row";
  }
  EXPECT_EQ(Library->NodeToTextTable[NODE_TO_TEXT_ROW_COUNT].Converter, nullptr);
  // The end of the entire path has no row: it ends the path.
  EXPECT_EQ(Seen.count({END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE}), 0u);
}

TEST_P(TablesTest, TextToNodeKeywordsAreDistinctAndEndAfterTheirCount) {
  std::set<std::string> Seen;
  for (UINTN Index = 0; Index < TEXT_TO_NODE_ROW_COUNT; ++Index) {
    SCOPED_TRACE(Index);
    const TEXT_TO_NODE_ROW& Row = Library->TextToNodeTable[Index];
    ASSERT_NE(Row.Keyword, nullptr);
    EXPECT_NE(Narrow(Row.Keyword), "");
    EXPECT_NE(Row.Converter, nullptr);
    EXPECT_TRUE(Seen.insert(Narrow(Row.Keyword)).second) << "duplicate keyword " << Narrow(Row.Keyword);
  }
  EXPECT_EQ(Library->TextToNodeTable[TEXT_TO_NODE_ROW_COUNT].Keyword, nullptr);
  EXPECT_EQ(Library->TextToNodeTable[TEXT_TO_NODE_ROW_COUNT].Converter, nullptr);
}

TEST_P(TablesTest, TypeNamesAreDistinctKeywordsAndEndAfterTheirCount) {
  std::set<UINT8> Seen;
  for (UINTN Index = 0; Index < NODE_TYPE_NAME_ROW_COUNT; ++Index) {
    SCOPED_TRACE(Index);
    const NODE_TYPE_NAME_ROW& Row = Library->NodeTypeNameTable[Index];
    ASSERT_NE(Row.Name, nullptr);
    EXPECT_TRUE(Seen.insert(Row.Type).second) << "duplicate type " << (int)Row.Type;
    // The generic form is read back through the keyword of the same name.
    EXPECT_NE(FindKeyword(Narrow(Row.Name)), nullptr) << Narrow(Row.Name);
  }
  EXPECT_EQ(Library->NodeTypeNameTable[NODE_TYPE_NAME_ROW_COUNT].Name, nullptr);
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
      const NODE_TO_TEXT_ROW* Scanned = NodeToTextTable;
      while (Scanned->Converter != NULL && (Scanned->Type != Type || Scanned->SubType != SubType)) ++Scanned;
      const NODE_TO_TEXT_ROW* Found = FindNodeToTextRow((UINT8)Type, (UINT8)SubType);
      ASSERT_EQ(Found, Scanned->Converter != NULL ? Scanned : nullptr) << "type " << Type << " subtype " << SubType;
    }
  }
  std::set<std::u16string> Texts = {u"", u"X", u"Pcix", u"pci"};
  for (UINTN Index = 0; Index < TEXT_TO_NODE_ROW_COUNT; ++Index) {
    std::u16string Keyword = (const char16_t*)TextToNodeTable[Index].Keyword;
    for (UINTN Length = 0; Length <= Keyword.size(); ++Length) Texts.insert(Keyword.substr(0, Length));
    Texts.insert(Keyword + u"s");
    Texts.insert(u"x" + Keyword);
  }
  for (const std::u16string& Text : Texts) {
    SCOPED_TRACE(Narrow(Text.c_str()));
    const TEXT_TO_NODE_ROW* Scanned = TextToNodeTable;
    while (Scanned->Keyword != NULL && std::u16string((const char16_t*)Scanned->Keyword) != Text) ++Scanned;
    // The keyword is read only up to its length: what follows it is the rest of a path text.
    std::u16string Followed = Text + u"(1)/Pci(0,0)";
    const TEXT_TO_NODE_ROW* Found = FindTextToNodeRow((const CHAR16*)Followed.c_str(), Text.size());
    EXPECT_EQ(Found, Scanned->Keyword != NULL ? Scanned : nullptr);
  }
}

RUN_ON_EVERY_BACKEND(TablesTest);

}  // namespace
