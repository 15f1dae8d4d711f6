// The whole boot configuration of a variable directory: every group in its order, JSON
// that carries the same, and a listing that neither stops nor blocks on what it meets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/bootconfig/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace load_option_bytes;
using namespace tool_process;

// Hex digits, not bytes: a case can join it with other hex text, as the ErrOutDev one does, before
// anything is decoded.
const std::string kPath = std::string(kFileA) + kEnd;  // \A

// The README's sample, made by its script through make-load-option.
std::string MakeSample(const TemporaryDirectory& Directory) {
  // The script gets the target directory first and the built devpath second. Only its standard
  // output is thrown away, so what it writes to stderr still reaches the test log.
  std::string Command = std::string("bash ") + SOURCE_DIR + "/scripts/sample-variables.sh " + Directory.Path() + " " +
                        BIN_DIR + "/devpath >/dev/null";
  // EXPECT, since ASSERT needs a function that returns void. After a failed script the test goes
  // on with whatever was written, and its own comparisons fail as well.
  EXPECT_EQ(std::system(Command.c_str()), 0);
  return Directory.Path();
}

// Keys are bare variable names. The suffix completes the file name, and Efivarfs wraps the payload
// as such a file holds it, so sizes in the expected messages count the payload alone. The map
// sorts by name, so the order in which a case spells its variables is not the order they are
// written in.
void Populate(const TemporaryDirectory& Directory, const std::map<std::string, std::vector<UINT8>>& Variables) {
  for (const auto& Variable : Variables) Directory.Write(Variable.first + kSuffix, AsString(Efivarfs(Variable.second)));
}

// Entries follow BootOrder, not their numbers: 0001 comes before 0000. Boot0004 exists but is not
// in the order, so it goes under its own heading, and two spaces instead of a star mark it
// inactive. Optional data gets a text line only where it reads as text: 2D0076000000 is "-v" in
// UTF-16 with its terminator and 424F is "BO", while the Windows bytes end in 0100 and stay hex
// only.
const char kSampleListing[] =
    "BootCurrent: 0001\n"
    "BootNext: 0003\n"
    "Timeout: 5 seconds\n"
    "BootOrder: 0001,0000,0003\n"
    "Boot0001* Fedora\n"
    "  path[0]: HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\EFI\\fedora\\shimx64.efi\n"
    "Boot0000* Windows Boot Manager\n"
    "  path[0]: HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi\n"
    "  optional data: 10 bytes: 57494E444F5753000100\n"
    "Boot0003* UEFI Shell  [hidden, app]\n"
    "  path[0]: Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(7C04A583-9E3E-4F1C-AD65-E05268D0B4D1)\n"
    "  optional data: 6 bytes: 2D0076000000\n"
    "  optional data text: \"-v\"\n"
    "not in BootOrder:\n"
    "Boot0004  PXE IPv4\n"
    "  path[0]: PciRoot(0x0)/Pci(0x3,0x0)/MAC(525400123456,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)\n"
    "  optional data: 2 bytes: 424F\n"
    "  optional data text: \"BO\"\n"
    "DriverOrder: 0000\n"
    "Driver0000* NVMe driver  [force-reconnect]\n"
    "  path[0]: HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\EFI\\drivers\\nvme.efi\n"
    "SysPrepOrder: 0001\n"
    "SysPrep0001* Firmware update\n"
    "  path[0]: HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\EFI\\update\\capsule.efi\n"
    "PlatformRecovery0000* Default boot\n"
    "  path[0]: PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)\n"
    "ConIn:\n"
    "  PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\n"
    "ConOut:\n"
    "  PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)\n"
    "  PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n"
    "ErrOut:\n"
    "  PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n"
    "ConInDev:\n"
    "  PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\n"
    "  PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n"
    "ConOutDev:\n"
    "  PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)\n"
    "  PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n"
    "ErrOutDev:\n"
    "  PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n"
;

// Compares the whole output, so a change to a separator, a heading or the order of the groups
// shows here first.
TEST(ConfigurationListingTest, TheSampleDirectoryListsEveryGroupInOrder) {
  TemporaryDirectory Directory;
  // MakeSample runs while the argument list is built, so the directory is full before the tool
  // starts, and it stays until the test ends.
  ExpectOutcome(RunDevpath({"boot-entries", MakeSample(Directory)}), 0, kSampleListing, "");
}

