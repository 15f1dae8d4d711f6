// The device-path library and the print engine under test once for each build of them: the
// host build of the firmware sources, and the library inside CmosFlag.efi. A suite derives
// its fixture from LibraryTest, calls the library only through Library, and names the
// fixture in RUN_ON_EVERY_BACKEND; ctest then lists every case once per backend.
#pragma once
#include <gtest/gtest.h>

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

// The named backend, set up once per process: the image is the one this build made. NULL,
// with Error saying why, when it cannot be had.
inline const LIBRARY_BACKEND* TestBackend(const std::string& Name, std::string* Error) {
  if (Name == "host") {
    HostInstallBootServices();
    return HostLibraryBackend();
  }
  if (Name == "image") {
    static std::string LoadError;
    static const LIBRARY_BACKEND* Image = LoadImageLibraryBackend(BIN_DIR "/CmosFlag.efi", &LoadError);
    *Error = LoadError;
    return Image;
  }
  *Error = "no backend named " + Name;
  return NULL;
}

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
    std::string Error;
    Library = testkit::TestBackend(GetParam(), &Error);
    ASSERT_NE(Library, nullptr) << Error;
    Library->FailAllocation(0);
    LiveAtStart = Library->LiveAllocations();
  }
  void TearDown() override {
    if (Library == NULL) return;
    Library->FailAllocation(0);
    EXPECT_EQ(Library->LiveAllocations(), LiveAtStart) << "pool blocks leaked";
    const char* Fault = Library->PoolFault();
    EXPECT_EQ(Fault, nullptr) << Fault;
  }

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
  UINTN LiveAtStart = 0;
};

#define RUN_ON_EVERY_BACKEND(Fixture)                                                       \
  INSTANTIATE_TEST_SUITE_P(Backend, Fixture, ::testing::ValuesIn(testkit::BackendNames()), \
                           [](const ::testing::TestParamInfo<std::string>& Info) { return Info.param; })
