#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/LibraryFixture.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using namespace tool_process;

const char kPci2[] = "010106000002";  // Pci(0x2,0x0)
const char kEnd[] = "7FFF0400";

// from-text warns and goes on, --strict refuses; make-load-option refuses unless --lenient.
TEST(StrictTextTest, ParametersNotReadAsWrittenAreWarningsOrErrors) {
  const std::string kStored = "at character offset 4: Pci parameter 1 \"0x100\" is stored as 0x0";
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    int Status;
    std::string Out;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, {"from-text", "Pci(0x100)"}, 0, std::string("010106000000") + kEnd + "\n",
       "devpath from-text: warning: " + kStored + "\n"},
      {__LINE__, {"from-text", "--node", "Pci(0x100)"}, 0, "010106000000\n", "devpath from-text: warning: " + kStored + "\n"},
      {__LINE__, {"from-text", "--strict", "Pci(0x100)"}, 1, "",
       "devpath from-text: " + kStored + "\n"
       "devpath from-text: TEXT is not read as written (without --strict these are warnings)\n"},
      {__LINE__, {"from-text", "--strict", "Pci(2,0)"}, 0, std::string(kPci2) + kEnd + "\n", ""},
      {__LINE__, {"from-text", "IPv4(300.1.1.1)"}, 0,
       "030C1B000000000000000000000000000000000000000000000000" + std::string(kEnd) + "\n",
       "devpath from-text: warning: at character offset 5: IPv4 parameter 1 \"300.1.1.1\" is not an IPv4 address (four "
       "numbers from 0 to 255 joined by '.'): stored as 0.0.0.0\n"},
      {__LINE__, {"from-text", "PciRoot/Pci(2,0)"}, 0,
       "0404140050006300690052006F006F0074000000" + std::string(kPci2) + kEnd + "\n",
       "devpath from-text: warning: at character offset 0: \"PciRoot\" is read as a file path; a node keyword "
       "needs its parentheses, as PciRoot(...)\n"},
      {__LINE__, {"from-text", "Pci(2,0,7)"}, 0, std::string(kPci2) + kEnd + "\n",
       "devpath from-text: warning: at character offset 8: Pci parameter 3 \"7\" is not read: the node has no place "
       "for it\n"},
      {__LINE__, {"make-load-option", "--description", "d", "Pci(0x100)"}, 1, "",
       "devpath make-load-option: " + kStored + "\n"
       "devpath make-load-option: PATH-TEXT is not read as written (--lenient to go on)\n"},
      // A path of no node makes an entry that boots nothing.
      {__LINE__, {"make-load-option", "--description", "x", ""}, 1, "",
       "devpath make-load-option: PATH-TEXT has no node: the entry would boot nothing\n"
       "devpath make-load-option: PATH-TEXT is not read as written (--lenient to go on)\n"},
      {__LINE__, {"make-load-option", "--lenient", "--description", "x", ""}, 0,
       std::string("01000000040078000000") + kEnd + "\n",
       "devpath make-load-option: warning: PATH-TEXT has no node: the entry would boot nothing\n"},
      {__LINE__, {"make-load-option", "--lenient", "--description", "d", "Pci(0x100)"}, 0,
       std::string("010000000A0064000000010106000000") + kEnd + "\n", "devpath make-load-option: warning: " + kStored + "\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectOutcome(RunDevpath(c.Arguments), c.Status, c.Out, c.Err);
  }
}