// Every key of the schema, in its place, and every variable of the text listing.
TEST(ConfigurationListingTest, TheSampleDirectoryListsFullyAsJson) {
  TemporaryDirectory Directory;
  Outcome Result = RunDevpath({"boot-entries", "--json", MakeSample(Directory)});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Err, "");
  // rfind with position 0 can only match at the very start, so this pins the opening of the
  // document, and a failure prints all of it.
  EXPECT_EQ(Result.Out.rfind("{\n  \"boot_current\": \"0001\",\n  \"boot_next\": \"0003\",\n  \"timeout\": 5,\n"
                             "  \"boot_order\": [\"0001\", \"0000\", \"0003\"],\n  \"entries\": [\n", 0),
            0u)
      << Result.Out;
  // Where the last piece was found. Each search starts from here, so the pieces must appear in the
  // order given, not just somewhere in the output.
  size_t At = 0;
  // Boot0003 is spelled out in full as the worked case: 265 is 0x109, that is 0x1 active, 0x8
  // hidden and 0x100 for category 1. The last piece takes in the closing brace and newline, so an
  // early end of the document is noticed.
  for (const char* Piece :
       {"\"variable\": \"Boot0001\"", "\"variable\": \"Boot0000\"",
        "\"optional_data\": \"57494E444F5753000100\", \"optional_data_text\": null",
        "{\"variable\": \"Boot0003\", \"attributes\": 265, \"active\": true, \"hidden\": true, "
        "\"force_reconnect\": false, \"category\": 1, \"description\": \"UEFI Shell\", \"paths\": "
        "[\"Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(7C04A583-9E3E-4F1C-AD65-E05268D0B4D1)\"], "
        "\"optional_data\": \"2D0076000000\", \"optional_data_text\": \"-v\", \"error\": null}",
        "\"variable\": \"Boot0004\"", "\"optional_data_text\": \"BO\"", "\"driver_order\": [\"0000\"]",
        "\"drivers\": [", "\"variable\": \"Driver0000\"", "\"force_reconnect\": true", "\"sysprep_order\": [\"0001\"]",
        "\"sysprep\": [", "\"variable\": \"SysPrep0001\"", "\"platform_recovery\": [",
        "\"variable\": \"PlatformRecovery0000\"", "\"consoles\": [",
        "{\"variable\": \"ConIn\", \"paths\": [\"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\"], \"error\": null}",
        "{\"variable\": \"ConOut\", \"paths\": [\"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)\", "
        "\"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\"], "
        "\"error\": null}",
        "\"variable\": \"ErrOut\"", "\"variable\": \"ConInDev\"", "\"variable\": \"ConOutDev\"",
        "\"variable\": \"ErrOutDev\"", "\"errors\": [],\n  \"error\": null\n}\n"}) {
    size_t Found = Result.Out.find(Piece, At);
    EXPECT_NE(Found, std::string::npos) << Piece;
    // A missing piece leaves the position alone. Taking npos as the next start would make every
    // later piece fail too and hide which one is really absent.
    if (Found != std::string::npos) At = Found;
  }
}

