#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/bootconfig/BootCommands.h"
#include "host/platform/HostPlatform.h"
#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

// A machine's configuration: Linux and Fedora in BootOrder, an inactive shell outside it,
// BootNext, Timeout, a driver, two consoles. BootCurrent and the volatile ConInDev (no
// non-volatile bit) are the firmware's: a restore never writes them.
void WriteConfiguration(const TemporaryDirectory& Directory) {
  Directory.Write("BootCurrent" + kSuffix, AsString(Efivarfs(Hex("0100"), 6)));
  Directory.Write("BootNext" + kSuffix, AsString(Efivarfs(Hex("0300"))));
  Directory.Write("Timeout" + kSuffix, AsString(Efivarfs(Hex("0500"))));
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("03000100"))));
  Directory.Write("Boot0003" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Linux", std::string(kPci) + kEnd, ""))));
  Directory.Write("Boot0001" + kSuffix, AsString(Efivarfs(LoadOptionBytes(
                                            1, u"Fedora", std::string(kHd) + kFileA + kEnd, "71007500690065007400"))));
  Directory.Write("Boot0002" + kSuffix, AsString(Efivarfs(LoadOptionBytes(0, u"Shell", std::string(kCdrom) + kEnd, ""))));
  Directory.Write("DriverOrder" + kSuffix, AsString(Efivarfs(Hex("0000"))));
  Directory.Write("Driver0000" + kSuffix, AsString(Efivarfs(LoadOptionBytes(3, u"NVMe", std::string(kPci) + kEnd, ""))));
  Directory.Write("ConOut" + kSuffix, AsString(Efivarfs(Hex(Cat({kPci, kInstanceEnd, kVenPcAnsi, kEnd})))));
  Directory.Write("ConInDev" + kSuffix, AsString(Efivarfs(Hex(Cat({kPci, kEnd})), 6)));
}

// Every file of the directory and what it holds.
std::map<std::string, std::string> Snapshot(const TemporaryDirectory& Directory) {
  std::map<std::string, std::string> Files;
  DIR* Handle = opendir(Directory.Path().c_str());
  EXPECT_NE(Handle, nullptr);
  if (Handle == nullptr) return Files;
  while (struct dirent* Entry = readdir(Handle)) {
    std::string Name = Entry->d_name;
    if (Name != "." && Name != "..") Files[Name] = Directory.Read(Name);
  }
  closedir(Handle);
  return Files;
}

void Wipe(const TemporaryDirectory& Directory) {
  for (const auto& File : Snapshot(Directory)) EXPECT_EQ(unlink((Directory.Path() + "/" + File.first).c_str()), 0);
}

// The document boot-save writes of the directory.
std::string Saved(const TemporaryDirectory& Directory) {
  Outcome Result = RunDevpath({"boot-save", "--efivars", Directory.Path(), "-"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Err, "");
  return Result.Out;
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  if (At != std::string::npos) Text.replace(At, From.size(), To);
  return Text;
}

Outcome Restore(const TemporaryDirectory& Directory, const std::string& Document, std::vector<std::string> Flags = {}) {
  std::vector<std::string> Arguments = {"boot-restore", "--efivars", Directory.Path()};
  Arguments.insert(Arguments.end(), Flags.begin(), Flags.end());
  Arguments.push_back("-");
  return RunDevpath(Arguments, Document);
}

// Save, wipe, restore: each variable a restore writes comes back byte for byte, attribute
// word and data, a damaged entry too; the firmware's BootCurrent and ConInDev do not.
TEST(BootSaveTest, SaveWipeRestoreGivesByteIdenticalVariables) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  // A description without its terminator: saved as it is, with a warning.
  Directory.Write("Boot0009" + kSuffix, AsString(Efivarfs(Hex("0100000004004100"))));
  std::map<std::string, std::string> Before = Snapshot(Directory);
  Outcome Save = RunDevpath({"boot-save", "--efivars", Directory.Path(), "-"});
  EXPECT_EQ(Save.Status, 0);
  EXPECT_EQ(Save.Err,
            "devpath boot-save: warning: Boot0009 is saved as it is, but it is bad: description at byte offset 6 has no "
            "terminating NUL\n");
  Wipe(Directory);
  Outcome Restored = Restore(Directory, Save.Out);
  EXPECT_EQ(Restored.Status, 0) << Restored.Err;
  EXPECT_EQ(Restored.Out, "");
  EXPECT_EQ(Restored.Err,
            "Boot0001 added; Boot0002 added; Boot0003 added; Boot0009 added; Driver0000 added; Timeout 5 seconds; "
            "ConOut added; BootNext 0003; BootOrder 0003,0001; DriverOrder 0000\n");
  std::map<std::string, std::string> After = Snapshot(Directory);
  std::map<std::string, std::string> Expected = Before;
  Expected.erase("BootCurrent" + kSuffix);
  Expected.erase("ConInDev" + kSuffix);
  EXPECT_EQ(After, Expected);
  // The directory now holds what was saved: a second restore changes nothing.
  ExpectOutcome(Restore(Directory, Save.Out), 0, "", "nothing changed\n");
  EXPECT_EQ(Snapshot(Directory), Expected);
}

