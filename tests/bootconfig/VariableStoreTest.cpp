#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

// The names in the directory, sorted.
std::vector<std::string> Names(const TemporaryDirectory& Directory) {
  std::vector<std::string> Found;
  DIR* Handle = opendir(Directory.Path().c_str());
  if (Handle == nullptr) return Found;
  while (struct dirent* Entry = readdir(Handle)) {
    std::string Name = Entry->d_name;
    if (Name != "." && Name != "..") Found.push_back(Name);
  }
  closedir(Handle);
  std::sort(Found.begin(), Found.end());
  return Found;
}

std::string Number(unsigned Value) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "%04X", Value);
  return Text;
}

std::string Utf16(const std::string& Ascii) {
  std::string Bytes;
  for (char Character : Ascii) Bytes += std::string{Character, '\0'};
  return Bytes;
}

// BootOrder's numbers as four-digit texts; "<missing>" alone when there is none.
std::vector<std::string> BootOrder(const TemporaryDirectory& Directory) {
  std::string File = Directory.Read("BootOrder" + kSuffix);
  if (File == "<missing>") return {File};
  std::vector<std::string> Order;
  for (size_t At = 4; At + 1 < File.size(); At += 2) Order.push_back(Number((UINT8)File[At] | (UINT8)File[At + 1] << 8));
  return Order;
}

// Rounds of commands started at once on one directory: adds, deletes, re-orders and edits.
// After each round every entry added is there with its own description under a number no
// other add printed, every entry deleted is gone (an edit that came after the delete finds
// no entry, and never writes it back), BootOrder names each entry once and nothing else,
// and no temporary file is left.
TEST(VariableStoreTest, ParallelCommandsLoseNothing) {
  const unsigned kRounds = 24;
  TemporaryDirectory Directory;
  std::set<std::string> Entries;
  for (unsigned Round = 0; Round < kRounds; ++Round) {
    SCOPED_TRACE(testing::Message() << "round " << Round);
    // Round kinds in turn: four adds; two adds and two deletes; two deletes, two re-orders
    // that name the entries being deleted, and an edit of each of them.
    unsigned Kind = Round % 3;
    std::vector<std::string> Deleted;
    if (Kind != 0) Deleted = {*Entries.begin(), *Entries.rbegin()};
    std::vector<std::string> Reordered(Entries.rbegin(), Entries.rend());
    std::vector<std::vector<std::string>> Commands;
    std::vector<std::string> Descriptions;
    for (unsigned Worker = 0; Worker < (Kind == 0 ? 4u : Kind == 1 ? 2u : 0u); ++Worker) {
      Descriptions.push_back("round " + std::to_string(Round) + " worker " + std::to_string(Worker));
      Commands.push_back({"boot-add", "--efivars", Directory.Path(), "--description", Descriptions.back(), "Pci(0x1,0x0)"});
      if (Worker % 2 == 1) Commands.back().insert(Commands.back().begin() + 1, "--last");
    }
    for (const std::string& Gone : Deleted) Commands.push_back({"boot-delete", "--efivars", Directory.Path(), Gone});
    for (unsigned Worker = 0; Kind == 2 && Worker < 2; ++Worker) {
      std::string List;
      for (const std::string& Entry : Reordered) List += (List.empty() ? "" : ",") + Entry;
      Commands.push_back({"boot-order", "--efivars", Directory.Path(), List});
      std::rotate(Reordered.begin(), Reordered.begin() + 1, Reordered.end());
    }
    for (unsigned Worker = 0; Kind == 2 && Worker < 2; ++Worker) {
      Commands.push_back({"boot-edit", "--efivars", Directory.Path(), Deleted[Worker], "--description", "edited"});
    }
    std::vector<Started> Runs;
    for (const std::vector<std::string>& Command : Commands) Runs.push_back(StartDevpath(Command));
    std::vector<std::string> Added;
    for (size_t Index = 0; Index < Runs.size(); ++Index) {
      Outcome Result = FinishDevpath(Runs[Index]);
      const std::string& Name = Commands[Index][0];
      SCOPED_TRACE(Name);
      if (Name == "boot-order" && Result.Status == 1) {
        // It came after a delete and names the entry that is gone.
        EXPECT_TRUE(Result.Err == "devpath boot-order: there is no Boot" + Deleted[0] + " (--force to name it anyway)\n" ||
                    Result.Err == "devpath boot-order: there is no Boot" + Deleted[1] + " (--force to name it anyway)\n")
            << Result.Err;
        continue;
      }
      if (Name == "boot-edit" && Result.Status == 1) {
        // It came after the delete of its entry.
        EXPECT_EQ(Result.Err, "devpath boot-edit: there is no Boot" + Commands[Index][3] + "\n");
        continue;
      }
      EXPECT_EQ(Result.Status, 0) << Result.Err;
      if (Name != "boot-add") continue;
      ASSERT_EQ(Result.Out.size(), 5u) << Result.Out;
      Added.push_back(Result.Out.substr(0, 4));
      std::string Entry = Directory.Read("Boot" + Added.back() + kSuffix);
      EXPECT_NE(Entry.find(Utf16(Descriptions[Index])), std::string::npos) << "Boot" << Added.back();
    }
    for (const std::string& Gone : Deleted) Entries.erase(Gone);
    for (const std::string& New : Added) {
      EXPECT_EQ(Entries.count(New), 0u) << New << " was printed twice";
      Entries.insert(New);
    }
    std::vector<std::string> Expected;
    for (const std::string& Entry : Entries) Expected.push_back("Boot" + Entry + kSuffix);
    Expected.push_back("BootOrder" + kSuffix);
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Names(Directory), Expected);
    std::vector<std::string> Order = BootOrder(Directory);
    EXPECT_EQ(std::set<std::string>(Order.begin(), Order.end()), Entries);
    EXPECT_EQ(Order.size(), Entries.size()) << "a number is named twice";
  }
}