// Strings are JSON's own escapes, the document stays valid UTF-8, and what cannot be read
// is null with the reason beside it.
TEST(ConfigurationListingTest, JsonEscapesItsStringsAndNamesEachFault) {
  TemporaryDirectory Directory;
  // BootOrder is little-endian, so 01000200 names 0001 and 0002, and 0002 is never written. The
  // description literal is split after \x202E because a hex escape would swallow the "e" that
  // follows. \xD800 is half of a surrogate pair, which UTF-8 cannot carry, and C3A9 is one valid
  // UTF-8 character.
  Populate(Directory, {
                          {"BootOrder", Hex("01000200")},
                          {"Boot0001", LoadOptionBytes(0x9, u"a\"b\\c\td\x202E" u"e\xD800", kPath, "C3A9")},
                          {"Timeout", Hex("050000")},
                          {"Boot12345", Hex("00")},
                          {"ConOut", {}},
                      });
  Outcome Result = RunDevpath({"boot-entries", "--json", Directory.Path()});
  // Bad variables make the status 1, but the document is still complete and its top-level error
  // stays null: that one is for a directory that cannot be read at all.
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Out,
            "{\n"
            "  \"boot_current\": null,\n"
            "  \"boot_next\": null,\n"
            "  \"timeout\": null,\n"
            "  \"boot_order\": [\"0001\", \"0002\"],\n"
            "  \"entries\": [\n"
            "    {\"variable\": \"Boot0001\", \"attributes\": 9, \"active\": true, \"hidden\": true, "
            "\"force_reconnect\": false, \"category\": 0, \"description\": \"a\\\"b\\\\c\\td\\u202Ee\\uD800\", "
            "\"paths\": [\"\\\\A\"], \"optional_data\": \"C3A9\", \"optional_data_text\": \"\xC3\xA9\", \"error\": null},\n"
            "    {\"variable\": \"Boot0002\", \"attributes\": null, \"active\": null, \"hidden\": null, "
            "\"force_reconnect\": null, \"category\": null, \"description\": null, \"paths\": [], "
            "\"optional_data\": null, \"optional_data_text\": null, "
            "\"error\": \"in BootOrder, but no such variable\"}\n"
            "  ],\n"
            "  \"driver_order\": null,\n"
            "  \"drivers\": [],\n"
            "  \"sysprep_order\": null,\n"
            "  \"sysprep\": [],\n"
            "  \"platform_recovery\": [],\n"
            "  \"consoles\": [\n"
            "    {\"variable\": \"ConOut\", \"paths\": [], \"error\": \"ConOut is empty, it is a device path\"}\n"
            "  ],\n"
            "  \"errors\": [\n"
            "    {\"variable\": \"Timeout\", \"error\": \"Timeout holds 3 bytes, it is one UINT16\"},\n"
            "    {\"variable\": \"Boot12345\", \"error\": \"not a Boot#### name: the number must be four upper-case "
            "hexadecimal digits\"}\n"
            "  ],\n"
            "  \"error\": null\n"
            "}\n");
  // The four are Boot0002, which is missing, and Timeout, Boot12345 and ConOut, which are bad.
  // stderr gives the count only; the reasons are in the document.
  EXPECT_EQ(Result.Err, "devpath boot-entries: 4 variables are bad or missing, see the lines marked bad or missing\n");
}

