// The device-path library and the print engine under test once for each build of them: the
// host build of the firmware sources, and the library inside CmosFlag.efi. A suite derives
// its fixture from LibraryTest, calls the library only through Library, and names the
// fixture in RUN_ON_EVERY_BACKEND; ctest then lists every case once per backend.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "host/backend/ImageLibraryBackend.h"
#include "host/backend/LibraryBackend.h"
#include "host/platform/HostPlatform.h"
#include "tests/common/HexText.h"

namespace testkit {

inline const std::vector<std::string>& BackendNames() {
  static const std::vector<std::string> Names = {"host", "image"};
  return Names;
}

// The image this tree built; a tree configured without the image has none.
inline std::string BuiltImagePath() { return std::string(BIN_DIR) + "/CmosFlag.efi"; }

inline bool ImageBuilt() {
  struct stat Status;
  return stat(BuiltImagePath().c_str(), &Status) == 0;
}

// The named backend, set up once per process. NULL, with Error saying why, when it cannot
// be had.
inline const LIBRARY_BACKEND* TestBackend(const std::string& Name, std::string* Error) {
  if (Name == "host") {
    HostInstallBootServices();
    return HostLibraryBackend();
  }
  if (Name == "image") {
    static std::string LoadError;
    static const LIBRARY_BACKEND* Image = LoadImageLibraryBackend(BuiltImagePath(), &LoadError);
    *Error = LoadError;
    return Image;
  }
  *Error = "no backend named " + Name;
  return NULL;
}

// One backend's pool over a test: disarmed at the start; at the end disarmed again, holding
// the blocks it held at the start, and with no misuse recorded.
class PoolCheck {
 public:
  void Start(const LIBRARY_BACKEND* Watched) {
    Backend = Watched;
    Backend->FailAllocation(0);
    LiveAtStart = Backend->LiveAllocations();
  }
  void Finish() {
    if (Backend == NULL) return;
    Backend->FailAllocation(0);
    EXPECT_EQ(Backend->LiveAllocations(), LiveAtStart) << Backend->Name << " pool blocks leaked";
    const char* Fault = Backend->PoolFault();
    EXPECT_EQ(Fault, nullptr) << Fault;
  }

 private:
  const LIBRARY_BACKEND* Backend = NULL;
  UINTN LiveAtStart = 0;
};

// Runs Run with the first allocation it makes failing, then the second, and so on, and once
// with none failing, all in the backend's own pool: a run that meets its failure gives
// Failed, the run that meets none gives Whole, and no run leaves a pool block behind.
// Returns how many allocations the whole run makes.
inline UINTN ExpectEveryAllocationFailure(const LIBRARY_BACKEND* Library, const std::function<std::string()>& Run,
                                          const std::string& Whole, const std::string& Failed) {
  const UINTN kMostAllocations = 1000;
  for (UINTN Nth = 1; Nth <= kMostAllocations; ++Nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << Nth << " fails");
    UINTN Live = Library->LiveAllocations();
    Library->FailAllocation(Nth);
    std::string Result = Run();
    bool Met = Library->AllocationFailed();
    Library->FailAllocation(0);
    EXPECT_EQ(Library->LiveAllocations(), Live) << "pool blocks left behind";
    EXPECT_EQ(Result, Met ? Failed : Whole);
    if (!Met) return Nth - 1;
  }
  ADD_FAILURE() << "still allocating after " << kMostAllocations << " allocations";
  return kMostAllocations;
}

}  // namespace testkit

class LibraryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "image" && !testkit::ImageBuilt()) GTEST_SKIP() << "no image build";
    std::string Error;
    Library = testkit::TestBackend(GetParam(), &Error);
    ASSERT_NE(Library, nullptr) << Error;
    Pool.Start(Library);
  }
  void TearDown() override { Pool.Finish(); }

  // The text of a library result, which goes back to the pool it came from; "<null>" for NULL.
  std::string Take(CHAR16* Text) {
    if (Text == NULL) return "<null>";
    std::string Narrowed = testkit::Narrow(Text);
    Library->FreeResult(Text);
    return Narrowed;
  }

  UINTN ExpectEveryAllocationFailure(const std::function<std::string()>& Run, const std::string& Whole,
                                     const std::string& Failed) {
    return testkit::ExpectEveryAllocationFailure(Library, Run, Whole, Failed);
  }

  const LIBRARY_BACKEND* Library = NULL;
  testkit::PoolCheck Pool;
};

#define RUN_ON_EVERY_BACKEND(Fixture)                                                       \
  INSTANTIATE_TEST_SUITE_P(Backend, Fixture, ::testing::ValuesIn(testkit::BackendNames()), \
                           [](const ::testing::TestParamInfo<std::string>& Info) { return Info.param; })
