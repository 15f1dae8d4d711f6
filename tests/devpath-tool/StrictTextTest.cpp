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
       "devpath from-text: warning: at character offset 5: IPv4 parameter 1 \"300.1.1.1\" is stored as 0.0.0.0\n"},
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
  std::vector<std::vector<std::string>> Backends = {{}};
  if (testkit::ImageBuilt()) Backends.push_back({"--image", testkit::BuiltImagePath()});
  for (const std::vector<std::string>& Backend : Backends) {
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

}  // namespace