// Each row is a directory of its own with one or two variables in most cases, so the expected text
// is the entire listing and also shows that absent groups print nothing.
TEST(ConfigurationListingTest, EachVariableKindShowsItsValueOrWhatIsWrong) {
  struct Case {
    // Holds __LINE__ of the row, which SCOPED_TRACE prints, so a failure in the shared loop points
    // at its case.
    int line;
    std::map<std::string, std::vector<UINT8>> Variables;
    std::string Out;
    // How many variables are bad. The loop only asks whether it is zero.
    int Bad;
  };
  // Values are little-endian: 0A00 is 000A. An empty order is a valid empty list, but an empty
  // BootCurrent is bad. 0x20A is 0x2 force-reconnect, 0x8 hidden and 0x200 category without 0x1,
  // hence no star; 0x10001 sets a bit outside the known ones, shown as other. 7F010400 ends one
  // device path instance, so ErrOutDev prints two lines. ConIn has two bytes where a node header
  // takes four. BootOptionSupport begins like an entry but is neither listed nor counted.
  const Case kCases[] = {
      {__LINE__, {{"BootCurrent", Hex("0A00")}, {"BootNext", Hex("FFFF")}}, "BootCurrent: 000A\nBootNext: FFFF\n", 0},
      {__LINE__, {{"BootNext", Hex("01")}}, "BootNext: bad: BootNext holds 1 byte, it is one UINT16\n", 1},
      {__LINE__, {{"BootCurrent", {}}}, "BootCurrent: bad: BootCurrent holds 0 bytes, it is one UINT16\n", 1},
      {__LINE__, {{"Timeout", Hex("0100")}}, "Timeout: 1 second\n", 0},
      {__LINE__, {{"Timeout", Hex("0000")}}, "Timeout: 0 seconds\n", 0},
      {__LINE__, {{"Timeout", Hex("FFFF")}}, "Timeout: 65535 seconds (waits for a key)\n", 0},
      {__LINE__, {{"DriverOrder", Hex("010000")}},
       "DriverOrder: bad: DriverOrder has an odd size (3 bytes), it is a list of UINT16\n", 1},
      {__LINE__, {{"SysPrepOrder", {}}}, "SysPrepOrder: empty\n", 0},
      // Category words are the boot manager's: a driver's category field is only shown when set.
      {__LINE__, {{"Driver0001", LoadOptionBytes(0x101, u"D", kPath, "")}},
       "not in DriverOrder:\nDriver0001* D  [category 0x00000100]\n  path[0]: \\A\n", 0},
      {__LINE__, {{"Boot0001", LoadOptionBytes(0x20A, u"B", kPath, "")}},
       "not in BootOrder:\nBoot0001  B  [hidden, force-reconnect, category 0x00000200]\n  path[0]: \\A\n", 0},
      {__LINE__, {{"Boot0001", LoadOptionBytes(0x10001, u"B", kPath, "")}},
       "not in BootOrder:\nBoot0001* B  [other 0x00010000]\n  path[0]: \\A\n", 0},
      {__LINE__, {{"PlatformRecovery0002", LoadOptionBytes(1, u"R", kPath, "")}, {"PlatformRecovery0001", LoadOptionBytes(1, u"Q", kPath, "")}},
       "PlatformRecovery0001* Q\n  path[0]: \\A\nPlatformRecovery0002* R\n  path[0]: \\A\n", 0},
      {__LINE__, {{"ErrOutDev", Hex(std::string(kPci) + "7F010400" + kPath)}, {"ConIn", Hex("0101")}},
       "ConIn: bad: file path list: node header cut short by the end of the path at byte offset 0\n"
       "ErrOutDev:\n  Pci(0x2,0x0)\n  \\A\n", 1},
      // Names that look like entries but are not: each gets its line, none is skipped.
      {__LINE__, {{"Boot000a", {}}, {"SysPrep1", {}}, {"BootOptionSupport", Hex("0100")}},
       "Boot000a: bad: not a Boot#### name: the number must be four upper-case hexadecimal digits\n"
       "SysPrep1: bad: not a SysPrep#### name: the number must be four upper-case hexadecimal digits\n", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Made anew in each round, so no variable of one case can show up in the listing of the next.
    TemporaryDirectory Directory;
    Populate(Directory, c.Variables);
    Outcome Result = RunDevpath({"boot-entries", Directory.Path()});
    EXPECT_EQ(Result.Out, c.Out);
    // One bad variable or several give the same status 1; the count appears only in the stderr
    // message.
    EXPECT_EQ(Result.Status, c.Bad == 0 ? 0 : 1);
    // For a row with faults the stderr text is not compared here; other tests pin its wording.
    if (c.Bad == 0) EXPECT_EQ(Result.Err, "");
  }
}

// What a variable holds reaches the terminal as visible text, in every field.
TEST(ConfigurationListingTest, TheListingEscapesWhatWouldNotShow) {
  // The path node 04040A0041001B000000 is a file path of 0x000A = 10 bytes: a four-byte header,
  // "A", an escape character and the terminator. The optional data is U+202E in UTF-8, E280AE,
  // followed by "hi".
  TemporaryDirectory Directory;
  // \x1B]0;x\x07 retitles a terminal; U+202E turns what follows around.
  Populate(Directory, {{"Boot0001", LoadOptionBytes(1, u"\x1B]0;x\x07" u"ok\x202E" u"gpj.exe",
                                                    "04040A0041001B000000" + std::string(kEnd),
                                                    "E280AE6869")}});
  Outcome Result = RunDevpath({"boot-entries", Directory.Path()});
  // Characters that need escaping are not a fault: the entry is well formed, so the status stays
  // 0.
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out,
            "not in BootOrder:\n"
            "Boot0001* \\x1B]0;x\\x07ok\\u202Egpj.exe\n"
            "  path[0]: A\\x1B\n"
            "  optional data: 5 bytes: E280AE6869\n"
            "  optional data text: \"\\u202Ehi\"\n");
}

