// The library inside CmosFlag.efi against the host build of the same sources: the bench's
// paths both ways through the image backend in this process (the image's own code, its
// calls guarded, its pool the backend's), beside the host rows of PathBench.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Groups.h"
#include "bench/PathCorpus.h"
#include "devpath/Walkers.h"
#include "host/backend/ImageLibraryBackend.h"
#include "host/devpath-tool/Commands.h"
#include "support/Memory.h"

namespace {

struct IMAGE_CASE {
  const LIBRARY_BACKEND* Image;
  std::u16string Text;
  std::vector<UINT8> Bytes;  // the host build's path for Text, end node included
};

std::string Narrow(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

// The image writes the host build's text and reads the host build's bytes back.
bool Prepare(const LIBRARY_BACKEND* Image, const CORPUS_PATH& Corpus, IMAGE_CASE* Case) {
  EFI_DEVICE_PATH_PROTOCOL* Path = TextToDevicePath((const CHAR16*)Corpus.Text.c_str());
  if (Path == NULL) return false;
  UINTN Size = CheckDevicePath(Path, ~(UINTN)0, NULL);
  *Case = IMAGE_CASE{Image, Corpus.Text, std::vector<UINT8>((const UINT8*)Path, (const UINT8*)Path + Size)};
  FreeBuffer(Path);

  CHAR16* Text = Image->DevicePathToText((const EFI_DEVICE_PATH_PROTOCOL*)Case->Bytes.data(), Size, FALSE, TRUE);
  std::u16string Back = Text != NULL ? std::u16string(Text) : u"<null>";
  Image->FreeResult(Text);
  EFI_DEVICE_PATH_PROTOCOL* Read = Image->TextToDevicePath((const CHAR16*)Case->Text.c_str());
  UINTN ReadSize = Read != NULL ? CheckDevicePath(Read, ~(UINTN)0, NULL) : 0;
  std::vector<UINT8> ReadBytes((const UINT8*)Read, (const UINT8*)Read + ReadSize);
  Image->FreeResult(Read);
  bool Good = true;
  if (Back != Case->Text) {
    std::fprintf(stderr, "image path %s: writes back as %s\n", Corpus.Name, Narrow(Back).c_str());
    Good = false;
  }
  if (ReadBytes != Case->Bytes) {
    std::fprintf(stderr, "image path %s: reads into %zu bytes other than the host build's\n", Corpus.Name,
                 ReadBytes.size());
    Good = false;
  }
  return Good;
}

void ImageToTextBenchmark(benchmark::State& State, const IMAGE_CASE* Case) {
  const auto* Path = (const EFI_DEVICE_PATH_PROTOCOL*)Case->Bytes.data();
  for (auto _ : State) {
    CHAR16* Text = Case->Image->DevicePathToText(Path, Case->Bytes.size(), FALSE, TRUE);
    benchmark::DoNotOptimize((const void*)Text);
    Case->Image->FreeResult(Text);
  }
}

void ImageFromTextBenchmark(benchmark::State& State, const IMAGE_CASE* Case) {
  const CHAR16* Text = (const CHAR16*)Case->Text.c_str();
  for (auto _ : State) {
    EFI_DEVICE_PATH_PROTOCOL* Path = Case->Image->TextToDevicePath(Text);
    benchmark::DoNotOptimize((const void*)Path);
    Case->Image->FreeResult(Path);
  }
}

}  // namespace

bool RegisterImageBenchmarks(std::vector<RATIO>* Ratios) {
  std::string ImagePath = BesideBench("CmosFlag.efi");
  if (std::FILE* Probe = std::fopen(ImagePath.c_str(), "rb")) {
    std::fclose(Probe);
  } else {
    return true;  // a build without the image
  }
  std::string Error;
  // With the time limit devpath --image gives each call by default, so that the rows pay
  // for it as the tool does.
  const LIBRARY_BACKEND* Image = LoadImageLibraryBackend(ImagePath, &Error, IMAGE_DEFAULT_CALL_SECONDS);
  if (Image == NULL) {
    std::fprintf(stderr, "image: %s\n", Error.c_str());
    return false;
  }
  // Benchmarks keep a pointer to their case, so the cases live as long as the program.
  static std::vector<IMAGE_CASE> Cases;
  std::vector<CORPUS_PATH> Corpus = PathCorpus();
  Cases.resize(Corpus.size());
  bool Good = true;
  for (size_t Index = 0; Index < Corpus.size(); ++Index) Good = Prepare(Image, Corpus[Index], &Cases[Index]) && Good;
  if (!Good) return false;

  for (size_t Index = 0; Index < Corpus.size(); ++Index) {
    std::string Name = Corpus[Index].Name;
    std::string ToText = "Image/ToText/" + Name;
    std::string FromText = "Image/FromText/" + Name;
    Repeatable(benchmark::RegisterBenchmark(ToText.c_str(), ImageToTextBenchmark, &Cases[Index]));
    Repeatable(benchmark::RegisterBenchmark(FromText.c_str(), ImageFromTextBenchmark, &Cases[Index]));
    Ratios->push_back({"image / host, path to text, " + Name, ToText, 1, "Path/ToText/" + Name, 1, 1.15});
    Ratios->push_back({"image / host, text to path, " + Name, FromText, 1, "Path/FromText/" + Name, 1, 1.15});
  }
  return true;
}