// Holds the directory's lock as another command would, until the object goes; the
// devpath it starts does not inherit it.
struct HeldLock {
  explicit HeldLock(const std::string& Directory) : Descriptor(open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(Descriptor, LOCK_EX), 0);
  }
  ~HeldLock() { close(Descriptor); }
  int Descriptor;
};

// A command waits as long as --wait says for the lock, then gives up naming it and writes
// nothing; one that gets the lock in time goes on.
TEST(VariableStoreTest, ACommandWaitsForTheLockThenGivesUp) {
  struct Case {
    int line;
    std::vector<std::string> Wait;  // the flag, if given
    int ReleaseAfterMilliseconds;   // -1: held throughout
    double LeastSeconds;
    double MostSeconds;
    std::string GaveUpAfter;  // "" when the command gets the lock
  };
  const Case kCases[] = {
      {__LINE__, {"--wait", "0"}, -1, 0.0, 1.0, "0"},
      {__LINE__, {"--wait=1"}, -1, 1.0, 3.0, "1"},
      {__LINE__, {"--wait", "5"}, 300, 0.3, 3.0, ""},
      {__LINE__, {}, 200, 0.2, 3.0, ""},  // the default waits too
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    std::vector<std::string> Arguments = {"boot-timeout", "--efivars", Directory.Path()};
    Arguments.insert(Arguments.end(), c.Wait.begin(), c.Wait.end());
    Arguments.push_back("5");
    auto Start = std::chrono::steady_clock::now();
    Outcome Result;
    {
      HeldLock Held(Directory.Path());
      Started Run = StartDevpath(Arguments);
      if (c.ReleaseAfterMilliseconds < 0) {
        Result = FinishDevpath(Run);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.ReleaseAfterMilliseconds));
        close(Held.Descriptor);
        Held.Descriptor = -1;
        Result = FinishDevpath(Run);
      }
    }
    double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    EXPECT_GE(Seconds, c.LeastSeconds);
    EXPECT_LE(Seconds, c.MostSeconds);
    if (c.GaveUpAfter.empty()) {
      EXPECT_EQ(Result.Status, 0) << Result.Err;
      EXPECT_EQ(Result.Err, "Timeout 5 seconds\n");
      EXPECT_EQ(Directory.Read("Timeout" + kSuffix), AsString(Efivarfs(Hex("0500"))));
      continue;
    }
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "devpath boot-timeout: another command holds the lock on variable directory " +
                              Directory.Path() + " (a flock of the directory); gave up after " + c.GaveUpAfter +
                              " s (--wait SECONDS to wait longer)\n");
    EXPECT_EQ(Names(Directory), std::vector<std::string>{});
  }
}

TEST(VariableStoreTest, WaitTakesSecondsFromZeroToADay) {
  TemporaryDirectory Directory;
  ExpectUsageErrors({
      {__LINE__, {"boot-timeout", "--efivars", Directory.Path(), "--wait", "x", "5"},
       "devpath: boot-timeout: --wait x is not a number of seconds from 0 to 86400\n"},
      {__LINE__, {"boot-next", "--efivars", Directory.Path(), "--wait=86401", "--clear"},
       "devpath: boot-next: --wait 86401 is not a number of seconds from 0 to 86400\n"},
      {__LINE__, {"boot-order", "--efivars", Directory.Path(), "--wait", "-1", "0001"},
       "devpath: boot-order: --wait -1 is not a number of seconds from 0 to 86400\n"},
      {__LINE__, {"boot-delete", "--efivars", Directory.Path(), "0001", "--wait"}, "devpath: --wait needs a value\n"},
  });
}

}  // namespace