// A name that is no regular file is a bad entry with its line: opening a FIFO with no
// writer, or reading a device, would stop the listing for good. efivarfs holds no links,
// so a link is not followed, even to a good variable.
TEST(ConfigurationListingTest, NamesThatAreNotRegularFilesAreBadAndNeverBlock) {
  TemporaryDirectory Directory;
  // The order names 0001, 0002, 0003, 0005 and 0006, all made below as something other than a
  // regular file. Boot0004 is the one good entry and is left out of the order, so it is listed
  // last and proves that the listing got past all the others.
  Populate(Directory, {{"BootOrder", Hex("01000200030005000600")}, {"Boot0004", LoadOptionBytes(1, u"Fine", kPath, "")}});
  std::string Fifo = Directory.Path() + "/Boot0001" + kSuffix;
  // ASSERT on each setup step: without the FIFO or a link in place the expected listing would mean
  // nothing.
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::string ToFifo = Directory.Path() + "/Boot0002" + kSuffix;
  ASSERT_EQ(symlink(Fifo.c_str(), ToFifo.c_str()), 0);
  std::string ToDevice = Directory.Path() + "/Boot0003" + kSuffix;
  // /dev/zero never reaches an end, so a tool that followed this link and read to the end of the
  // file would not return.
  ASSERT_EQ(symlink("/dev/zero", ToDevice.c_str()), 0);
  std::string ToFine = Directory.Path() + "/Boot0005" + kSuffix;
  // The target is a good variable in the same directory, so what makes this entry bad is the link
  // itself and not what it leads to.
  ASSERT_EQ(symlink((Directory.Path() + "/Boot0004" + kSuffix).c_str(), ToFine.c_str()), 0);
  // Written without the suffix under a name that is no variable's, so the listing does not mention
  // the file itself, only the link to it.
  std::string Outside = Directory.Write("elsewhere", AsString(Efivarfs(LoadOptionBytes(1, u"Elsewhere", kPath, ""))));
  std::string ToOutside = Directory.Path() + "/Boot0006" + kSuffix;
  ASSERT_EQ(symlink(Outside.c_str(), ToOutside.c_str()), 0);
  // Timeout is not an entry, which shows that the check on the kind of file also covers the
  // single-value variables.
  std::string Folder = Directory.MakeDirectory("Timeout" + kSuffix);
  Outcome Result = RunDevpath({"boot-entries", Directory.Path()});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Out, "Timeout: bad: " + Folder + " is a directory, not a regular file\n" +
                            "BootOrder: 0001,0002,0003,0005,0006\n" +
                            "Boot0001: bad: " + Fifo + " is a FIFO, not a regular file\n" +
                            "Boot0002: bad: " + ToFifo + " is a symbolic link, not a regular file\n" +
                            "Boot0003: bad: " + ToDevice + " is a symbolic link, not a regular file\n" +
                            "Boot0005: bad: " + ToFine + " is a symbolic link, not a regular file\n" +
                            "Boot0006: bad: " + ToOutside + " is a symbolic link, not a regular file\n" +
                            "not in BootOrder:\nBoot0004* Fine\n  path[0]: \\A\n");
  // Five entries of the order and Timeout make six.
  EXPECT_EQ(Result.Err, "devpath boot-entries: 6 variables are bad or missing, see the lines marked bad or missing\n");
}

// variable and load-option read the file a user names, but never block on one: a FIFO
// with no writer is refused as the listing refuses it, and '-' stays standard input.
TEST(ConfigurationListingTest, VariableAndLoadOptionRefuseWhatIsNotARegularFile) {
  TemporaryDirectory Directory;
  std::string Fifo = Directory.Path() + "/Boot0001" + kSuffix;
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::string Folder = Directory.MakeDirectory("BootOrder" + kSuffix);
  // The bare load option, not wrapped by Efivarfs: standard input has no file name or variable
  // attributes to go with it.
  std::string Option = AsString(LoadOptionBytes(1, u"Fine", kPath, ""));
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
    int Status;
    std::string Out;
    std::string Err;
  };
  // Refusals leave standard output empty and put the reason on stderr after the command's name.
  // The last row is the counterpart: with "-" the option arrives on standard input and is decoded
  // in full.
  const Case kCases[] = {
      {__LINE__, {"variable", Fifo}, "", 1, "", "devpath variable: " + Fifo + " is a FIFO, not a regular file\n"},
      {__LINE__, {"load-option", Fifo}, "", 1, "", "devpath load-option: " + Fifo + " is a FIFO, not a regular file\n"},
      {__LINE__, {"variable", Folder}, "", 1, "", "devpath variable: " + Folder + " is a directory, not a regular file\n"},
      {__LINE__, {"load-option", "/dev/zero"}, "", 1, "", "devpath load-option: /dev/zero is a device, not a regular file\n"},
      {__LINE__, {"load-option", "-"}, Option, 0,
       "attributes: 0x00000001 (active, category boot)\ndescription: Fine\npath[0]: \\A\noptional data: none\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments, c.Input), c.Status, c.Out, c.Err);
  }
}

