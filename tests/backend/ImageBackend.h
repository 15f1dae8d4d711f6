// The image this tree built, and its library backend for the tests of this folder.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "host/backend/ImageLibraryBackend.h"

inline std::string BuiltImagePath() { return std::string(BIN_DIR) + "/CmosFlag.efi"; }

inline bool ImageBuilt() {
  struct stat Status;
  return stat(BuiltImagePath().c_str(), &Status) == 0;
}

// A fixture over the built image's library; skipped in a tree configured without the image.
class ImageBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ImageBuilt()) GTEST_SKIP() << "no image build";
    std::string Error;
    Image = LoadImageLibraryBackend(BuiltImagePath(), &Error);
    ASSERT_NE(Image, nullptr) << Error;
    Image->FailAllocation(0);
    LiveAtStart = Image->LiveAllocations();
  }
  void TearDown() override {
    if (Image == NULL) return;
    Image->FailAllocation(0);
    EXPECT_EQ(Image->LiveAllocations(), LiveAtStart) << "image pool blocks leaked";
    const char* Fault = Image->PoolFault();
    EXPECT_EQ(Fault, nullptr) << Fault;
  }
  const LIBRARY_BACKEND* Image = NULL;
  UINTN LiveAtStart = 0;
};