// Texts pasted from Linux boot listings build the standard nodes, even under --strict, with
// a warning that names the standard form; offsets after them count in the text as given.
TEST(StrictTextTest, PastedFileAndFvVolFormsReadAsTheStandardNodes) {
  const std::string kFv = "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1";
  struct Case {
    int line;
    std::string Pasted;
    std::string Standard;
    int Status;
    std::string Err;
  };
  const Case kCases[] = {
      {__LINE__, "HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/File(\\EFI\\debian\\grubx64.efi)",
       "HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)/\\EFI\\debian\\grubx64.efi", 0,
       "devpath from-text: warning: \"File(\\EFI\\debian\\grubx64.efi)\" at character offset 62 is not a standard "
       "node text: read as \"\\EFI\\debian\\grubx64.efi\"\n"},
      {__LINE__, "FvVol(" + kFv + ")/FvFile(7C04A583-9E3E-4F1C-AD65-E05268D0B4D1)",
       "Fv(" + kFv + ")/FvFile(7C04A583-9E3E-4F1C-AD65-E05268D0B4D1)", 0,
       "devpath from-text: warning: \"FvVol(" + kFv + ")\" at character offset 0 is not a standard node text: read "
       "as \"Fv(" + kFv + ")\"\n"},
      {__LINE__, "File(\\A)/Pci(0x100,0)", "\\A/Pci(0x0,0)", 1,
       "devpath from-text: warning: \"File(\\A)\" at character offset 0 is not a standard node text: read as \"\\A\"\n"
       "devpath from-text: at character offset 13: Pci parameter 1 \"0x100\" is stored as 0x0\n"
       "devpath from-text: TEXT is not read as written (without --strict these are warnings)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Pasted = RunDevpath({"from-text", "--strict", c.Pasted});
    Outcome Standard = RunDevpath({"from-text", "--strict", c.Standard});
    EXPECT_EQ(Pasted.Status, c.Status);
    EXPECT_EQ(Pasted.Err, c.Err);
    EXPECT_EQ(Standard.Status, 0);
    if (c.Status == 0) EXPECT_EQ(Pasted.Out, Standard.Out);
  }
}

// The arguments that choose the tool's own library and, when the tree built one, the image's.
std::vector<std::vector<std::string>> ToolBackends() {
  std::vector<std::vector<std::string>> Backends = {{}};
  if (testkit::ImageBuilt()) Backends.push_back({"--image", testkit::BuiltImagePath()});
  return Backends;
}

// Zeros after the 0x are digits of value 0: the node holds the number as written, so the
// text reads back without a warning, through the tool's own library and the image's.
TEST(StrictTextTest, ZerosAfterThePrefixAreStoredAsWritten) {
  struct Case {
    int line;
    std::string Text;
    std::string Node;
  };
  const Case kCases[] = {
      {__LINE__, "VirtualDisk(0x00000000000000000001,1,2)",
       "04092600" "0100000000000000" "0100000000000000" "5A53AB77FC454B625560F7B281D1F96E" "0200"},
      {__LINE__, "FibreEx(463,0x08000000000000000)", "03151800" "00000000" "00000000000001CF" "8000000000000000"},
      {__LINE__, "SasEx(0x000000000000000000000000000000005000C50012345678,0x0000000000000000001,0x2,SATA,External,"
       "Expanded,0)",
       "03161800" "5000C50012345678" "0000000000000001" "7100" "0200"},
  };
  for (const std::vector<std::string>& Backend : ToolBackends()) {
    SCOPED_TRACE(Backend.empty() ? "host" : "image");
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.line);
      std::vector<std::string> Arguments = Backend;
      for (const char* Argument : {"from-text", "--strict", "--node"}) Arguments.push_back(Argument);
      Arguments.push_back(c.Text);
      ExpectOutcome(RunDevpath(Arguments), 0, c.Node + "\n", "");
    }
  }
}