// The document: a schema and its version, the bytes as hexadecimal, the decoded fields.
TEST(BootSaveTest, TheDocumentHoldsTheBytesAndTheirDecodedFields) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  std::string Document = Saved(Directory);
  const std::string kHead = "{\n  \"schema\": \"devpath-boot-configuration\",\n  \"schema_version\": 1,\n";
  EXPECT_EQ(Document.substr(0, kHead.size()), kHead);
  const char* kPieces[] = {
      "  \"boot_current\": {\n    \"variable\": \"BootCurrent\",\n    \"variable_attributes\": 6,\n    \"data\": "
      "\"0100\",\n    \"restorable\": false,\n    \"value\": \"0001\",\n    \"error\": null\n  },\n",
      "  \"timeout\": {\n    \"variable\": \"Timeout\",\n    \"variable_attributes\": 7,\n    \"data\": \"0500\",\n"
      "    \"restorable\": true,\n    \"value\": 5,\n",
      "\"variable\": \"Boot0001\",\n      \"variable_attributes\": 7,\n      \"data\": \"",
      "\"restorable\": true,\n      \"attributes\": 1,\n      \"active\": true,\n      \"hidden\": false,\n"
      "      \"force_reconnect\": false,\n      \"category\": 0,\n      \"description\": \"Fedora\",\n      \"paths\": [\n"
      "        \"HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\\\A\"\n      ],\n"
      "      \"optional_data\": \"71007500690065007400\",\n      \"optional_data_text\": \"quiet\",\n",
      "\"variable\": \"ConInDev\",\n      \"variable_attributes\": 6,",
  };
  for (const char* Piece : kPieces) EXPECT_NE(Document.find(Piece), std::string::npos) << Piece;
  EXPECT_NE(Document.find(HexOf(LoadOptionBytes(1, u"Fedora", std::string(kHd) + kFileA + kEnd, "71007500690065007400"))),
            std::string::npos);
  // Every key is there, in the listing's order, null or [] for what the directory lacks.
  size_t Last = 0;
  for (const char* Key : {"\"boot_next\": {", "\"boot_order\": {", "\"entries\": [", "\"driver_order\": {",
                          "\"drivers\": [", "\"sysprep_order\": null", "\"sysprep\": []", "\"platform_recovery\": []",
                          "\"consoles\": ["}) {
    size_t At = Document.find(Key);
    EXPECT_NE(At, std::string::npos) << Key;
    EXPECT_GT(At, Last) << Key;
    Last = At;
  }
  // Every character a terminal would not show, and any other past ASCII, is an escape.
  Directory.Write("Boot0004" + kSuffix,
                  AsString(Efivarfs(LoadOptionBytes(1, u"Gr\u00FCn \u202E\x1B", std::string(kPci) + kEnd, ""))));
  Document = Saved(Directory);
  EXPECT_NE(Document.find("\"description\": \"Gr\\u00fcn \\u202e\\u001b\""), std::string::npos);
  for (char Character : Document) EXPECT_TRUE(Character == '\n' || (Character >= 0x20 && Character < 0x7F));
}