// The reason of a bad line names the file, and a directory's name may hold anything.
TEST(ConfigurationListingTest, APathInAReasonIsEscapedToo) {
  TemporaryDirectory Directory;
  // The hex escape ends at "[", which is no hex digit, so the name holds one escape character
  // followed by "[2J", the sequence that clears a terminal.
  std::string Odd = Directory.MakeDirectory("vars\x1B[2J");
  // A directory in the place of Boot0001 forces a bad line whose reason quotes the full path, odd
  // name included.
  std::string Folder = Odd + "/Boot0001" + kSuffix;
  ASSERT_EQ(mkdir(Folder.c_str(), 0700), 0);
  Outcome Result = RunDevpath({"boot-entries", Odd});
  // Made with a plain mkdir rather than through Directory, so the test removes it itself, as soon
  // as the tool has run.
  rmdir(Folder.c_str());
  // The path is spelled out again instead of using Odd, since the tool prints the escape character
  // as the four visible characters \x1B.
  EXPECT_EQ(Result.Out, "not in BootOrder:\nBoot0001: bad: " + Directory.Path() + "/vars\\x1B[2J/Boot0001" + kSuffix +
                            " is a directory, not a regular file\n");
  EXPECT_EQ(Result.Status, 1);
}

TEST(ConfigurationListingTest, HexdumpShowsOptionalDataAsXxdDoes) {
  TemporaryDirectory Directory;
  // The two literals are 10 and 12 bytes, 22 together: one full row of 16 and a short one of 6.
  Populate(Directory, {{"Boot0001", LoadOptionBytes(1, u"W", kPath, "57494E444F5753000100" "000102030405060708090A0B")}});
  Outcome Result = RunDevpath({"boot-entries", "--hexdump", Directory.Path()});
  EXPECT_EQ(Result.Status, 0);
  // The second offset is 0x10, and the short row is padded so that its text column lines up with
  // the one above. Bytes that do not print show as dots, and the dump takes the place of both the
  // hex and the text line.
  EXPECT_EQ(Result.Out,
            "not in BootOrder:\n"
            "Boot0001* W\n"
            "  path[0]: \\A\n"
            "  optional data: 22 bytes:\n"
            "    00000000: 5749 4e44 4f57 5300 0100 0001 0203 0405  WINDOWS.........\n"
            "    00000010: 0607 0809 0a0b                           ......\n");
}

// The listing stops at a closed pipe, quietly; its status is that of what it read until then.
TEST(ConfigurationListingTest, AClosedPipeEndsTheListingQuietly) {
  TemporaryDirectory Sample;
  MakeSample(Sample);
  TemporaryDirectory Bad;
  // Timeout needs two bytes and has one, so this directory has exactly one fault, in a variable
  // that is listed ahead of the entries.
  Populate(Bad, {{"Timeout", Hex("05")}, {"Boot0001", LoadOptionBytes(1, u"Fine", kPath, "")}});
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  // With the read end closed before any run, a write to the other end fails at once, so no case
  // depends on how much a pipe can buffer.
  close(Pipe[0]);
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    int Status;
    std::string Err;
  };
  // The rows share Sample, so the order matters: boot-add writes to it and has to stay last, while
  // boot-edit leaves it alone through --dry-run. The sample uses 0000, 0001, 0003 and 0004, so the
  // new entry takes 0002, the lowest free number, and goes to the front of BootOrder.
  const Case kCases[] = {
      {__LINE__, {"boot-entries", Sample.Path()}, 0, ""},
      {__LINE__, {"boot-entries", "--json", Sample.Path()}, 0, ""},
      {__LINE__, {"boot-entries", Bad.Path()}, 1,
       "devpath boot-entries: 1 variable is bad or missing, see the lines marked bad or missing\n"},
      {__LINE__, {"variable", Sample.Path() + "/BootOrder" + kSuffix}, 0, ""},
      {__LINE__, {"variable", "--json", Sample.Path() + "/ConOut" + kSuffix}, 0, ""},
      {__LINE__, {"load-option", "--hexdump", Sample.Path() + "/Boot0000" + kSuffix}, 0, ""},
      {__LINE__, {"load-option", "--json", Sample.Path() + "/Boot0000" + kSuffix}, 0, ""},
      {__LINE__, {"boot-save", "--efivars", Sample.Path(), "-"}, 0, ""},
      {__LINE__, {"boot-edit", "--efivars", Sample.Path(), "--dry-run", "1", "--description", "Other"}, 0, ""},
      // The entry is made all the same, and the line of what changed says so.
      {__LINE__, {"boot-add", "--efivars", Sample.Path(), "--description", "New", "\\A"}, 0,
       "Boot0002 added; BootOrder 0002,0001,0000,0003\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // The pipe's write end stands in for the tool's standard output, after an empty standard
    // input. Nothing arrives there to compare, so the status and stderr are all that is checked.
    Outcome Result = RunDevpath(c.Arguments, "", Pipe[1]);
    EXPECT_EQ(Result.Status, c.Status);
    EXPECT_EQ(Result.Err, c.Err);
  }
  // Kept open until all cases have run, since each of them is handed the same descriptor.
  close(Pipe[1]);
}

