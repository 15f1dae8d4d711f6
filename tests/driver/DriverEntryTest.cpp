#include "driver/DriverEntry.h"

#include <gtest/gtest.h>

#include "driver/CmosFlag.h"
#include "host/platform/HostPlatform.h"
#include "support/Memory.h"

namespace {

// What the entry point handed to InstallProtocolInterface, and what that returned.
struct InstallRecord {
  int Calls = 0;
  EFI_HANDLE Handle = NULL;
  const EFI_GUID* Protocol = NULL;
  EFI_INTERFACE_TYPE InterfaceType = (EFI_INTERFACE_TYPE)-1;
  VOID* Interface = NULL;
  EFI_STATUS Result = EFI_SUCCESS;
};
InstallRecord Record;

EFI_STATUS EFIAPI RecordingInstall(EFI_HANDLE* Handle, const EFI_GUID* Protocol, EFI_INTERFACE_TYPE InterfaceType,
                                   VOID* Interface) {
  ++Record.Calls;
  Record.Handle = *Handle;
  Record.Protocol = Protocol;
  Record.InterfaceType = InterfaceType;
  Record.Interface = Interface;
  return Record.Result;
}

class DriverEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Record = InstallRecord();
    Services = *HostBootServices();
    Services.InstallProtocolInterface = RecordingInstall;
    SystemTable = {};
    SystemTable.BootServices = &Services;
    DriverBootServices = NULL;
  }
  void TearDown() override { HostInstallBootServices(); }

  EFI_BOOT_SERVICES Services;
  EFI_SYSTEM_TABLE SystemTable;
  EFI_HANDLE ImageHandle = (EFI_HANDLE)0x1234;
};

TEST_F(DriverEntryTest, InstallsTheInterfaceOnTheImageHandle) {
  EXPECT_EQ(DriverEntry(ImageHandle, &SystemTable), EFI_SUCCESS);
  EXPECT_EQ(DriverBootServices, &Services);
  EXPECT_EQ(Record.Calls, 1);
  EXPECT_EQ(Record.Handle, ImageHandle);
  EXPECT_EQ(Record.Protocol, &CMOS_FLAG_PROTOCOL_GUID);
  EXPECT_EQ(Record.InterfaceType, EFI_NATIVE_INTERFACE);
  EXPECT_EQ(Record.Interface, (const VOID*)&CmosFlagInterface);
}

TEST_F(DriverEntryTest, ReturnsTheInstallationErrorUnchanged) {
  for (EFI_STATUS Failure : {EFI_INVALID_PARAMETER, EFI_OUT_OF_RESOURCES, EFI_ENCODE_ERROR(0x1234)}) {
    Record.Result = Failure;
    DriverBootServices = NULL;
    EXPECT_EQ(DriverEntry(ImageHandle, &SystemTable), Failure);
    // Nothing is undone: the boot services stay recorded.
    EXPECT_EQ(DriverBootServices, &Services);
  }
  EXPECT_EQ(Record.Calls, 3);
}

}  // namespace