// The directory brought back from each change since the save; entries the document does
// not hold stay, unless --exact, which removes them once no order names them.
TEST(BootSaveTest, RestoreUndoesEachChangeSinceTheSave) {
  struct Case {
    int line;
    std::vector<std::vector<std::string>> Since;  // devpath commands run on the directory after the save
    std::vector<std::string> Flags;
    std::string Err;  // the line of what changed
    std::vector<std::string> Extra;  // files that stay, beyond the saved ones
  };
  const Case kCases[] = {
      {__LINE__, {}, {}, "nothing changed\n", {}},
      {__LINE__, {{"boot-deactivate", "0001"}}, {}, "Boot0001 changed\n", {}},
      {__LINE__, {{"boot-delete", "0003"}}, {}, "Boot0003 added; BootNext 0003; BootOrder 0003,0001\n", {}},
      {__LINE__, {{"boot-order", "0001,0002,0003"}, {"boot-timeout", "9"}}, {}, "Timeout 5 seconds; BootOrder 0003,0001\n", {}},
      {__LINE__, {{"boot-add", "--description", "New", "Pci(0x1,0x0)"}}, {}, "BootOrder 0003,0001\n", {"Boot0000"}},
      {__LINE__,
       {{"boot-add", "--description", "New", "Pci(0x1,0x0)"}, {"boot-next", "0000"}},
       {"--exact"},
       "BootNext 0003; BootOrder 0003,0001; Boot0000 deleted\n",
       {}},
      {__LINE__, {{"boot-timeout", "--clear"}, {"boot-next", "--clear"}}, {"--exact"}, "Timeout 5 seconds; BootNext 0003\n", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    WriteConfiguration(Directory);
    std::string Document = Saved(Directory);
    std::map<std::string, std::string> Expected = Snapshot(Directory);
    for (std::vector<std::string> Command : c.Since) {
      Command.insert(Command.begin() + 1, {"--efivars", Directory.Path()});
      Outcome Result = RunDevpath(Command);
      EXPECT_EQ(Result.Status, 0) << Result.Err;
    }
    for (const std::string& Name : c.Extra) Expected[Name + kSuffix] = Directory.Read(Name + kSuffix);
    ExpectOutcome(Restore(Directory, Document, c.Flags), 0, "", c.Err);
    EXPECT_EQ(Snapshot(Directory), Expected);
  }
}

// A variable the document does not hold, left as the directory has it or, with --exact,
// removed after the orders stop naming it.
TEST(BootSaveTest, ExactRemovesWhatTheDocumentDoesNotHold) {
  TemporaryDirectory Directory;
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("0100"))));
  Directory.Write("Boot0001" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Fedora", std::string(kPci) + kEnd, ""))));
  std::string Document = Saved(Directory);
  WriteConfiguration(Directory);
  Outcome DryRun = Restore(Directory, Document, {"--exact", "--dry-run"});
  std::map<std::string, std::string> Written = Snapshot(Directory);
  ExpectOutcome(DryRun, 0,
                "would change Boot0001:\n"
                "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
                "  attributes: 0x00000001 (active, category boot)\n"
                "  description: Fedora\n"
                "  path[0]: Pci(0x2,0x0)\n"
                "  optional data: none\n"
                "would change BootOrder:\n"
                "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
                "  BootOrder: 0001\n"
                "would remove BootNext\n"
                "would remove Timeout\n"
                "would remove DriverOrder\n"
                "would remove ConOut\n"
                "would remove Boot0002\n"
                "would remove Boot0003\n"
                "would remove Driver0000\n",
                "");
  EXPECT_EQ(Snapshot(Directory), Written);
  // BootCurrent and ConInDev are the firmware's: --exact leaves them too.
  ExpectOutcome(Restore(Directory, Document, {"--exact"}), 0, "",
                "Boot0001 changed; BootOrder 0001; BootNext removed; Timeout removed; DriverOrder removed; ConOut removed; "
                "Boot0002 deleted; Boot0003 deleted; Driver0000 deleted\n");
  std::map<std::string, std::string> Left = Snapshot(Directory);
  std::vector<std::string> Names;
  for (const auto& File : Left) Names.push_back(File.first);
  EXPECT_EQ(Names, (std::vector<std::string>{"Boot0001" + kSuffix, "BootCurrent" + kSuffix, "BootOrder" + kSuffix,
                                             "ConInDev" + kSuffix}));
}