// A reader of --json always gets one document: when the file or the directory cannot be
// read, the document carries the reason that stderr gives.
TEST(ConfigurationListingTest, JsonIsOneDocumentEvenWhenNothingCanBeRead) {
  TemporaryDirectory Directory;
  // Never created, so both the directory itself and files named below it fail to open.
  const std::string Missing = Directory.Path() + "/missing";
  const std::string kNoFile = ": No such file or directory";
  std::string Fifo = Directory.Path() + "/Boot0001" + kSuffix;
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::string Notes = Directory.Write("notes", "x");
  // The fields of an entry object when nothing could be decoded: each is null except paths, which
  // stays an empty array so that a reader can loop over it regardless.
  const std::string kNoEntry =
      "\"attributes\": null, \"active\": null, \"hidden\": null, \"force_reconnect\": null, \"category\": null, "
      "\"description\": null, \"paths\": [], \"optional_data\": null, \"optional_data_text\": null, ";
  const std::string kNotBoot = "notes is not a variable of the boot configuration (BootOrder, Boot####, BootCurrent, "
                               "Timeout, ConOut, ...); the file's name says which it is";
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Out;
    std::string Err;
  };
  // Each reason is expected twice, in the document's error field and on stderr behind the
  // command's name. boot-entries keeps its full set of keys, with null for values and empty arrays
  // for groups. The variable field comes from the file's name alone, without directory or suffix:
  // the FIFO is still reported as Boot0001.
  const Case kCases[] = {
      {__LINE__, {"boot-entries", "--json", Missing},
       "{\n  \"boot_current\": null,\n  \"boot_next\": null,\n  \"timeout\": null,\n  \"boot_order\": null,\n"
       "  \"entries\": [],\n  \"driver_order\": null,\n  \"drivers\": [],\n  \"sysprep_order\": null,\n"
       "  \"sysprep\": [],\n  \"platform_recovery\": [],\n  \"consoles\": [],\n  \"errors\": [],\n"
       "  \"error\": \"cannot read directory " + Missing + kNoFile + "\"\n}\n",
       "devpath boot-entries: cannot read directory " + Missing + kNoFile + "\n"},
      {__LINE__, {"variable", "--json", Missing + "/BootOrder"},
       "{\"variable\": \"BootOrder\", \"variable_attributes\": null, \"value\": null, \"error\": \"cannot open " +
           Missing + "/BootOrder" + kNoFile + "\"}\n",
       "devpath variable: cannot open " + Missing + "/BootOrder" + kNoFile + "\n"},
      {__LINE__, {"variable", "--json", Notes},
       "{\"variable\": \"notes\", \"variable_attributes\": null, \"value\": null, \"error\": \"" + kNotBoot + "\"}\n",
       "devpath variable: " + kNotBoot + "\n"},
      {__LINE__, {"load-option", "--json", Missing + "/Boot0001"},
       "{\"variable\": \"Boot0001\", " + kNoEntry + "\"error\": \"cannot open " + Missing + "/Boot0001" + kNoFile +
           "\"}\n",
       "devpath load-option: cannot open " + Missing + "/Boot0001" + kNoFile + "\n"},
      {__LINE__, {"load-option", "--json", Fifo},
       "{\"variable\": \"Boot0001\", " + kNoEntry + "\"error\": \"" + Fifo + " is a FIFO, not a regular file\"}\n",
       "devpath load-option: " + Fifo + " is a FIFO, not a regular file\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Status 1 holds for every row: a well-formed document does not mean that the command
    // succeeded.
    ExpectOutcome(RunDevpath(c.Arguments), 1, c.Out, c.Err);
  }
}

