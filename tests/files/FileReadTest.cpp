/*
 * Exercises the three file readers against real files, directories, links and a FIFO made in a
 * temporary directory: ReadWholeFile with its size limit and file kinds, ForEachLine, and
 * ForEachDirectoryName. Each reader returns a bool and explains a failure through a Why string,
 * which the tests compare word for word. The last two readers hand their results to a callback,
 * and the tests collect what it receives. For lines, the callback's own return value decides
 * whether reading goes on.
 */
#include "host/files/FileRead.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/devpath-tool/ToolProcess.h"

namespace {

using tool_process::TemporaryDirectory;

// The limit is inclusive: a file of 1000 bytes is read, one of 1001 is refused.
const size_t kLimit = 1000;

TEST(FileReadTest, AWholeFileIsAllOfItOrTheReason) {
  TemporaryDirectory Directory;
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after 0x01.
  std::string Small = Directory.Write("small", std::string("\x01\x00\xFF", 3));
  std::string Empty = Directory.Write("empty", "");
  std::string Large = Directory.Write("large", std::string(kLimit + 1, 'x'));
  std::string Largest = Directory.Write("largest", std::string(kLimit, 'y'));
  std::string Folder = Directory.MakeDirectory("folder");
  std::string Fifo = Directory.Path() + "/fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::string ToFifo = Directory.Path() + "/to-fifo";
  ASSERT_EQ(symlink(Fifo.c_str(), ToFifo.c_str()), 0);
  std::string ToSmall = Directory.Path() + "/to-small";
  ASSERT_EQ(symlink(Small.c_str(), ToSmall.c_str()), 0);
  std::string Missing = Directory.Path() + "/missing";

  struct Case {
    int line;
    std::string Path;
    FILE_KIND Kind;
    bool Reads;
    // The size of Bytes after the call. Bytes starts with one byte, so a refused read expects 1,
    // the buffer's size unchanged, while the empty file expects 0, the old byte gone.
    size_t Size;
    std::string Why;
  };
  // A FIFO with no writer is only ever named as AnyFile by a user who means it; the
  // listing's RegularFileOnly refuses it before opening, so none of these cases blocks.
  const Case kCases[] = {
      {__LINE__, Small, AnyFile, true, 3, ""},
      {__LINE__, Small, RegularFileOnly, true, 3, ""},
      {__LINE__, ToSmall, RegularFileOnly, true, 3, ""},
      {__LINE__, Empty, RegularFileOnly, true, 0, ""},
      {__LINE__, Largest, AnyFile, true, kLimit, ""},
      {__LINE__, Large, AnyFile, false, 1, Large + " is larger than 1000 bytes"},
      {__LINE__, Folder, AnyFile, false, 1, "cannot read " + Folder + ": Is a directory"},
      {__LINE__, Folder, RegularFileOnly, false, 1, Folder + " is a directory, not a regular file"},
      {__LINE__, Fifo, RegularFileOnly, false, 1, Fifo + " is a FIFO, not a regular file"},
      {__LINE__, ToFifo, RegularFileOnly, false, 1, ToFifo + " is a FIFO, not a regular file"},
      {__LINE__, "/dev/zero", RegularFileOnly, false, 1, "/dev/zero is a device, not a regular file"},
      {__LINE__, "/dev/zero", AnyFile, false, 1, "/dev/zero is larger than 1000 bytes"},
      {__LINE__, Missing, AnyFile, false, 1, "cannot open " + Missing + ": No such file or directory"},
      {__LINE__, Missing, RegularFileOnly, false, 1, "cannot open " + Missing + ": No such file or directory"},
      // In a variable directory a link is refused, not followed, whatever it leads to.
      {__LINE__, Small, RegularFileNoLink, true, 3, ""},
      {__LINE__, ToSmall, RegularFileNoLink, false, 1, ToSmall + " is a symbolic link, not a regular file"},
      {__LINE__, ToFifo, RegularFileNoLink, false, 1, ToFifo + " is a symbolic link, not a regular file"},
      {__LINE__, Fifo, RegularFileNoLink, false, 1, Fifo + " is a FIFO, not a regular file"},
      {__LINE__, Missing, RegularFileNoLink, false, 1, "cannot open " + Missing + ": No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // A marker byte, so that a read which leaves the buffer alone can be told from one which
    // empties it.
    std::vector<UINT8> Bytes = {0xEE};
    std::string Why;
    EXPECT_EQ(ReadWholeFile(c.Path, kLimit, c.Kind, &Bytes, &Why), c.Reads);
    EXPECT_EQ(Why, c.Why);
    EXPECT_EQ(Bytes.size(), c.Size);
  }
  // The table compares sizes only; this read checks the contents, with a zero byte and a high byte
  // among them.
  std::vector<UINT8> Bytes;
  std::string Why;
  ASSERT_TRUE(ReadWholeFile(Small, kLimit, AnyFile, &Bytes, &Why));
  EXPECT_EQ(Bytes, (std::vector<UINT8>{0x01, 0x00, 0xFF}));
}

TEST(FileReadTest, LinesComeNumberedWithoutTheirEnds) {
  struct Case {
    int line;
    std::string Contents;
    std::vector<std::string> Lines;
  };
  // Lines are read in blocks of 64 KiB: these lines run across the ends of blocks.
  const size_t kBlock = 64 * 1024;
  // 196613 bytes. After "a\n" it starts at offset 2 and ends at offset 196614, so it touches four
  // blocks and has to be joined from all of them.
  const std::string kLong(3 * kBlock + 5, 'x');
  // One byte short of a block: a "\r" after it is the last byte of the first block and its "\n"
  // the first byte of the second. Followed by "\n" alone, the line and its end fill the block
  // exactly.
  const std::string kFirst(kBlock - 1, 'y');
  const Case kCases[] = {
      {__LINE__, "", {}},
      {__LINE__, "a\nb\n", {"a", "b"}},
      {__LINE__, "a\r\nb", {"a", "b"}},
      {__LINE__, "\n\nc", {"", "", "c"}},
      {__LINE__, std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
      {__LINE__, "a\n" + kLong + "\nb\n", {"a", kLong, "b"}},
      {__LINE__, "a\n" + kLong, {"a", kLong}},
      {__LINE__, kFirst + "\r\nz\r", {kFirst, "z"}},  // the "\r\n" split between two blocks
      {__LINE__, kFirst + "\n\n", {kFirst, ""}},      // a block that ends with its line
      {__LINE__, std::string(kBlock, 'w'), {std::string(kBlock, 'w')}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    std::string Path = Directory.Write("lines", c.Contents);
    std::vector<std::string> Seen;
    std::string Why;
    EXPECT_TRUE(ForEachLine(Path, [&](size_t Number, const std::string& Line) {
      // Numbers start at 1. Seen does not hold the current line yet, so its size plus one is the
      // number due.
      EXPECT_EQ(Number, Seen.size() + 1);
      Seen.push_back(Line);
      return true;
    }, &Why));
    EXPECT_EQ(Seen, c.Lines);
    EXPECT_EQ(Why, "");
  }
}

TEST(FileReadTest, ALineReadErrorIsReportedNotTakenForTheEnd) {
  TemporaryDirectory Directory;
  std::string Folder = Directory.MakeDirectory("folder");
  size_t Count = 0;
  std::string Why;
  // The callback always asks for more, so the false result can only come from the reader. A
  // directory can be opened for reading but not read, which makes the error appear after a
  // successful open.
  EXPECT_FALSE(ForEachLine(Folder, [&](size_t, const std::string&) { return ++Count != 0; }, &Why));
  EXPECT_EQ(Why, "cannot read " + Folder + ": Is a directory");
  EXPECT_EQ(Count, 0u);
  // Why still holds the first message here, so the comparison below also shows that a new failure
  // replaces the old text.
  EXPECT_FALSE(ForEachLine(Directory.Path() + "/missing", [&](size_t, const std::string&) { return ++Count != 0; }, &Why));
  EXPECT_EQ(Why, "cannot open " + Directory.Path() + "/missing: No such file or directory");
}

// Stopping early is no failure: the result is still true. "b" is stored before the callback
// returns false, so it is seen and "c" is not.
TEST(FileReadTest, ReadingLinesStopsWhenAskedTo) {
  TemporaryDirectory Directory;
  std::string Path = Directory.Write("lines", "a\nb\nc\n");
  std::vector<std::string> Seen;
  std::string Why;
  EXPECT_TRUE(ForEachLine(Path, [&](size_t, const std::string& Line) {
    Seen.push_back(Line);
    return Line != "b";
  }, &Why));
  EXPECT_EQ(Seen, (std::vector<std::string>{"a", "b"}));
}

TEST(FileReadTest, ADirectoryGivesEveryNameOrTheReason) {
  TemporaryDirectory Directory;
  Directory.Write("Boot0001", "");
  Directory.MakeDirectory("folder");
  std::vector<std::string> Names;
  std::string Why;
  ASSERT_TRUE(ForEachDirectoryName(Directory.Path(), [&Names](const std::string& Name) { Names.push_back(Name); },
                                   &Why))
      << Why;
  // The system gives directory entries in no fixed order, so they are sorted before comparing. "."
  // and ".." are passed on too; a caller who does not want them has to skip them.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{".", "..", "Boot0001", "folder"}));

  std::string File = Directory.Path() + "/Boot0001";
  bool Called = false;
  EXPECT_FALSE(ForEachDirectoryName(File, [&Called](const std::string&) { Called = true; }, &Why));
  EXPECT_EQ(Why, "cannot read directory " + File + ": Not a directory");
  EXPECT_FALSE(Called);
}

}  // namespace