// --dry-run names each change and makes none.
TEST(BootSaveTest, DryRunPrintsEachChangeAndChangesNothing) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  std::string Document = Saved(Directory);
  ASSERT_EQ(RunDevpath({"boot-delete", "--efivars", Directory.Path(), "0003"}).Status, 0);
  ASSERT_EQ(RunDevpath({"boot-add", "--efivars", Directory.Path(), "--description", "New", "Pci(0x1,0x0)"}).Status, 0);
  ASSERT_EQ(RunDevpath({"boot-timeout", "--efivars", Directory.Path(), "1"}).Status, 0);
  std::map<std::string, std::string> Before = Snapshot(Directory);
  ExpectOutcome(Restore(Directory, Document, {"--dry-run", "--exact"}), 0,
                "would add Boot0003:\n"
                "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
                "  attributes: 0x00000001 (active, category boot)\n"
                "  description: Linux\n"
                "  path[0]: Pci(0x2,0x0)\n"
                "  optional data: none\n"
                "would change Timeout:\n"
                "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
                "  Timeout: 5 seconds\n"
                "would add BootNext:\n"
                "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
                "  BootNext: 0003\n"
                "would change BootOrder:\n"
                "  variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n"
                "  BootOrder: 0003,0001\n"
                "would remove Boot0000\n",
                "");
  EXPECT_EQ(Snapshot(Directory), Before);
  ExpectOutcome(Restore(Directory, Saved(Directory), {"--dry-run"}), 0, "nothing would be written\n", "");
}

