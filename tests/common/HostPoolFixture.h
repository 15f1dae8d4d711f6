// A fixture that installs the host boot services and checks in its teardown that every
// pool buffer the test allocated was freed.
#pragma once
#include <gtest/gtest.h>

#include "host/platform/HostPlatform.h"

class HostPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostInstallBootServices();
    HostFailAllocation(0);
    LiveAtStart = HostLiveAllocations();
  }
  void TearDown() override {
    HostFailAllocation(0);
    EXPECT_EQ(HostLiveAllocations(), LiveAtStart) << "pool buffers leaked";
  }
  UINTN LiveAtStart = 0;
};
