// devpath --image: every command gives through the image's library exactly what it gives
// through the tool's own build, and an image that does not load is one line and status 2.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/devpath-tool/LoadOptionBytes.h"
#include "tests/devpath-tool/ToolProcess.h"

namespace {

using load_option_bytes::Efivarfs;
using load_option_bytes::Hex;
using load_option_bytes::kCdrom;
using load_option_bytes::kEnd;
using load_option_bytes::kFileA;
using load_option_bytes::kHd;
using load_option_bytes::kInstanceEnd;
using load_option_bytes::kPci;
using load_option_bytes::LoadOptionBytes;
using tool_process::AsString;
using tool_process::Outcome;
using tool_process::RunDevpath;
using tool_process::TemporaryDirectory;

const std::string kSuffix = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

class ImageFlagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat Status;
    if (stat(Image.c_str(), &Status) != 0) GTEST_SKIP() << "no image build";
  }
  // The same command with and without --image: status, stdout and stderr alike.
  void ExpectSame(const std::vector<std::string>& Arguments, const std::string& Input = "") {
    std::vector<std::string> WithImage = {"--image", Image};
    WithImage.insert(WithImage.end(), Arguments.begin(), Arguments.end());
    Outcome Host = RunDevpath(Arguments, Input);
    Outcome Shipped = RunDevpath(WithImage, Input);
    EXPECT_FALSE(Host.Out.empty() && Host.Err.empty()) << "the command says nothing to compare";
    EXPECT_EQ(Shipped.Status, Host.Status);
    EXPECT_EQ(Shipped.Out, Host.Out);
    EXPECT_EQ(Shipped.Err, Host.Err);
  }
  std::string Image = std::string(BIN_DIR) + "/CmosFlag.efi";
};

TEST_F(ImageFlagTest, EveryCommandGivesWhatTheHostBuildGives) {
  TemporaryDirectory Directory;
  const std::string Hd = std::string(kHd) + kFileA + kEnd;
  std::string Linux = Directory.Write("Boot0001" + kSuffix,
                                      AsString(Efivarfs(LoadOptionBytes(1, u"Linux", Hd, "72006F006F0074000000"))));
  std::string Two = Directory.Write("Boot0002", AsString(LoadOptionBytes(0x109, u"Two paths",
                                                                         std::string(kPci) + kInstanceEnd + kCdrom +
                                                                             kEnd + kFileA + kEnd,
                                                                         "")));
  std::string Cut = Directory.Write("Boot0003", AsString(LoadOptionBytes(1, u"Cut", std::string(kPci) + kEnd, "", 3)));
  Directory.Write("BootOrder" + kSuffix, AsString(Efivarfs(Hex("0100030002000900"))));
  struct Case {
    int line;
    std::vector<std::string> Arguments;
    std::string Input;
  };
  const Case kCases[] = {
      {__LINE__, {"to-text", "02010C00D041030A0000000001010600021F7FFF0400"}, ""},
      {__LINE__, {"to-text", "--display-only", std::string(kCdrom) + kEnd}, ""},
      {__LINE__, {"to-text", "--allow-shortcuts", "0314160072A7E00000000000000000000000000000007FFF0400"}, ""},
      {__LINE__, {"to-text", "--node", kPci}, ""},
      {__LINE__, {"to-text", "-"}, std::string(kPci) + kInstanceEnd + kFileA + kEnd},
      {__LINE__, {"to-text", "0101"}, ""},          // cut short
      {__LINE__, {"to-text", "01010600"}, ""},      // no end node
      {__LINE__, {"to-text", "zz"}, ""},            // not hexadecimal
      {__LINE__, {"to-text"}, ""},                  // usage
      {__LINE__, {"from-text", "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"}, ""},
      {__LINE__, {"from-text", "IPv6(::1,TCP,Static,fe80::1)/Uri(http://a/b)"}, ""},
      {__LINE__, {"from-text", "--node", "MAC(001122334455,0x1)"}, ""},
      {__LINE__, {"from-text", "Pci(0x1,"}, ""},    // unbalanced
      {__LINE__, {"from-text", "NoSuchNode(1)"}, ""},
      {__LINE__, {"load-option", Linux}, ""},
      {__LINE__, {"load-option", "--display-only", "--allow-shortcuts", Two}, ""},
      {__LINE__, {"load-option", Cut}, ""},
      {__LINE__, {"load-option", "--raw", "-"}, AsString(LoadOptionBytes(1, u"In", std::string(kFileA) + kEnd, ""))},
      {__LINE__, {"boot-entries", Directory.Path()}, ""},
      {__LINE__, {"boot-entries", "--display-only", Directory.Path()}, ""},
      {__LINE__, {"make-load-option", "--description", "Linux", "--optional-data", "7200", "HD(1,MBR,0x1,0x800,0x1000)/\\vmlinuz"}, ""},
      {__LINE__, {"make-load-option", "--efivarfs", "--description", "X", "-o", "-", "Pci(0x0,0x0)"}, ""},
      {__LINE__, {"make-load-option", "--description", "X", "Pci(0x0"}, ""},
      {__LINE__, {"no-such-command"}, ""},
      {__LINE__, {"--help"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ExpectSame(c.Arguments, c.Input);
  }
}

TEST_F(ImageFlagTest, AnImageThatDoesNotLoadIsOneLineAndStatusTwo) {
  TemporaryDirectory Directory;
  struct Case {
    int line;
    std::string Image;
    std::string Reason;
  };
  const Case kCases[] = {
      {__LINE__, Directory.Path() + "/absent.efi", "cannot open"},
      {__LINE__, Directory.Path(), "not a regular file"},
      {__LINE__, std::string(BIN_DIR) + "/devpath", "an ELF file"},
      {__LINE__, Directory.Write("short.efi", "MZ"), "truncated"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Outcome Result = RunDevpath({"--image", c.Image, "to-text", kEnd});
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err.find("devpath: --image: " + c.Image + ": "), 0u) << Result.Err;
    EXPECT_NE(Result.Err.find(c.Reason), std::string::npos) << Result.Err;
    EXPECT_EQ(Result.Err.find('\n'), Result.Err.size() - 1) << "one line";
  }
}

TEST_F(ImageFlagTest, TheFlagWantsAnImageBeforeTheCommand) {
  tool_process::ExpectUsageError({"--image"}, "devpath: --image needs an IMAGE\n");
  tool_process::ExpectUsageError({"--image="}, "devpath: --image needs an IMAGE\n");
  Outcome Joined = RunDevpath({"--image=" + Image, "to-text", kEnd});
  EXPECT_EQ(Joined.Status, 0);
  EXPECT_EQ(Joined.Out, "\n");
  // After the command it is that command's flag, which none takes.
  tool_process::ExpectUsageError({"to-text", "--image", Image, kEnd}, "devpath: unknown flag --image\n");
}

}  // namespace