// A document that is not a saved configuration of this schema, or whose decoded fields are
// not what its bytes say, is refused whole before anything is written.
TEST(BootSaveTest, ARefusedDocumentWritesNothing) {
  TemporaryDirectory Source;
  WriteConfiguration(Source);
  const std::string Good = Saved(Source);
  const std::string kFedoraData = HexOf(LoadOptionBytes(1, u"Fedora", std::string(kHd) + kFileA + kEnd, "71007500690065007400"));
  const std::string kFedoraEdited = HexOf(LoadOptionBytes(1, u"Fedorb", std::string(kHd) + kFileA + kEnd, "71007500690065007400"));
  struct Case {
    int line;
    std::string Document;
    std::string Reason;
  };
  const Case kCases[] = {
      {__LINE__, "", "not JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input"},
      {__LINE__, Good.substr(0, Good.size() / 2), "not JSON: parse error at line "},
      {__LINE__, "[]", "not a saved boot configuration (no \"schema\": \"devpath-boot-configuration\")"},
      {__LINE__, Replaced(Good, "devpath-boot-configuration", "other"),
       "not a saved boot configuration (no \"schema\": \"devpath-boot-configuration\")"},
      {__LINE__, Replaced(Good, "\"schema_version\": 1", "\"schema_version\": 2"),
       "schema version 2: this devpath reads version 1 only"},
      {__LINE__, Replaced(Good, "\"schema_version\": 1,", ""), "schema version missing: this devpath reads version 1 only"},
      {__LINE__, Replaced(Good, "\"description\": \"Fedora\"", "\"description\": \"Fedorb\""),
       "Boot0001: \"description\" is \"Fedorb\", but its bytes say \"Fedora\""},
      {__LINE__, Replaced(Good, kFedoraData, kFedoraEdited),
       "Boot0001: \"description\" is \"Fedora\", but its bytes say \"Fedorb\""},
      {__LINE__, Replaced(Good, "\"optional_data_text\": \"quiet\"", "\"optional_data_text\": \"loud\""),
       "Boot0001: \"optional_data_text\" is \"loud\", but its bytes say \"quiet\""},
      {__LINE__, Replaced(Good, "\"value\": 5", "\"value\": 6"), "Timeout: \"value\" is 6, but its bytes say 5"},
      {__LINE__, Replaced(Good, "\"data\": \"0500\"", "\"data\": \"0600\""), "Timeout: \"value\" is 5, but its bytes say 6"},
      {__LINE__, Replaced(Good, "\"data\": \"0500\"", "\"data\": \"05G0\""),
       "Timeout: \"data\": not a hexadecimal digit at character offset 2"},
      {__LINE__, Replaced(Good, "\"restorable\": false", "\"restorable\": true"),
       "BootCurrent: \"restorable\" is true, but its bytes say false"},
      {__LINE__, Replaced(Good, "\"hidden\": false", "\"hidden\": true"),
       "Boot0001: \"hidden\" is true, but its bytes say false"},
      {__LINE__, Replaced(Good, "      \"paths\": [\n        \"HD(", "      \"paths\": [\n        \"Hd("),
       "Boot0001: \"paths\" is [\"Hd(1,GPT"},
      // The fields follow from the bytes whatever the name: the second Boot0003 is one too many.
      {__LINE__, Replaced(Good, "\"variable\": \"Boot0001\"", "\"variable\": \"Boot0003\""), "Boot0003 is saved twice"},
      {__LINE__, Replaced(Good, "\"variable\": \"Boot0001\"", "\"variable\": \"BootOrder\""),
       "\"entries\" holds \"BootOrder\", which does not belong there"},
      {__LINE__, Replaced(Good, "\"variable_attributes\": 7", "\"variable_attributes\": -7"),
       "BootNext: \"variable_attributes\" is not a 32-bit number or null"},
      {__LINE__, Replaced(Good, "\"sysprep\": []", "\"sysprep\": {}"), "\"sysprep\" is not a list"},
      {__LINE__, Replaced(Good, "\"drivers\": [", "\"other_drivers\": ["), "the document has no \"drivers\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Directory;
    Directory.Write("Boot0001" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Other", std::string(kPci) + kEnd, ""))));
    std::map<std::string, std::string> Before = Snapshot(Directory);
    Outcome Result = Restore(Directory, c.Document, {"--exact"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    const std::string Expected = "devpath boot-restore: -: " + c.Reason;
    EXPECT_EQ(Result.Err.substr(0, Expected.size()), Expected);
    EXPECT_NE(Result.Err.find("; nothing was written\n"), std::string::npos) << Result.Err;
    EXPECT_EQ(Snapshot(Directory), Before);
  }
}

// boot-save fails whole when a variable cannot be read, and leaves out a misnamed one.
TEST(BootSaveTest, SaveRefusesAnUnreadableVariableAndSkipsAMisnamedOne) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  TemporaryDirectory Out;
  std::string File = Out.Path() + "/saved.json";
  Directory.MakeDirectory("Boot0005" + kSuffix);
  Outcome Refused = RunDevpath({"boot-save", "--efivars", Directory.Path(), File});
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_EQ(Refused.Out, "");
  EXPECT_EQ(Refused.Err.substr(0, 29), "devpath boot-save: Boot0005: ") << Refused.Err;
  EXPECT_NE(Refused.Err.find("; nothing was saved\n"), std::string::npos) << Refused.Err;
  EXPECT_EQ(Out.Read("saved.json"), "<missing>");
  rmdir((Directory.Path() + "/Boot0005" + kSuffix).c_str());

  Directory.Write("Boot000a" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Odd", std::string(kPci) + kEnd, ""))));
  Outcome Save = RunDevpath({"boot-save", "--efivars", Directory.Path(), File});
  ExpectOutcome(Save, 0, "",
                "devpath boot-save: warning: Boot000a is not saved: its number is not four upper-case hexadecimal "
                "digits\n");
  std::string Document = Out.Read("saved.json");
  EXPECT_EQ(Document.find("Boot000a"), std::string::npos);
  EXPECT_NE(Document.find("\"variable\": \"Boot0003\""), std::string::npos);
}

TEST(BootSaveTest, UsageErrors) {
  ExpectUsageErrors({
      {__LINE__, {"boot-save"}, "devpath: boot-save takes one FILE argument\n"},
      {__LINE__, {"boot-save", "a", "b"}, "devpath: boot-save takes one FILE argument\n"},
      {__LINE__, {"boot-save", "--dry-run", "a"}, "devpath: boot-save changes no variable; it takes no --dry-run\n"},
      {__LINE__, {"boot-save", "--wait", "x", "a"}, "devpath: boot-save: --wait x is not a number of seconds from 0 to 86400\n"},
      {__LINE__, {"boot-restore"}, "devpath: boot-restore takes one FILE argument\n"},
      {__LINE__, {"boot-restore", "--exact=1", "a"}, "devpath: --exact takes no value\n"},
  });
}

// A file of the bare data has no attribute word to save: it comes back in the efivarfs
// layout with the one every boot variable has. An entry that a saved order names stays
// under --exact, though the document does not hold it: removing it would leave the order
// naming nothing.
TEST(BootSaveTest, BareDataAndEntriesTheOrderNamesWithoutHoldingThem) {
  TemporaryDirectory Directory;
  Directory.Write("Timeout", AsString(Hex("0500")));
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("01000200"))));
  Directory.Write("Boot0001" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Linux", std::string(kPci) + kEnd, ""))));
  Outcome Save = RunDevpath({"boot-save", "--efivars", Directory.Path(), "-"});
  EXPECT_NE(Save.Out.find("\"variable\": \"Timeout\",\n    \"variable_attributes\": null,\n    \"data\": \"0500\""),
            std::string::npos)
      << Save.Out;
  Wipe(Directory);
  Directory.Write("Boot0002" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Two", std::string(kPci) + kEnd, ""))));
  Directory.Write("Boot0003" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Three", std::string(kPci) + kEnd, ""))));
  ExpectOutcome(Restore(Directory, Save.Out, {"--exact"}), 0, "",
                "devpath boot-restore: warning: Boot0002 stays: the saved configuration names it without holding it\n"
                "Boot0001 added; Timeout 5 seconds; BootOrder 0001,0002; Boot0003 deleted\n");
  EXPECT_EQ(Directory.Read("Timeout" + kSuffix), AsString(Efivarfs(Hex("0500"))));
  EXPECT_EQ(Directory.Read("Boot0003" + kSuffix), "<missing>");
  EXPECT_NE(Directory.Read("Boot0002" + kSuffix), "<missing>");
}

// Removing the entry this boot started from is valid, and worth a warning.
TEST(BootSaveTest, ExactWarnsWhenItRemovesTheEntryThisBootStartedFrom) {
  TemporaryDirectory Directory;
  Directory.Write("Boot0001" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Linux", std::string(kPci) + kEnd, ""))));
  std::string Document = Saved(Directory);
  Directory.Write("Boot0005" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"USB", std::string(kCdrom) + kEnd, ""))));
  Directory.Write("BootCurrent" + kSuffix, AsString(Efivarfs(Hex("0500"), 6)));
  const std::string kWarning = "devpath boot-restore: warning: Boot0005 goes, the entry this boot started from (BootCurrent)\n";
  ExpectOutcome(Restore(Directory, Document, {"--exact", "--dry-run"}), 0, "would remove Boot0005\n", kWarning);
  ExpectOutcome(Restore(Directory, Document, {"--exact"}), 0, "", kWarning + "Boot0005 deleted\n");
  EXPECT_EQ(Directory.Read("Boot0005" + kSuffix), "<missing>");
  EXPECT_EQ(Directory.Read("BootCurrent" + kSuffix), AsString(Efivarfs(Hex("0500"), 6)));
}

// Both take the lock of the directory: while another command holds it they wait, and
// then give up having written nothing.
TEST(BootSaveTest, SaveAndRestoreWaitForTheLock) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  std::string Document = Saved(Directory);
  ASSERT_EQ(RunDevpath({"boot-delete", "--efivars", Directory.Path(), "0003"}).Status, 0);
  std::map<std::string, std::string> Before = Snapshot(Directory);
  int Held = open(Directory.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(Held, 0);
  ASSERT_EQ(flock(Held, LOCK_EX), 0);
  TemporaryDirectory Out;
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"boot-save", "--wait", "0", "--efivars", Directory.Path(), Out.Path() + "/saved.json"},
        std::vector<std::string>{"boot-restore", "--wait", "0", "--efivars", Directory.Path(), "-"}}) {
    SCOPED_TRACE(Arguments[0]);
    Outcome Result = RunDevpath(Arguments, Document);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_NE(Result.Err.find("lock"), std::string::npos) << Result.Err;
  }
  close(Held);
  EXPECT_EQ(Snapshot(Directory), Before);
  EXPECT_EQ(Out.Read("saved.json"), "<missing>");
  ExpectOutcome(Restore(Directory, Document), 0, "", "Boot0003 added; BootNext 0003; BootOrder 0003,0001\n");
}

