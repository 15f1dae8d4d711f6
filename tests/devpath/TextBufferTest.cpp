#include <gtest/gtest.h>

#include <string>

#include "devpath/TextBuffer.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "tests/common/HostPoolFixture.h"
#include "tests/common/HexText.h"

namespace {

using testkit::Narrow;

// The text buffer is not exported by the image: host build only.
class TextBufferHostOnlyTest : public HostPoolTest {
 protected:
  void TearDown() override {
    if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
    Buffer = {};
    HostPoolTest::TearDown();
  }

  // A buffer holding Length 'a' characters in a pool block of Size bytes.
  void Prefill(UINTN Length, UINTN Size) {
    Buffer.Text = (CHAR16*)AllocateBuffer(Size);
    ASSERT_NE(Buffer.Text, nullptr);
    for (UINTN Index = 0; Index < Length; ++Index) Buffer.Text[Index] = u'a';
    Buffer.Text[Length] = 0;
    Buffer.Length = Length;
    Buffer.Size = Size;
  }

  TEXT_BUFFER Buffer = {};
};

// The first append allocates room for its text and as much again, so a second piece of the
// same length needs no memory.
TEST_F(TextBufferHostOnlyTest, FirstAppendLeavesRoomForAsMuchAgain) {
  struct Case {
    int line;
    const CHAR16* Format;
    UINTN Argument;
    const char* Text;
  };
  const Case kCases[] = {
      {__LINE__, u"", 0, ""},  // the empty text still gets a terminated buffer
      {__LINE__, u"abc", 0, "abc"},
      {__LINE__, u"Pci(0x%x,", 0x1C, "Pci(0x1C,"},
      {__LINE__, u"%d", 12345, "12345"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TEXT_BUFFER Fresh = {};
    CHAR16* Text = AppendText(&Fresh, c.Format, c.Argument);
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text, Fresh.Text);
    const UINTN Length = std::string(c.Text).size();
    EXPECT_EQ(Fresh.Length, Length);
    EXPECT_EQ(Narrow(Fresh.Text), c.Text);
    EXPECT_EQ(Fresh.Text[Length], 0);
    HostFailAllocation(1);
    EXPECT_EQ(AppendText(&Fresh, c.Format, c.Argument), Text);
    EXPECT_FALSE(HostAllocationFailed());
    EXPECT_EQ(Narrow(Fresh.Text), std::string(c.Text) + c.Text);
    HostFailAllocation(0);
    FreeBuffer(Fresh.Text);
  }
}

// A piece that fits keeps the block; one that does not moves the text to a block with room
// for the piece once more.
TEST_F(TextBufferHostOnlyTest, GrowsOnlyWhenThePieceDoesNotFit) {
  Prefill(105, 224);
  CHAR16* Before = Buffer.Text;
  // 2 * (105 + 5) + 2 = 222 bytes fit in 224.
  ASSERT_EQ(AppendText(&Buffer, u"%a", "bcdef"), Before);
  EXPECT_EQ(Buffer.Length, 110u);
  EXPECT_EQ(Buffer.Size, 224u);
  // 232 bytes do not.
  CHAR16* After = AppendText(&Buffer, u"%s", u"ghijk");
  ASSERT_NE(After, nullptr);
  EXPECT_EQ(After, Buffer.Text);
  EXPECT_EQ(Buffer.Length, 115u);
  EXPECT_GE(Buffer.Size, 2 * 115u + 2);
  EXPECT_EQ(Narrow(Buffer.Text), std::string(105, 'a') + "bcdefghijk");
  EXPECT_EQ(Buffer.Text[115], 0);
  HostFailAllocation(1);
  EXPECT_EQ(AppendText(&Buffer, u"%s", u"lmnop"), After);
  EXPECT_FALSE(HostAllocationFailed());
  EXPECT_EQ(Narrow(Buffer.Text), std::string(105, 'a') + "bcdefghijklmnop");
}

// The piece that fills the room to its last byte is printed in place; one character more
// grows the buffer by the same rule as ever.
TEST_F(TextBufferHostOnlyTest, APieceThatFillsTheRoomExactlyStaysInPlace) {
  struct Case {
    int line;
    const char* Piece;
    UINTN Size;
  };
  const Case kCases[] = {
      {__LINE__, "bcdef", 222},                      // 2 * (105 + 5) + 2
      {__LINE__, "bcdefg", 2 * 105 + 4 * 6 + 4},     // 224 bytes wanted
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
    Prefill(105, 222);
    CHAR16* Before = Buffer.Text;
    CHAR16* After = AppendText(&Buffer, u"%a", c.Piece);
    ASSERT_NE(After, nullptr);
    EXPECT_EQ(After == Before, c.Size == 222);
    EXPECT_EQ(Buffer.Size, c.Size);
    EXPECT_EQ(Buffer.Length, 105 + std::string(c.Piece).size());
    EXPECT_EQ(Narrow(Buffer.Text), std::string(105, 'a') + c.Piece);
  }
}

// Pieces the buffer copies itself (one plain character, a lone "%s") and their neighbours
// that go to the print engine keep the engine's text and sizes: a piece that fills the room
// to its last byte stays in place, one character more grows the buffer by the same rule.
TEST_F(TextBufferHostOnlyTest, CopiedPiecesKeepTheSizesOfPrintedOnes) {
  static const char kOdd[] = {'x', 'a', 0, 'b', 0, 'c', 0, 0, 0};  // "abc" at an odd address
  struct Case {
    int line;
    UINTN Size;  // of a block holding five characters
    const CHAR16* Format;
    const void* Argument;
    const char* Piece;
    UINTN NewSize;  // 0: the block stays
  };
  const Case kCases[] = {
      {__LINE__, 14, u",", NULL, ",", 0},                          // 2 * (5 + 1) + 2
      {__LINE__, 12, u",", NULL, ",", 2 * 5 + 4 * 1 + 4},          // the room is the terminator's
      {__LINE__, 18, u"%s", u"abc", "abc", 0},
      {__LINE__, 16, u"%s", u"abc", "abc", 2 * 5 + 4 * 3 + 4},
      {__LINE__, 12, u"%s", u"", "", 0},
      {__LINE__, 18, u"%s", kOdd + 1, "abc", 0},
      {__LINE__, 16, u"%s", kOdd + 1, "abc", 2 * 5 + 4 * 3 + 4},
      {__LINE__, 40, u"%s", NULL, "<null string>", 0},
      {__LINE__, 14, u"%%", NULL, "%", 0},
      {__LINE__, 14, u"\n", NULL, "\r\n", 2 * 5 + 4 * 2 + 4},  // a line end is two characters
      {__LINE__, 12, u"%", NULL, "", 0},                          // a directive cut short
      {__LINE__, 14, u",)", NULL, ",)", 2 * 5 + 4 * 2 + 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
    Prefill(5, c.Size);
    CHAR16* Before = Buffer.Text;
    if (c.NewSize == 0) HostFailAllocation(1);
    CHAR16* After = AppendText(&Buffer, c.Format, c.Argument);
    EXPECT_FALSE(HostAllocationFailed());
    HostFailAllocation(0);
    ASSERT_NE(After, nullptr);
    EXPECT_EQ(After == Before, c.NewSize == 0);
    EXPECT_EQ(Buffer.Size, c.NewSize == 0 ? c.Size : c.NewSize);
    const std::string Expected = std::string(5, 'a') + c.Piece;
    EXPECT_EQ(Buffer.Length, Expected.size());
    EXPECT_EQ(Narrow(Buffer.Text), Expected);
    EXPECT_EQ(Buffer.Text[Buffer.Length], 0);
  }
}

TEST_F(TextBufferHostOnlyTest, ReserveTextMakesRoomDoublingAndCharactersFillIt) {
  struct Case {
    int line;
    UINTN Prefilled;  // 0: a fresh buffer
    UINTN PrefilledSize;
    UINTN Characters;
    UINTN Size;       // after the reserve
  };
  const Case kCases[] = {
      {__LINE__, 0, 0, 64, 130},     // what is asked for, when more than 64 bytes
      {__LINE__, 0, 0, 3, 64},       // at least 64 bytes
      {__LINE__, 10, 30, 20, 64},    // 62 bytes wanted: 64
      {__LINE__, 10, 100, 20, 100},  // room enough: as it was
      {__LINE__, 40, 100, 20, 200},  // 122 bytes wanted: twice the size
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    if (Buffer.Text != NULL) FreeBuffer(Buffer.Text);
    Buffer = {};
    if (c.Prefilled != 0) Prefill(c.Prefilled, c.PrefilledSize);
    ASSERT_TRUE(ReserveText(&Buffer, c.Characters));
    EXPECT_EQ(Buffer.Size, c.Size);
    EXPECT_EQ(Buffer.Length, c.Prefilled);
    EXPECT_EQ(Narrow(Buffer.Text), std::string(c.Prefilled, 'a'));
    // The room is there: this many characters need no memory.
    HostFailAllocation(1);
    for (UINTN Index = 0; Index < c.Characters; ++Index) AppendCharacter(&Buffer, u'/');
    EXPECT_FALSE(HostAllocationFailed());
    HostFailAllocation(0);
    EXPECT_EQ(Narrow(Buffer.Text), std::string(c.Prefilled, 'a') + std::string(c.Characters, '/'));
    EXPECT_EQ(Buffer.Text[Buffer.Length], 0);
  }
}

TEST_F(TextBufferHostOnlyTest, AFailedReserveSpendsTheBuffer) {
  struct Case {
    int line;
    UINTN Prefilled;
    UINTN Characters;
    bool Allocates;
  };
  const Case kCases[] = {
      {__LINE__, 0, 1, true},
      {__LINE__, 5, 100, true},
      {__LINE__, 5, MAX_TEXT_LENGTH + 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Buffer = {};
    if (c.Prefilled != 0) Prefill(c.Prefilled, 2 * c.Prefilled + 2);
    HostFailAllocation(1);
    EXPECT_FALSE(ReserveText(&Buffer, c.Characters));
    EXPECT_EQ(HostAllocationFailed(), c.Allocates);
    HostFailAllocation(0);
    EXPECT_TRUE(TextBufferSpent(&Buffer));
    EXPECT_EQ(Buffer.Length, c.Prefilled);
    EXPECT_FALSE(ReserveText(&Buffer, 1));
    AppendCharacter(&Buffer, u'x');
    EXPECT_EQ(Buffer.Text, nullptr);
  }
}

TEST_F(TextBufferHostOnlyTest, AppendsConcatenateTheFormattedPiecesReadingEachArgumentList) {
  struct Piece {
    const CHAR16* Format;
    UINTN First;
    UINTN Second;
    const char* Text;
  };
  const Piece kPieces[] = {
      {u"Path(0x%x,0x%x", 0x7E, 1, "Path(0x7E,0x1"},
      {u",", 0, 0, ","},
      {u"%d/%d", 12, 345, "12/345"},
      {u"%lx", 0x123456789ABCDEF0ull, 0, "123456789ABCDEF0"},
      {u"", 0, 0, ""},
      {u"%a%a", (UINTN) "left", (UINTN) "right", "leftright"},
  };
  std::string Expected;
  for (const Piece& p : kPieces) {
    SCOPED_TRACE(p.Text);
    ASSERT_NE(AppendText(&Buffer, p.Format, p.First, p.Second), nullptr);
    Expected += p.Text;
    EXPECT_EQ(Narrow(Buffer.Text), Expected);
    EXPECT_EQ(Buffer.Length, Expected.size());
    EXPECT_EQ(Buffer.Text[Buffer.Length], 0);
    EXPECT_GE(Buffer.Size, 2 * Buffer.Length + 2);
  }
}

TEST_F(TextBufferHostOnlyTest, FailedGrowthFreesTheOldTextAndSpendsTheBuffer) {
  struct Case {
    int line;
    UINTN Prefilled;  // 0: a fresh buffer
  };
  const Case kCases[] = {{__LINE__, 0}, {__LINE__, 3}, {__LINE__, 200}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Buffer = {};
    if (c.Prefilled != 0) Prefill(c.Prefilled, 2 * c.Prefilled + 2);
    HostFailAllocation(1);
    EXPECT_EQ(AppendText(&Buffer, u"%a", "more"), nullptr);
    EXPECT_TRUE(HostAllocationFailed());
    EXPECT_EQ(Buffer.Text, nullptr);
    EXPECT_NE(Buffer.Size, 0u);
    EXPECT_EQ(Buffer.Length, c.Prefilled);
    EXPECT_TRUE(TextBufferSpent(&Buffer));

    // Spent for good: nothing is allocated or written any more.
    UINTN Live = HostLiveAllocations();
    EXPECT_EQ(AppendText(&Buffer, u"x"), nullptr);
    EXPECT_EQ(AppendText(&Buffer, u""), nullptr);
    EXPECT_EQ(AppendText(&Buffer, u"%s", u"y"), nullptr);
    EXPECT_EQ(AppendText(&Buffer, u"%x", 1), nullptr);
    EXPECT_EQ(HostLiveAllocations(), Live);
    EXPECT_EQ(Buffer.Text, nullptr);
    EXPECT_EQ(Buffer.Length, c.Prefilled);
  }
}

TEST_F(TextBufferHostOnlyTest, AnAppendThatFitsNeedsNoMemory) {
  Prefill(2, 100);
  HostFailAllocation(1);
  EXPECT_NE(AppendText(&Buffer, u"%d", 42), nullptr);
  EXPECT_FALSE(HostAllocationFailed());
  EXPECT_EQ(Narrow(Buffer.Text), "aa42");
}

TEST_F(TextBufferHostOnlyTest, SpendTextBufferReleasesTheTextAndMarksTheBuffer) {
  struct Case {
    int line;
    UINTN Prefilled;
  };
  const Case kCases[] = {{__LINE__, 0}, {__LINE__, 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Buffer = {};
    if (c.Prefilled != 0) Prefill(c.Prefilled, 64);
    SpendTextBuffer(&Buffer);
    EXPECT_EQ(Buffer.Text, nullptr);
    EXPECT_NE(Buffer.Size, 0u);
    EXPECT_EQ(Buffer.Length, c.Prefilled);
    EXPECT_TRUE(TextBufferSpent(&Buffer));
    EXPECT_EQ(AppendText(&Buffer, u"x"), nullptr);
  }
}

// Also when the room left would hold the piece: a fresh buffer, or one with room for more.
TEST_F(TextBufferHostOnlyTest, APieceTooLongForOnePrintSpendsTheBuffer) {
  struct Case {
    int line;
    UINTN Length;
    bool Appended;
    UINTN Size;  // 0: a fresh buffer, else a block holding no text
  };
  const Case kCases[] = {
      {__LINE__, 499999, true, 0},
      {__LINE__, 500000, false, 0},
      {__LINE__, 499999, true, 2 * 500001 + 2},
      {__LINE__, 500000, false, 2 * 500001 + 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Buffer = {};
    if (c.Size != 0) Prefill(0, c.Size);
    std::u16string Piece(c.Length, u'z');
    CHAR16* Text = AppendText(&Buffer, u"%s", Piece.c_str());
    EXPECT_EQ(Text != NULL, c.Appended);
    EXPECT_EQ(TextBufferSpent(&Buffer), !c.Appended);
    if (c.Appended) {
      EXPECT_EQ(Buffer.Length, c.Length);
      EXPECT_EQ(std::u16string(Buffer.Text), Piece);
      FreeBuffer(Buffer.Text);
      Buffer = {};
    }
  }
}

}  // namespace
