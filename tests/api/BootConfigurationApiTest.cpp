// The API's reading of a boot configuration, on small variable directories written in a
// temporary directory: entries in BootOrder's order and then the rest, the fields of each,
// and what a bad or missing variable leaves.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cmosflag/BootConfiguration.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using tool_process::AsString;
using tool_process::TemporaryDirectory;

std::string Efivar(const std::vector<UINT8>& Data) { return AsString(Efivarfs(Data)); }

TEST(BootConfigurationApiTest, EntriesComeInBootOrderThenByNumber) {
  TemporaryDirectory Store;
  Store.Write("BootCurrent" + kSuffix, Efivar(Hex("0100")));
  Store.Write("Timeout" + kSuffix, Efivar(Hex("0500")));
  Store.Write("BootOrder" + kSuffix, Efivar(Hex("0100 0700 0000")));
  Store.Write("Boot0000" + kSuffix, Efivar(LoadOptionBytes(1, u"Zero", Cat({kHd, kFileA, kEnd}), "")));
  // A plain file of the same entry gives way to the efivarfs one.
  Store.Write("Boot0000", AsString(LoadOptionBytes(1, u"Plain", Cat({kEnd}), "")));
  Store.Write("Boot0001" + kSuffix, Efivar(LoadOptionBytes(9, u"One", Cat({kPci, kInstanceEnd, kCdrom, kEnd}), "424F")));
  // Not in BootOrder; its plain file (data alone) is read too.
  Store.Write("Boot000A", AsString(LoadOptionBytes(0, u"Ten", Cat({kVenPcAnsi, kEnd}), "")));
  // Cut inside its path list: the fields before the fault stay.
  Store.Write("Boot0003" + kSuffix, Efivar(LoadOptionBytes(1, u"Three", kEnd, "", 8)));
  Store.Write("Boot00a1" + kSuffix, Efivar(Hex("00")));
  Store.Write("BootNext" + kSuffix, Efivar(Hex("01")));
  Store.Write("NotBoot" + kSuffix, Efivar(Hex("00")));

  cmosflag::Result<cmosflag::BootConfiguration> Read = cmosflag::ReadBootConfiguration(Store.Path(), {false, true});
  ASSERT_TRUE(Read.Ok()) << Read.Failure().Reason;
  const cmosflag::BootConfiguration& Configuration = Read.Value();
  EXPECT_EQ(Configuration.BootCurrent, std::optional<std::uint16_t>(1));
  EXPECT_EQ(Configuration.Timeout, std::optional<std::uint16_t>(5));
  EXPECT_FALSE(Configuration.BootNext.has_value());
  ASSERT_TRUE(Configuration.BootOrder.has_value());
  EXPECT_EQ(*Configuration.BootOrder, (std::vector<std::uint16_t>{1, 7, 0}));

  struct Expected {
    int line;
    const char* Variable;
    bool InBootOrder;
    std::uint32_t Attributes;
    const char* Description;
    std::vector<std::string> Paths;
    const char* Data;
    const char* Error;
  };
  const Expected kEntries[] = {
      {__LINE__, "Boot0001", true, 9, "One", {"Pci(0x2,0x0)", "CDROM(0x1,0x100,0x200)"}, "424F", ""},
      {__LINE__, "Boot0007", true, 0, "", {}, "", "in BootOrder, but no such variable"},
      {__LINE__, "Boot0000", true, 1, "Zero", {std::string(kHdText) + "/\\A"}, "", ""},
      {__LINE__, "Boot0003", false, 1, "Three", {}, "",
       "FilePathListLength 8 runs past the end of the data at byte offset 18 (4 bytes left)"},
      // AllowShortcuts names the vendor node.
      {__LINE__, "Boot000A", false, 0, "Ten", {"VenPcAnsi()"}, "", ""},
  };
  ASSERT_EQ(Configuration.Entries.size(), sizeof(kEntries) / sizeof(kEntries[0]));
  for (size_t Index = 0; Index < Configuration.Entries.size(); ++Index) {
    const Expected& c = kEntries[Index];
    const cmosflag::BootEntry& Entry = Configuration.Entries[Index];
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Entry.Variable, c.Variable);
    EXPECT_EQ(Entry.InBootOrder, c.InBootOrder);
    EXPECT_EQ(Entry.Attributes, c.Attributes);
    EXPECT_EQ(Entry.Description, c.Description);
    EXPECT_EQ(Entry.Paths, c.Paths);
    EXPECT_EQ(HexOf(Entry.OptionalData), c.Data);
    EXPECT_EQ(Entry.Error, c.Error);
  }

  // BootNext of one byte is the configuration's bad variable; the name with lower-case
  // digits is no entry.
  ASSERT_EQ(Configuration.Errors.size(), 1u);
  EXPECT_EQ(Configuration.Errors[0].Variable, "BootNext");
  EXPECT_NE(Configuration.Errors[0].Reason.find("1 byte"), std::string::npos) << Configuration.Errors[0].Reason;
}