// ---- a refused write at each change in turn, through a shim of the store's calls

struct SHIM_LOG {
  unsigned FailAt;  // 1 for the first write() or unlink(); 0: none
  unsigned Changes;
  bool Efivarfs;
};
SHIM_LOG Shim;

bool Refused() {
  if (++Shim.Changes != Shim.FailAt) return false;
  errno = EIO;
  return true;
}
ssize_t ShimWrite(int Descriptor, const void* Bytes, size_t Count) {
  if (Refused()) return -1;
  ssize_t Written = write(Descriptor, Bytes, Count);
  // efivarfs replaces the variable with what one write() brings.
  if (Shim.Efivarfs && Written >= 0 && ftruncate(Descriptor, Written) != 0) return -1;
  return Written;
}
int ShimUnlink(const char* Path) { return Refused() ? -1 : unlink(Path); }
bool ShimIsEfivarfs(const std::string&) { return Shim.Efivarfs; }
// The system's calls but for these three, whatever other calls the store comes to make.
STORE_CALLS ShimCalls() {
  STORE_CALLS Calls = *SystemStoreCalls();
  Calls.Write = ShimWrite;
  Calls.Unlink = ShimUnlink;
  Calls.IsEfivarfs = ShimIsEfivarfs;
  return Calls;
}

