// The API's path conversions: both ways on good paths under each flag, the offset and the
// reason of what it refuses, the strict report, and the same answers from several threads
// converting at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "cmosflag/DevicePath.h"
#include "tests/common/HexText.h"

namespace {

using testkit::Hex;
using testkit::HexOf;

struct PathCase {
  int line;
  const char* Text;           // what FromText reads and ToText writes back
  const char* Bytes;          // the path with its end node (or the node)
  const char* DisplayOnly;    // ToText with DisplayOnly; nullptr: the same as Text
  const char* Shortcuts;      // ToText with AllowShortcuts; nullptr: the same as Text
  bool Node;
};

const PathCase kPaths[] = {
    {__LINE__, "PciRoot(0x0)/Pci(0x1F,0x2)", "02010C00D041030A0000000001010600021F7FFF0400", nullptr, nullptr, false},
    // The file path node holds UTF-16; the API's text is UTF-8 both ways.
    {__LINE__, "\\EFI\\B\xC3\xB6\xC3\xB6t\\x.efi",
     "040424005C004500460049005C004200F600F60074005C0078002E0065006600690000007FFF0400", nullptr, nullptr, false},
    {__LINE__, "IPv4(192.168.0.1,TCP,DHCP,192.168.0.2,0.0.0.0,0.0.0.0)",
     "030C1B00C0A80002C0A800010000000006000000000000000000007FFF0400", "IPv4(192.168.0.1)", nullptr, false},
    // Two instances of one path.
    {__LINE__, "PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x1)",
     "02010C00D041030A000000000101060000017F01040002010C00D041030A010000007FFF0400", nullptr, nullptr, false},
    {__LINE__, "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", "030A14005347C1E0BEF9D2119A0C0090273FC14D7FFF0400",
     nullptr, "VenPcAnsi()", false},
    {__LINE__, "Pci(0x1F,0x2)", "01010600021F", nullptr, nullptr, true},
};

TEST(DevicePathApiTest, GoodPathsConvertBothWaysUnderEachFlag) {
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.line);
    cmosflag::Result<cmosflag::Bytes> Bytes = cmosflag::FromText(c.Text, {c.Node, false});
    ASSERT_TRUE(Bytes.Ok()) << Bytes.Failure().Reason;
    EXPECT_EQ(HexOf(Bytes.Value()), c.Bytes);

    const std::vector<UINT8> Path = Hex(c.Bytes);
    struct Flagged {
      cmosflag::ToTextOptions Options;
      const char* Expected;
    } Flags[] = {{{false, false, c.Node}, c.Text},
                 {{true, false, c.Node}, c.DisplayOnly != nullptr ? c.DisplayOnly : c.Text},
                 {{false, true, c.Node}, c.Shortcuts != nullptr ? c.Shortcuts : c.Text}};
    for (const Flagged& Flag : Flags) {
      cmosflag::Result<std::string> Text = cmosflag::ToText(Path, Flag.Options);
      ASSERT_TRUE(Text.Ok()) << Text.Failure().Reason;
      EXPECT_EQ(Text.Value(), Flag.Expected);
    }
  }
}

struct RefusedBytesCase {
  int line;
  const char* Bytes;
  bool Node;
  size_t Offset;
  const char* Reason;
};

const RefusedBytesCase kRefusedBytes[] = {
    {__LINE__, "", false, 0, "path has no end-of-entire-path node"},
    {__LINE__, "0101060002", false, 0, "node Length runs past the end of the path"},
    {__LINE__, "01010600021F", false, 6, "path has no end-of-entire-path node"},
    {__LINE__, "01010600021F7FFF04", false, 6, "node header cut short by the end of the path"},
    // Bytes after the end node, and after a node of exactly its Length, are refused where
    // they start.
    {__LINE__, "7FFF040000", false, 4, "bytes after the end-of-entire-path node"},
    {__LINE__, "01010600021F00", true, 6, "bytes after the end-of-entire-path node"},
    {__LINE__, "01010300", true, 0, "node Length is below 4"},
    {__LINE__, "010106", true, 0, "node header cut short by the end of the path"},
};