TEST(BootConfigurationApiTest, AnUnreadableDirectoryIsTheOnlyError) {
  TemporaryDirectory Store;
  cmosflag::Result<cmosflag::BootConfiguration> Missing = cmosflag::ReadBootConfiguration(Store.Path() + "/absent");
  ASSERT_FALSE(Missing.Ok());
  EXPECT_NE(Missing.Failure().Reason.find("absent"), std::string::npos) << Missing.Failure().Reason;

  // An empty directory is a configuration without anything.
  cmosflag::Result<cmosflag::BootConfiguration> Empty = cmosflag::ReadBootConfiguration(Store.Path());
  ASSERT_TRUE(Empty.Ok());
  EXPECT_FALSE(Empty.Value().BootOrder.has_value());
  EXPECT_TRUE(Empty.Value().Entries.empty());
  EXPECT_TRUE(Empty.Value().Errors.empty());
}

// A listing of what a reading holds, so two readings compare as one value.
std::string Listed(const cmosflag::Result<cmosflag::BootConfiguration>& Read) {
  if (!Read.Ok()) return "error: " + Read.Failure().Reason;
  std::string Text;
  for (const cmosflag::BootEntry& Entry : Read.Value().Entries) {
    Text += Entry.Variable + " " + Entry.Description + " " + HexOf(Entry.OptionalData) + " " + Entry.Error + "\n";
    for (const std::string& Path : Entry.Paths) Text += "  " + Path + "\n";
  }
  return Text;
}

TEST(BootConfigurationApiTest, ThreadsReadingAtOnceGetTheSameConfiguration) {
  TemporaryDirectory Store;
  Store.Write("BootOrder" + kSuffix, Efivar(Hex("0200 0100")));
  Store.Write("Boot0001" + kSuffix, Efivar(LoadOptionBytes(1, u"One", Cat({kHd, kFileA, kEnd}), "424F")));
  Store.Write("Boot0002" + kSuffix,
              Efivar(LoadOptionBytes(1, u"Two", Cat({kPci, kInstanceEnd, kCdrom, kEnd, kVenPcAnsi, kEnd}), "")));
  const std::string Alone = Listed(cmosflag::ReadBootConfiguration(Store.Path(), {true, true}));
  ASSERT_NE(Alone.find("Boot0002 Two"), std::string::npos) << Alone;
  const unsigned kThreads = 8;
  std::vector<unsigned> Mismatches(kThreads, 0);
  std::vector<std::thread> Threads;
  for (unsigned Thread = 0; Thread < kThreads; ++Thread) {
    Threads.emplace_back([&, Thread] {
      for (unsigned Round = 0; Round < 100; ++Round) {
        if (Listed(cmosflag::ReadBootConfiguration(Store.Path(), {true, true})) != Alone) ++Mismatches[Thread];
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  for (unsigned Thread = 0; Thread < kThreads; ++Thread) EXPECT_EQ(Mismatches[Thread], 0u) << "thread " << Thread;
}

}  // namespace