// A save under the name of an earlier one replaces it whole: a refused write leaves the
// earlier save as it was, and nothing else. A link, and a file with other names, are
// written through, so that every name shows the new save.
TEST(BootSaveTest, ASaveReplacesAnEarlierOneWholeOrNotAtAll) {
  TemporaryDirectory Directory;
  WriteConfiguration(Directory);
  const std::string Document = Saved(Directory);
  struct Case {
    int line;
    std::string Saving;           // the name boot-save is given: "saved.json" or another name of it
    unsigned FailAt;              // the write the shim refuses; 0: none
    std::vector<std::string> Names;  // the files afterwards
    std::string Written;          // what saved.json holds afterwards
  };
  const std::string kEarlier = "{\"an earlier\": \"save\"}\n";
  const Case kCases[] = {
      {__LINE__, "saved.json", 0, {"saved.json"}, Document},
      {__LINE__, "saved.json", 1, {"saved.json"}, kEarlier},
      {__LINE__, "link.json", 0, {"link.json", "saved.json"}, Document},
      {__LINE__, "other.json", 0, {"other.json", "saved.json"}, Document},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    TemporaryDirectory Out;
    std::string Path = Out.Write("saved.json", kEarlier);
    if (c.Saving == "link.json") ASSERT_EQ(symlink("saved.json", (Out.Path() + "/link.json").c_str()), 0);
    if (c.Saving == "other.json") ASSERT_EQ(link(Path.c_str(), (Out.Path() + "/other.json").c_str()), 0);
    Shim = SHIM_LOG{c.FailAt, 0, false};
    const STORE_CALLS Calls = ShimCalls();
    HostInstallBootServices();
    testing::internal::CaptureStderr();
    int Status = RunVariableCommand("boot-save", HostLibraryBackend(),
                                    {"--efivars", Directory.Path(), Out.Path() + "/" + c.Saving}, &Calls);
    std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Status, c.FailAt == 0 ? 0 : 1) << Err;
    if (c.FailAt != 0) EXPECT_EQ(Err, "devpath boot-save: cannot write " + Out.Path() + "/saved.json: " + std::strerror(EIO) + "\n");
    std::vector<std::string> Names;
    for (const auto& File : Snapshot(Out)) Names.push_back(File.first);
    EXPECT_EQ(Names, c.Names);
    EXPECT_EQ(Out.Read("saved.json"), c.Written);
  }
}