// Texts the library reads without a word but not as meant: each is a finding, with the
// form it takes. from-text warns and goes on, --strict refuses, and an entry is refused
// unless --lenient. Same, when given, is a text of the bytes the slip silently builds.
TEST(StrictTextTest, SlipsThatReadSilentlyAreFindings) {
  const std::string kGuid = "11223344-5566-7788-99AA-BBCCDDEEFF00";
  const std::string kHd = "HD(2,GPT," + kGuid + ",0x800,0x100000)";
  const std::string kIpv4 = " is not an IPv4 address (four numbers from 0 to 255 joined by '.'): stored as ";
  const std::string kIpv6 =
      " is not an IPv6 address (eight groups of one to four hexadecimal digits joined by ':', or fewer with one '::' "
      "for the zero groups): stored as ";
  struct Case {
    int line;
    std::string Text;
    std::string Finding;
    std::string Same;
  };
  const Case kCases[] = {
      // A file path pasted with '/' is one file-path node a name.
      {__LINE__, kHd + "/EFI/debian/grubx64.efi",
       "at character offset 62: \"EFI/debian/grubx64.efi\" is read as 3 file-path nodes; one file path is written "
       "with '\\', as \\EFI\\debian\\grubx64.efi",
       ""},
      {__LINE__, kHd + "/\\EFI\\debian/grubx64.efi",
       "at character offset 62: \"\\EFI\\debian/grubx64.efi\" is read as 2 file-path nodes; one file path is "
       "written with '\\', as \\EFI\\debian\\grubx64.efi",
       ""},
      // A doubled separator, or one at an end, is an empty file-path node.
      {__LINE__, "PciRoot(0x0)//Pci(0x1,0x0)",
       "at character offset 13: nothing between '/' and '/' is read as an empty file-path node; without it: "
       "PciRoot(0x0)/Pci(0x1,0x0)",
       ""},
      {__LINE__, "PciRoot(0x0)/Pci(0x1,0x0)/",
       "at character offset 26: nothing after the last '/' is read as an empty file-path node; without it: "
       "PciRoot(0x0)/Pci(0x1,0x0)",
       ""},
      {__LINE__, "Pci(0x1,0x0),,Pci(0x2,0x0)",
       "at character offset 13: nothing between ',' and ',' is read as an empty file-path node; without it: "
       "Pci(0x1,0x0),Pci(0x2,0x0)",
       ""},
      // An HD node without its partition's start and size names a partition nobody finds.
      {__LINE__, "HD(2,GPT," + kGuid + ")",
       "at character offset 0: HD leaves out the partition's start and size: it is stored as HD(2,GPT," + kGuid +
           ",0x0,0x0), which no firmware finds; write the partition's first sector and its size in sectors",
       "HD(2,GPT," + kGuid + ",0,0)"},
      {__LINE__, "HD(2,GPT," + kGuid + ",0x800)",
       "at character offset 0: HD leaves out the partition's size: it is stored as HD(2,GPT," + kGuid +
           ",0x800,0x0), which no firmware finds; write the partition's first sector and its size in sectors",
       "HD(2,GPT," + kGuid + ",0x800,0)"},
      // A table type that is no keyword names what was expected, and nothing after it.
      {__LINE__, "HD(1,GTP," + kGuid + ",0x800,0x100000)",
       "at character offset 5: HD parameter 2 \"GTP\" is not MBR, GPT or a number (the signature after it is read "
       "for that type, and not checked)",
       "HD(1,0,0,0x800,0x100000)"},
      // Addresses the parsers read only in part, or not at all.
      {__LINE__, "IPv4(80)", "at character offset 5: IPv4 parameter 1 \"80\"" + kIpv4 + "0.0.0.0", "IPv4(0.0.0.0)"},
      {__LINE__, "IPv4(1.2.3.4.5)", "at character offset 5: IPv4 parameter 1 \"1.2.3.4.5\"" + kIpv4 + "1.2.3.4",
       "IPv4(1.2.3.4)"},
      {__LINE__, "IPv4(1.2.3.4,TCP,Static,10.0.0.256)",
       "at character offset 24: IPv4 parameter 4 \"10.0.0.256\"" + kIpv4 + "0.0.0.0", "IPv4(1.2.3.4,TCP,Static)"},
      {__LINE__, "Dns(8.8.8.8.8)", "at character offset 4: Dns parameter 1 \"8.8.8.8.8\"" + kIpv4 + "8.8.8.8",
       "Dns(8.8.8.8)"},
      {__LINE__, "Dns(8.8.8.8,::1)",
       "at character offset 12: Dns parameter 2 \"::1\" is not an IPv4 address, the family of the node's first "
       "address: stored as 0.0.0.0",
       "Dns(8.8.8.8,0.0.0.0)"},
      {__LINE__, "IPv6(fe80:::1)",
       "at character offset 5: IPv6 parameter 1 \"fe80:::1\"" + kIpv6 + "FE80:0000:0000:0000:0000:0000:0000:0000",
       "IPv6(fe80::)"},
      {__LINE__, "IPv6(1:2:3:4:5:6:7:8:9)",
       "at character offset 5: IPv6 parameter 1 \"1:2:3:4:5:6:7:8:9\"" + kIpv6 + "0001:0002:0003:0004:0005:0006:0007:0008",
       "IPv6(1:2:3:4:5:6:7:8)"},
      {__LINE__, "IPv6(::ffff:1.2.3.4)",
       "at character offset 5: IPv6 parameter 1 \"::ffff:1.2.3.4\" ends in a dotted IPv4 address, which is not read: "
       "stored as 0000:0000:0000:0000:0000:0000:FFFF:0001; in hexadecimal groups it is ::ffff:102:304",
       "IPv6(::ffff:1)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Lenient = RunDevpath({"from-text", c.Text});
    EXPECT_EQ(Lenient.Status, 0);
    EXPECT_EQ(Lenient.Err, "devpath from-text: warning: " + c.Finding + "\n");
    if (!c.Same.empty()) EXPECT_EQ(Lenient.Out, RunDevpath({"from-text", c.Same}).Out);
    ExpectOutcome(RunDevpath({"from-text", "--strict", c.Text}), 1, "",
                  "devpath from-text: " + c.Finding +
                      "\ndevpath from-text: TEXT is not read as written (without --strict these are warnings)\n");
    ExpectOutcome(RunDevpath({"make-load-option", "--description", "d", c.Text}), 1, "",
                  "devpath make-load-option: " + c.Finding +
                      "\ndevpath make-load-option: PATH-TEXT is not read as written (--lenient to go on)\n");
    Outcome Taken = RunDevpath({"make-load-option", "--lenient", "--description", "d", c.Text});
    EXPECT_EQ(Taken.Status, 0);
    EXPECT_EQ(Taken.Err, "devpath make-load-option: warning: " + c.Finding + "\n");
  }
}

// The forms the slips are told from read as written: file-path nodes as the library writes
// them, every address form, and each table type.
TEST(StrictTextTest, WellWrittenNeighboursOfTheSlipsHaveNoFindings) {
  const std::string kGuid = "11223344-5566-7788-99AA-BBCCDDEEFF00";
  for (const std::string& Text : {
           std::string("HD(1,GPT,") + kGuid + ",0x800,0x100000)/\\EFI\\debian\\grubx64.efi",
           std::string("\\EFI\\a/\\b.efi"),
           std::string("HD(1,MBR,0x12345678,0x800,0x100000)"),
           std::string("IPv4(192.168.0.10,TCP,Static,01.02.03.004,192.168.0.1,255.255.255.0)"),
           std::string("IPv6(::1,TCP,Static,fe80::1,0x40,::)"),
           std::string("IPv6(FE80:0000:0000:0000:0000:0000:0000:0001)"),
           std::string("IPv6(1::)"),
           std::string("Dns(10.0.0.1,10.0.0.2)"),
           std::string("Dns(fe80::1,::2)"),
           std::string("Pci(0x1,0x0),Pci(0x2,0x0)"),
       }) {
    SCOPED_TRACE(Text);
    Outcome Result = RunDevpath({"from-text", "--strict", Text});
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err, "");
  }
}

// An ACPI identifier of other letters than PNP is written as a number, and the tool reads
// that text back to the same node without a warning.
TEST(StrictTextTest, AnAcpiIdentifierWrittenAsANumberReadsBack) {
  const std::string kNode = "02010C00F022020000000000";  // HWP0002, UID 0
  for (const std::vector<std::string>& Backend : ToolBackends()) {
    SCOPED_TRACE(Backend.empty() ? "host" : "image");
    auto Run = [&](std::vector<std::string> Arguments) {
      Arguments.insert(Arguments.begin(), Backend.begin(), Backend.end());
      return RunDevpath(Arguments);
    };
    ExpectOutcome(Run({"from-text", "--strict", "--node", "Acpi(HWP0002,0)"}), 0, kNode + "\n", "");
    ExpectOutcome(Run({"to-text", "--node", kNode}), 0, "Acpi(0x000222F0,0x0)\n", "");
    ExpectOutcome(Run({"from-text", "--strict", "--node", "Acpi(0x000222F0,0x0)"}), 0, kNode + "\n", "");
  }
}

}  // namespace
