// Every file of the committed fuzz corpora through the host build and the image's library:
// as text to a path and a node, as bytes to text under every flag setting, and, where it
// decodes as a load option, its path lines. Both must give the same results, and neither
// pool may keep a block.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/backend/BackendCompare.h"
#include "host/bootconfig/LoadOption.h"
#include "host/bootconfig/LoadOptionText.h"
#include "tests/backend/ImageBackend.h"

namespace {

std::vector<std::string> Entries(const std::string& Directory) {
  std::vector<std::string> Names;
  DIR* Handle = opendir(Directory.c_str());
  if (Handle == NULL) return Names;
  while (struct dirent* Entry = readdir(Handle)) {
    if (Entry->d_name[0] != '.') Names.push_back(Directory + "/" + Entry->d_name);
  }
  closedir(Handle);
  return Names;
}

std::vector<UINT8> ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// Each byte one character, up to a NUL: the text the fuzz targets make of their input.
std::u16string TextOf(const std::vector<UINT8>& Bytes) {
  std::u16string Text;
  for (UINT8 Byte : Bytes) {
    if (Byte == 0) break;
    Text += (char16_t)Byte;
  }
  return Text;
}

struct PATH_LINES {
  bool Made;
  std::string Lines;
  std::string Why;
};

PATH_LINES LinesOf(const LIBRARY_BACKEND* Library, const LOAD_OPTION& Option, bool Flags) {
  PATH_LINES Result = {false, "", ""};
  Result.Made = FilePathLines(Library, Option.FilePathList, Flags, Flags, "", &Result.Lines, &Result.Why);
  return Result;
}

class CorpusReplayTest : public ImageBackendTest {
 protected:
  void SetUp() override {
    ImageBackendTest::SetUp();
    if (Image == NULL) return;
    std::string Error;
    Host = testkit::TestBackend("host", &Error);
    HostPool.Start(Host);
  }
  void TearDown() override {
    HostPool.Finish();
    ImageBackendTest::TearDown();
  }

  void Replay(const std::vector<UINT8>& File) {
    EXPECT_EQ(CompareTextToPath(Host, Image, TextOf(File).c_str()), "");
    // The walkers get a block of exactly the file's size.
    std::vector<UINT8> Exact(File);
    Exact.shrink_to_fit();
    static const UINT8 kNothing = 0;
    const UINT8* Bytes = Exact.empty() ? &kNothing : Exact.data();
    EXPECT_EQ(ComparePathToText(Host, Image, (const EFI_DEVICE_PATH_PROTOCOL*)Bytes, Exact.size()), "");
    LOAD_OPTION Option;
    LOAD_OPTION_ERROR Error;
    if (!DecodeLoadOption(Bytes, Exact.size(), &Option, &Error)) return;
    ++LoadOptions;
    for (bool Flags : {false, true}) {
      PATH_LINES FromHost = LinesOf(Host, Option, Flags);
      PATH_LINES FromImage = LinesOf(Image, Option, Flags);
      EXPECT_EQ(FromImage.Made, FromHost.Made);
      EXPECT_EQ(FromImage.Lines, FromHost.Lines);
      EXPECT_EQ(FromImage.Why, FromHost.Why);
    }
  }

  const LIBRARY_BACKEND* Host = NULL;
  testkit::PoolCheck HostPool;
  UINTN LoadOptions = 0;
};

TEST_F(CorpusReplayTest, EveryCorpusFileGivesTheSameResultsThroughBothLibraries) {
  std::vector<std::string> Corpora = Entries(std::string(SOURCE_DIR) + "/fuzz/corpus");
  ASSERT_FALSE(Corpora.empty()) << "no corpora under fuzz/corpus";
  for (const std::string& Corpus : Corpora) {
    std::vector<std::string> Files = Entries(Corpus);
    EXPECT_FALSE(Files.empty()) << Corpus;
    for (const std::string& Path : Files) {
      SCOPED_TRACE(Path);
      Replay(ReadFile(Path));
      ASSERT_EQ(Image->PoolFault(), nullptr) << Image->PoolFault();
    }
  }
  // The load option corpus is among them, and its good options decode.
  EXPECT_GT(LoadOptions, 0u);
}

}  // namespace