TEST(DevicePathApiTest, RefusedBytesGiveTheirByteOffsetAndReason) {
  for (const RefusedBytesCase& c : kRefusedBytes) {
    SCOPED_TRACE(c.line);
    cmosflag::Result<std::string> Text = cmosflag::ToText(Hex(c.Bytes), {false, false, c.Node});
    ASSERT_FALSE(Text.Ok()) << Text.Value();
    EXPECT_EQ(Text.Failure().Offset, c.Offset);
    EXPECT_EQ(Text.Failure().Reason, c.Reason);
  }
}

struct RefusedTextCase {
  int line;
  const char* Text;
  bool Node;
  size_t Offset;
  const char* Reason;
};

const RefusedTextCase kRefusedTexts[] = {
    {__LINE__, "PciRoot(0x0)/Pcx(1)", false, 13, "unknown node keyword"},
    {__LINE__, "Pci(1,2)/Pci(1,2)", true, 8, "separator in a single node text"},
    {__LINE__, "Pci(1,2))", false, 8, "')' without a matching '('"},
    {__LINE__, "Pci(1,2", false, 3, "'(' is never closed"},
    // Offsets count characters, not UTF-8 bytes: "ö" is two bytes and one character.
    {__LINE__, "\\B\xC3\xB6t/Pcx(1)", false, 5, "unknown node keyword"},
    // A pasted form is rewritten before the library reads it; the offset is still the one
    // of the text as given.
    {__LINE__, "File(\\EFI)/Pcx(1)", false, 11, "unknown node keyword"},
    {__LINE__, "Pci(1,2)/\xFF", false, 9, "not UTF-8 at byte offset 9"},
};

TEST(DevicePathApiTest, RefusedTextsGiveTheirCharacterOffsetAndReason) {
  for (const RefusedTextCase& c : kRefusedTexts) {
    SCOPED_TRACE(c.line);
    for (bool Strict : {false, true}) {
      cmosflag::Result<cmosflag::Bytes> Bytes = cmosflag::FromText(c.Text, {c.Node, Strict});
      ASSERT_FALSE(Bytes.Ok()) << HexOf(Bytes.Value());
      EXPECT_EQ(Bytes.Failure().Offset, c.Offset);
      EXPECT_EQ(Bytes.Failure().Reason, c.Reason);
    }
  }
}

