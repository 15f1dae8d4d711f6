// The API's reading of a boot configuration, on small variable directories written in a
// temporary directory: entries in BootOrder's order and then the rest, the fields of each,
// and what a bad or missing variable leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cmosflag/BootConfiguration.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using tool_process::AsString;
using tool_process::RunDevpath;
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
  // digits is no entry, but a bad name after the family's entries.
  ASSERT_EQ(Configuration.Errors.size(), 2u);
  EXPECT_EQ(Configuration.Errors[0].Variable, "BootNext");
  EXPECT_NE(Configuration.Errors[0].Reason.find("1 byte"), std::string::npos) << Configuration.Errors[0].Reason;
  EXPECT_EQ(Configuration.Errors[1].Variable, "Boot00a1");
  EXPECT_EQ(Configuration.Errors[1].Reason, "not a Boot#### name: the number must be four upper-case hexadecimal digits");
}

// One variable as a listing shows it: its name, "bad" when it is, and its path texts.
struct Shown {
  std::string Variable;
  bool Bad;
  std::vector<std::string> Paths;
  bool operator==(const Shown& Other) const {
    return Variable == Other.Variable && Bad == Other.Bad && Paths == Other.Paths;
  }
};

std::ostream& operator<<(std::ostream& Out, const Shown& Value) {
  Out << Value.Variable << (Value.Bad ? " (bad)" : "");
  for (const std::string& Path : Value.Paths) Out << " | " << Path;
  return Out;
}

// The entries and consoles of boot-entries' text listing, in its order: a line at the margin
// starts a variable, "  path[N]: " lines (an entry's) and the other indented lines (a
// console's) are its paths. The orders, the single numbers and the "not in" headings are
// left out, and so are the bad names, which the API reports among its errors.
std::vector<Shown> ListedByTool(const std::string& Text, const std::vector<std::string>& Skipped) {
  std::vector<Shown> Listed;
  size_t Start = 0;
  bool Skipping = true;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    std::string Line = Text.substr(Start, End - Start);
    Start = End == std::string::npos ? Text.size() : End + 1;
    if (Line.compare(0, 2, "  ") == 0) {
      if (Skipping || Line.compare(2, 12, "optional dat") == 0) continue;
      if (Line.compare(2, 5, "bad: ") == 0) {
        Listed.back().Bad = true;
        continue;
      }
      size_t Path = Line.compare(2, 5, "path[") == 0 ? Line.find("]: ") + 3 : 2;
      Listed.back().Paths.push_back(Line.substr(Path));
      continue;
    }
    std::string Name = Line.substr(0, Line.find_first_of("*: "));
    Skipping = Line.compare(0, 7, "not in ") == 0 || Name.find("Order") != std::string::npos ||
               std::find(Skipped.begin(), Skipped.end(), Name) != Skipped.end();
    if (!Skipping) Listed.push_back(Shown{Name, Line.find(": bad: ") != std::string::npos ||
                                                    Line.find(": missing: ") != std::string::npos, {}});
  }
  return Listed;
}

// The same variables from the API's reading.
std::vector<Shown> ListedByApi(const cmosflag::BootConfiguration& Configuration) {
  std::vector<Shown> Listed;
  for (const std::vector<cmosflag::BootEntry>* Family :
       {&Configuration.Entries, &Configuration.Drivers, &Configuration.SysPrep, &Configuration.PlatformRecovery}) {
    for (const cmosflag::BootEntry& Entry : *Family) Listed.push_back(Shown{Entry.Variable, !Entry.Error.empty(), Entry.Paths});
  }
  for (const cmosflag::Console& Console : Configuration.Consoles) {
    Listed.push_back(Shown{Console.Variable, !Console.Error.empty(), Console.Paths});
  }
  return Listed;
}

