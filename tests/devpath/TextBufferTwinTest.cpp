// AppendText against its plain twin (tests/twins/PlainTextBuffer), which sends every piece
// through the print engine: the same text, Size and Length after every append, fresh or
// prefilled buffers, with room to spare or none, and with an allocation failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/HostPoolFixture.h"
#include "tests/twins/FastMatchesPlain.h"

namespace {

using twins::APPEND_SCRIPT;
using twins::APPEND_STEP;

// The text buffer is not exported by the image: host build only.
class TextBufferTwinHostOnlyTest : public HostPoolTest {};

// The rows of kAppendFormats by what they are.
UINTN FormatRow(const char16_t* Format, twins::APPEND_ARGUMENT First) {
  for (UINTN Row = 0; Row < twins::kAppendFormatCount; ++Row) {
    if (std::u16string(twins::kAppendFormats[Row].Format) == Format && twins::kAppendFormats[Row].First == First) {
      return Row;
    }
  }
  ADD_FAILURE() << "no such format row";
  return 0;
}

TEST_F(TextBufferTwinHostOnlyTest, CopiedPiecesAgreeWithPrintedOnes) {
  const UINTN kString = FormatRow(u"%s", twins::AppendWide);
  const UINTN kUnaligned = FormatRow(u"%s", twins::AppendUnaligned);
  const UINTN kNull = FormatRow(u"%s", twins::AppendNullText);
  const UINTN kSlash = FormatRow(u"/", twins::AppendNoArgument);
  const UINTN kPercent = FormatRow(u"%", twins::AppendNoArgument);
  const UINTN kLineFeed = FormatRow(u"\n", twins::AppendNoArgument);
  const UINTN kEmpty = FormatRow(u"", twins::AppendNoArgument);
  const UINTN kNumber = FormatRow(u"0x%lx", twins::AppendNumber);
  const std::u16string kLong(300, u'L');
  struct Case {
    int line;
    APPEND_SCRIPT Script;
  };
  const Case kCases[] = {
      // Fresh buffers: the first piece always grows.
      {__LINE__, {u"", 0, {{kString, u"abc", 0}}, 0}},
      {__LINE__, {u"", 0, {{kString, u"", 0}, {kSlash, u"", 0}, {kString, u"d", 0}}, 0}},
      {__LINE__, {u"", 0, {{kEmpty, u"", 0}}, 0}},
      // A piece that exactly fits the room, one that is a character short, one far too long.
      {__LINE__, {u"abc", 6, {{kString, u"xyz", 0}}, 0}},
      {__LINE__, {u"abc", 6, {{kString, u"wxyz", 0}}, 0}},
      {__LINE__, {u"abc", 1, {{kSlash, u"", 0}}, 0}},
      {__LINE__, {u"abc", 2, {{kSlash, u"", 0}, {kSlash, u"", 0}}, 0}},
      {__LINE__, {u"abc", 200, {{kString, kLong, 0}, {kString, kLong, 0}}, 0}},
      {__LINE__, {u"abc", 8, {{kUnaligned, u"odd", 0}, {kUnaligned, u"x", 0}}, 0}},
      // Pieces the copy leaves to the print engine.
      {__LINE__, {u"abc", 40, {{kNull, u"", 0}, {kPercent, u"", 0}, {kLineFeed, u"", 0}}, 0}},
      {__LINE__, {u"", 0, {{kNumber, u"", 0x1F}, {kString, u"/", 0}, {kNumber, u"", ~0ull}}, 0}},
      // The growth that fails: the buffer is spent, and so it stays.
      {__LINE__, {u"", 0, {{kString, u"abc", 0}, {kSlash, u"", 0}}, 1}},
      {__LINE__, {u"abc", 0, {{kString, u"de", 0}, {kString, u"f", 0}}, 1}},
      {__LINE__, {u"abc", 4, {{kString, u"de", 0}, {kString, u"fghij", 0}, {kSlash, u"", 0}}, 1}},
      {__LINE__, {u"", 0, {{kString, u"ab", 0}, {kString, kLong, 0}, {kString, u"c", 0}}, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(twins::CompareAppends(c.Script), "");
  }
}

// Scripts drawn from a fixed seed over every format row, every small slack and failures at
// every early allocation.
TEST_F(TextBufferTwinHostOnlyTest, DrawnScripts) {
  UINT64 State = 0x2545F4914F6CDD1Dull;
  auto Draw = [&](UINTN Bound) {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return (UINTN)((State >> 33) % Bound);
  };
  for (UINTN Drawn = 0; Drawn < 1500; ++Drawn) {
    APPEND_SCRIPT Script;
    Script.Initial.assign(Draw(6), u'i');
    Script.Slack = Draw(20);
    Script.FailAt = Draw(3) == 0 ? 1 + Draw(4) : 0;
    for (UINTN Steps = 1 + Draw(10); Steps > 0; --Steps) {
      APPEND_STEP Step;
      Step.Format = Draw(twins::kAppendFormatCount);
      for (UINTN Length = Draw(Draw(4) == 0 ? 200 : 8); Length > 0; --Length) Step.Text += (char16_t)(u'a' + Draw(26));
      Step.Number = Draw(2) == 0 ? Draw(30) : State;
      if (twins::kAppendFormats[Step.Format].Format == std::u16string(u"%*s")) Step.Number = Draw(40);
      Script.Steps.push_back(Step);
    }
    ASSERT_EQ(twins::CompareAppends(Script), "") << "script " << Drawn;
  }
}

}  // namespace