// Wherever a restore --exact is stopped, nothing names an entry that is not there: the
// entries are written before the orders name them and removed after the orders let go.
TEST(BootSaveTest, ARestoreStoppedAtAnyChangeLeavesNoDanglingNumber) {
  for (bool OnEfivarfs : {false, true}) {
    for (unsigned FailAt = 1;; ++FailAt) {
      SCOPED_TRACE(testing::Message() << "change " << FailAt << " fails" << (OnEfivarfs ? ", efivarfs" : ""));
      TemporaryDirectory Directory;
      // Saved: Boot0003 and Boot0004 in BootOrder, BootNext naming Boot0004.
      Directory.Write("Boot0003" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Linux", std::string(kPci) + kEnd, ""))));
      Directory.Write("Boot0004" + kSuffix, AsString(Efivarfs(LoadOptionBytes(1, u"Disk", std::string(kCdrom) + kEnd, ""))));
      Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("04000300"))));
      Directory.Write("BootNext" + kSuffix, AsString(Efivarfs(Hex("0400"))));
      std::string Document = Saved(Directory);
      // Since: Boot0004 gone, and Boot0001 and Boot0002 in BootOrder, BootNext on Boot0002.
      Wipe(Directory);
      WriteConfiguration(Directory);
      Directory.Write("BootNext" + kSuffix, AsString(Efivarfs(Hex("0200"))));
      Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("020001000300"))));
      std::string Path = Directory.Write("saved.json", Document);

      Shim = SHIM_LOG{FailAt, 0, OnEfivarfs};
      const STORE_CALLS Calls = ShimCalls();
      HostInstallBootServices();
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      int Status = RunVariableCommand("boot-restore", HostLibraryBackend(), {"--efivars", Directory.Path(), "--exact", Path},
                                  &Calls);
      std::string Out = testing::internal::GetCapturedStdout();
      std::string Err = testing::internal::GetCapturedStderr();
      unlink(Path.c_str());
      Outcome Listed = RunDevpath({"boot-entries", Directory.Path()});
      EXPECT_EQ(Listed.Out.find("missing"), std::string::npos) << Listed.Out;
      // The plan warns before any change: BootCurrent names Boot0001, which goes. The line
      // of what changed names the changes made before the refused one, each a variable.
      const std::string kWarning =
          "devpath boot-restore: warning: Boot0001 goes, the entry this boot started from (BootCurrent)\n";
      const std::vector<std::string> kChanges = {
          "Boot0004 added",     "BootNext 0004",   "BootOrder 0004,0003", "Timeout removed", "DriverOrder removed",
          "ConOut removed",     "Boot0001 deleted", "Boot0002 deleted",   "Driver0000 deleted"};
      std::string Made;
      for (unsigned Index = 0; Index < kChanges.size() && Index + 1 < FailAt; ++Index) {
        Made += (Made.empty() ? "" : "; ") + kChanges[Index];
      }
      EXPECT_EQ(Out, "");
      if (Shim.Changes < FailAt) {
        EXPECT_EQ(Status, 0) << Err;
        EXPECT_EQ(Err, kWarning + Made + "\n");
        EXPECT_EQ(FailAt, kChanges.size() + 1);
        break;
      }
      EXPECT_EQ(Status, 1);
      EXPECT_EQ(Shim.Changes, FailAt) << "a change was attempted after the refused one";
      const std::string kRefused = "devpath boot-restore: cannot (write|delete) [A-Za-z0-9]+: " +
                                   std::string(std::strerror(EIO)) + "; nothing after it was attempted\n";
      EXPECT_EQ(Err.substr(0, kWarning.size() + Made.size()), kWarning + Made) << Err;
      EXPECT_TRUE(std::regex_match(Err.substr(kWarning.size() + Made.size() + (Made.empty() ? 0 : 1)), std::regex(kRefused)))
          << Err;
    }
  }
}

}  // namespace