TEST(BootConfigurationApiTest, EveryFamilyAndTheConsolesComeAsBootEntriesListsThem) {
  TemporaryDirectory Store;
  Store.Write("BootOrder" + kSuffix, Efivar(Hex("0000")));
  Store.Write("Boot0000" + kSuffix, Efivar(LoadOptionBytes(1, u"Disk", Cat({kHd, kFileA, kEnd}), "")));
  // DriverOrder names a missing Driver0002 first; Driver0005 is in no order.
  Store.Write("DriverOrder" + kSuffix, Efivar(Hex("0200 0100")));
  Store.Write("Driver0001" + kSuffix, Efivar(LoadOptionBytes(1, u"Net", Cat({kPci, kEnd}), "")));
  Store.Write("Driver0005" + kSuffix, Efivar(LoadOptionBytes(0, u"Late", Cat({kVenPcAnsi, kEnd}), "")));
  Store.Write("Driver00b1" + kSuffix, Efivar(Hex("00")));
  // An odd-sized SysPrepOrder orders nothing: its entry comes among the others.
  Store.Write("SysPrepOrder" + kSuffix, Efivar(Hex("010000")));
  Store.Write("SysPrep0001" + kSuffix, Efivar(LoadOptionBytes(1, u"Prep", Cat({kCdrom, kEnd}), "")));
  // PlatformRecovery has no order: by number.
  Store.Write("PlatformRecovery0003" + kSuffix, Efivar(LoadOptionBytes(1, u"Three", Cat({kPci, kEnd}), "")));
  Store.Write("PlatformRecovery0000" + kSuffix, Efivar(LoadOptionBytes(1, u"Zero", Cat({kCdrom, kEnd}), "")));
  // ConOut before ConIn in the directory; ConIn comes first. ConOut holds two instances.
  Store.Write("ConOut" + kSuffix, Efivar(Hex(Cat({kPci, kInstanceEnd, kVenPcAnsi, kEnd}))));
  Store.Write("ConIn" + kSuffix, Efivar(Hex(Cat({kPci, kEnd}))));
  Store.Write("ErrOut" + kSuffix, Efivar({}));

  cmosflag::Result<cmosflag::BootConfiguration> Read = cmosflag::ReadBootConfiguration(Store.Path(), {false, true});
  ASSERT_TRUE(Read.Ok()) << Read.Failure().Reason;
  const cmosflag::BootConfiguration& Configuration = Read.Value();
  ASSERT_TRUE(Configuration.DriverOrder.has_value());
  EXPECT_EQ(*Configuration.DriverOrder, (std::vector<std::uint16_t>{2, 1}));
  EXPECT_FALSE(Configuration.SysPrepOrder.has_value());

  struct Expected {
    int line;
    const std::vector<cmosflag::BootEntry>* Family;
    size_t Index;
    const char* Variable;
    std::uint16_t Number;
    bool InOrder;
    const char* Description;
    std::vector<std::string> Paths;
    const char* Error;
  };
  const Expected kEntries[] = {
      {__LINE__, &Configuration.Drivers, 0, "Driver0002", 2, true, "", {}, "in DriverOrder, but no such variable"},
      {__LINE__, &Configuration.Drivers, 1, "Driver0001", 1, true, "Net", {"Pci(0x2,0x0)"}, ""},
      {__LINE__, &Configuration.Drivers, 2, "Driver0005", 5, false, "Late", {"VenPcAnsi()"}, ""},
      {__LINE__, &Configuration.SysPrep, 0, "SysPrep0001", 1, false, "Prep", {"CDROM(0x1,0x100,0x200)"}, ""},
      {__LINE__, &Configuration.PlatformRecovery, 0, "PlatformRecovery0000", 0, false, "Zero",
       {"CDROM(0x1,0x100,0x200)"}, ""},
      {__LINE__, &Configuration.PlatformRecovery, 1, "PlatformRecovery0003", 3, false, "Three", {"Pci(0x2,0x0)"}, ""},
  };
  EXPECT_EQ(Configuration.Entries.size(), 1u);
  EXPECT_EQ(Configuration.Drivers.size(), 3u);
  EXPECT_EQ(Configuration.SysPrep.size(), 1u);
  EXPECT_EQ(Configuration.PlatformRecovery.size(), 2u);
  for (const Expected& c : kEntries) {
    SCOPED_TRACE(c.line);
    ASSERT_LT(c.Index, c.Family->size());
    const cmosflag::BootEntry& Entry = (*c.Family)[c.Index];
    EXPECT_EQ(Entry.Variable, c.Variable);
    EXPECT_EQ(Entry.Number, c.Number);
    EXPECT_EQ(Entry.InBootOrder, c.InOrder);
    EXPECT_EQ(Entry.Description, c.Description);
    EXPECT_EQ(Entry.Paths, c.Paths);
    EXPECT_EQ(Entry.Error, c.Error);
  }

  ASSERT_EQ(Configuration.Consoles.size(), 3u);
  EXPECT_EQ(Configuration.Consoles[0].Variable, "ConIn");
  EXPECT_EQ(Configuration.Consoles[0].Paths, (std::vector<std::string>{"Pci(0x2,0x0)"}));
  EXPECT_EQ(Configuration.Consoles[1].Variable, "ConOut");
  EXPECT_EQ(Configuration.Consoles[1].Paths, (std::vector<std::string>{"Pci(0x2,0x0)", "VenPcAnsi()"}));
  EXPECT_EQ(Configuration.Consoles[1].Error, "");
  EXPECT_EQ(Configuration.Consoles[2].Variable, "ErrOut");
  EXPECT_EQ(Configuration.Consoles[2].Error, "ErrOut is empty, it is a device path");

  // The tool shows the same variables in the same order, and reports the same bad ones
  // with the same reasons.
  tool_process::Outcome Tool = RunDevpath({"boot-entries", "--allow-shortcuts", Store.Path()});
  std::vector<std::string> BadNames;
  for (const cmosflag::BadVariable& Bad : Configuration.Errors) {
    SCOPED_TRACE(Bad.Variable);
    EXPECT_NE(Tool.Out.find(Bad.Variable + ": bad: " + Bad.Reason + "\n"), std::string::npos) << Tool.Out;
    BadNames.push_back(Bad.Variable);
  }
  EXPECT_EQ(BadNames, (std::vector<std::string>{"Driver00b1", "SysPrepOrder"}));
  EXPECT_EQ(ListedByApi(Configuration), ListedByTool(Tool.Out, BadNames)) << Tool.Out;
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
