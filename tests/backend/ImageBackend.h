// The image this tree built, and its library backend for the tests of this folder.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host/backend/ImageLibraryBackend.h"
#include "tests/common/LibraryFixture.h"

using testkit::BuiltImagePath;
using testkit::ImageBuilt;

// A fixture over the built image's library; skipped in a tree configured without the image.
class ImageBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::ImageBuilt()) GTEST_SKIP() << "no image build";
    std::string Error;
    Image = testkit::TestBackend("image", &Error);
    ASSERT_NE(Image, nullptr) << Error;
    Pool.Start(Image);
  }
  void TearDown() override { Pool.Finish(); }
  const LIBRARY_BACKEND* Image = NULL;
  testkit::PoolCheck Pool;
};