// devpath variable decodes one file by its name, as the listing shows that variable.
TEST(ConfigurationListingTest, VariableDecodesAFileByItsName) {
  TemporaryDirectory Directory;
  MakeSample(Directory);
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    int Status;
    std::string Out;
    std::string Err;
  };
  // 0x7 is 0x1 non-volatile, 0x2 boot service and 0x4 runtime; the JSON form gives the same value
  // as the number 7.
  const std::string kAttributes = "variable attributes: 0x00000007 (non-volatile, boot service, runtime)\n";
  const std::string At = Directory.Path() + "/";
  // The length is given because the second byte is zero and would end a C string. 0A00 is 10
  // seconds, and the file has neither the suffix nor leading attributes, so its output has no
  // attributes line.
  Directory.Write("Timeout", std::string("\x0A\x00", 2));
  Directory.Write("notes", "x");
  // With --raw the four attribute bytes count as part of the value, so the two-byte BootCurrent is
  // seen as 6 bytes and refused. The bare ConIn is not found because the sample's file has the
  // suffix, and the tool does not go looking for that one.
  const Case kCases[] = {
      {__LINE__, {"variable", At + "BootOrder" + kSuffix}, 0, kAttributes + "BootOrder: 0001,0000,0003\n", ""},
      {__LINE__, {"variable", At + "BootNext" + kSuffix}, 0, kAttributes + "BootNext: 0003\n", ""},
      {__LINE__, {"variable", At + "Timeout"}, 0, "Timeout: 10 seconds\n", ""},
      {__LINE__, {"variable", At + "Driver0000" + kSuffix}, 0,
       kAttributes + "Driver0000* NVMe driver  [force-reconnect]\n  path[0]: "
                     "HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\EFI\\drivers\\nvme.efi\n",
       ""},
      {__LINE__, {"variable", At + "ErrOut" + kSuffix}, 0,
       kAttributes + "ErrOut:\n  PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n", ""},
      {__LINE__, {"variable", "--json", At + "BootCurrent" + kSuffix}, 0,
       "{\"variable\": \"BootCurrent\", \"variable_attributes\": 7, \"value\": \"0001\", \"error\": null}\n", ""},
      {__LINE__, {"variable", "--json", "--raw", At + "BootCurrent" + kSuffix}, 1,
       "{\"variable\": \"BootCurrent\", \"variable_attributes\": null, \"value\": null, "
       "\"error\": \"BootCurrent holds 6 bytes, it is one UINT16\"}\n",
       "devpath variable: BootCurrent holds 6 bytes, it is one UINT16\n"},
      {__LINE__, {"variable", At + "notes"}, 1, "",
       "devpath variable: notes is not a variable of the boot configuration (BootOrder, Boot####, BootCurrent, "
       "Timeout, ConOut, ...); the file's name says which it is\n"},
      {__LINE__, {"variable", At + "ConIn"}, 1, "",
       "devpath variable: cannot open " + At + "ConIn: No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments), c.Status, c.Out, c.Err);
  }
}

// Boot0004 has attributes 0, so active is false and category 0, where the text listing leaves out
// the star. The object has the same keys as one in the entries of boot-entries --json, here on a
// single line with a newline after it.
TEST(ConfigurationListingTest, LoadOptionPrintsTheEntryObjectAsJson) {
  TemporaryDirectory Directory;
  MakeSample(Directory);
  Outcome Result = RunDevpath({"load-option", "--json", Directory.Path() + "/Boot0004" + kSuffix});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out,
            "{\"variable\": \"Boot0004\", \"attributes\": 0, \"active\": false, \"hidden\": false, "
            "\"force_reconnect\": false, \"category\": 0, \"description\": \"PXE IPv4\", \"paths\": "
            "[\"PciRoot(0x0)/Pci(0x3,0x0)/MAC(525400123456,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)\"], "
            "\"optional_data\": \"424F\", \"optional_data_text\": \"BO\", \"error\": null}\n");
  EXPECT_EQ(Result.Err, "");
}

}  // namespace