TEST(DevicePathApiTest, StrictReportHoldsWhatTheToolReports) {
  struct Case {
    int line;
    const char* Text;
    std::vector<cmosflag::Finding> Findings;
    std::vector<size_t> RewrittenAt;
  };
  const Case kCases[] = {
      {__LINE__, "PciRoot(0x0)/Pci(0x1F,0x2)", {}, {}},
      {__LINE__,
       "Pci(0x1G,0x2)/a/b",
       {{4, "Pci parameter 1 \"0x1G\" is stored as 0x1"},
        {14, "\"a/b\" is read as 2 file-path nodes; one file path is written with '\\', as \\a\\b"}},
       {}},
      // A pasted form is a note, never a finding; a finding after it keeps the offset of
      // the text as given.
      {__LINE__, "File(\\EFI)/Pci(0x1G,0x2)", {{15, "Pci parameter 1 \"0x1G\" is stored as 0x1"}}, {0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    cmosflag::Result<cmosflag::TextReading> Reading = cmosflag::ReadText(c.Text);
    ASSERT_TRUE(Reading.Ok()) << Reading.Failure().Reason;
    ASSERT_EQ(Reading.Value().Findings.size(), c.Findings.size());
    for (size_t Index = 0; Index < c.Findings.size(); ++Index) {
      EXPECT_EQ(Reading.Value().Findings[Index].Offset, c.Findings[Index].Offset);
      EXPECT_EQ(Reading.Value().Findings[Index].Message, c.Findings[Index].Message);
    }
    ASSERT_EQ(Reading.Value().Rewritten.size(), c.RewrittenAt.size());
    for (size_t Index = 0; Index < c.RewrittenAt.size(); ++Index) {
      EXPECT_EQ(Reading.Value().Rewritten[Index].Offset, c.RewrittenAt[Index]);
      EXPECT_NE(Reading.Value().Rewritten[Index].Message.find("is not a standard node text"), std::string::npos);
    }

    // The lenient reading gives the same path; the strict one refuses at the first finding.
    cmosflag::Result<cmosflag::Bytes> Lenient = cmosflag::FromText(c.Text);
    ASSERT_TRUE(Lenient.Ok());
    EXPECT_EQ(Lenient.Value(), Reading.Value().Path);
    cmosflag::Result<cmosflag::Bytes> Strict = cmosflag::FromText(c.Text, {false, true});
    EXPECT_EQ(Strict.Ok(), c.Findings.empty());
    if (!Strict.Ok()) {
      EXPECT_EQ(Strict.Failure().Offset, c.Findings[0].Offset);
      EXPECT_EQ(Strict.Failure().Reason, c.Findings[0].Message);
    }
  }
}

// Every call made once in this thread and again in several threads at once, each in an
// order of its own, many rounds: any state the calls shared (the pool's free lists, its
// counts) would mix up blocks between threads and show here as a different answer or a
// crash.
struct Answers {
  std::vector<std::string> Texts;
  std::vector<std::string> Paths;
  std::vector<size_t> Findings;
};

Answers ConvertAll(size_t Rotation) {
  Answers Out;
  const size_t Count = sizeof(kPaths) / sizeof(kPaths[0]);
  for (size_t Step = 0; Step < Count; ++Step) {
    const PathCase& c = kPaths[(Step + Rotation) % Count];
    cmosflag::Result<std::string> Text = cmosflag::ToText(Hex(c.Bytes), {true, true, c.Node});
    Out.Texts.push_back(Text.Ok() ? Text.Value() : "error: " + Text.Failure().Reason);
    cmosflag::Result<cmosflag::Bytes> Path = cmosflag::FromText(c.Text, {c.Node, false});
    Out.Paths.push_back(Path.Ok() ? HexOf(Path.Value()) : "error: " + Path.Failure().Reason);
    cmosflag::Result<cmosflag::TextReading> Reading = cmosflag::ReadText("File(\\EFI)/Pci(0x1G,0x2)/a/b");
    Out.Findings.push_back(Reading.Ok() ? Reading.Value().Findings.size() : 0);
  }
  // Back in table order, so every rotation answers alike.
  std::rotate(Out.Texts.rbegin(), Out.Texts.rbegin() + Rotation % Count, Out.Texts.rend());
  std::rotate(Out.Paths.rbegin(), Out.Paths.rbegin() + Rotation % Count, Out.Paths.rend());
  return Out;
}

TEST(DevicePathApiTest, ThreadsConvertingAtOnceGetTheSingleThreadedAnswers) {
  const Answers Alone = ConvertAll(0);
  ASSERT_EQ(Alone.Findings.front(), 2u);
  const unsigned kThreads = 8;
  const unsigned kRounds = 300;
  std::vector<unsigned> Mismatches(kThreads, 0);
  std::vector<std::thread> Threads;
  for (unsigned Thread = 0; Thread < kThreads; ++Thread) {
    Threads.emplace_back([&, Thread] {
      for (unsigned Round = 0; Round < kRounds; ++Round) {
        Answers Together = ConvertAll(Thread + Round);
        if (Together.Texts != Alone.Texts || Together.Paths != Alone.Paths || Together.Findings != Alone.Findings) {
          ++Mismatches[Thread];
        }
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  for (unsigned Thread = 0; Thread < kThreads; ++Thread) EXPECT_EQ(Mismatches[Thread], 0u) << "thread " << Thread;
}

}  // namespace
