#include "driver/CmosFlag.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/driver/SimulatedCmos.h"
#include "uefi/PortIo.h"

namespace {

constexpr CmosEvent SelectFlagByte = {PortOut, kCmosIndexPort, kFlagByte};
constexpr CmosEvent RaiseToHigh = {RaiseTpl, 0, TPL_HIGH_LEVEL};
constexpr CmosEvent RestoreApplication = {RestoreTpl, 0, TPL_APPLICATION};

TEST(CmosFlagTest, GetFlagIsTrueWhenAnyMaskBitIsSet) {
  struct Case {
    int line;
    UINT8 Byte;
    UINT8 Mask;
    BOOLEAN Expected;
  } const kCases[] = {
      {__LINE__, 0x00, 0x00, FALSE}, {__LINE__, 0xFF, 0x00, FALSE}, {__LINE__, 0x04, 0x04, TRUE},
      {__LINE__, 0x04, 0x05, TRUE},  {__LINE__, 0x01, 0xFE, FALSE}, {__LINE__, 0x80, 0xFF, TRUE},
      {__LINE__, 0x7F, 0x80, FALSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SimulatedCmos Cmos;
    Cmos.Bytes[kFlagByte] = c.Byte;
    EXPECT_EQ(CmosFlagInterface.GetFlag(c.Mask), c.Expected);
    // Mask 0 included: the index write and the data read always happen, nothing else, at
    // TPL_HIGH_LEVEL, and the caller gets its level back.
    std::vector<CmosEvent> Expected = {RaiseToHigh, SelectFlagByte, {PortIn, kCmosDataPort, c.Byte}, RestoreApplication};
    EXPECT_EQ(Cmos.Log, Expected);
    EXPECT_EQ(Cmos.Tpl, TPL_APPLICATION);
    EXPECT_EQ(Cmos.Bytes[kFlagByte], c.Byte);
  }
}

TEST(CmosFlagTest, SetFlagChangesOnlyMaskBitsAndAlwaysWritesBack) {
  struct Case {
    int line;
    UINT8 Byte;
    UINT8 Mask;
    BOOLEAN Set;
    UINT8 Written;
  } const kCases[] = {
      {__LINE__, 0x00, 0x05, TRUE, 0x05},  {__LINE__, 0x05, 0x01, FALSE, 0x04},
      {__LINE__, 0xA5, 0x00, TRUE, 0xA5},  {__LINE__, 0xA5, 0x00, FALSE, 0xA5},
      {__LINE__, 0x05, 0x05, TRUE, 0x05},  {__LINE__, 0x00, 0x05, FALSE, 0x00},
      {__LINE__, 0xF0, 0xFF, FALSE, 0x00}, {__LINE__, 0x0F, 0xF0, TRUE, 0xFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SimulatedCmos Cmos;
    Cmos.Bytes[kFlagByte] = c.Byte;
    Cmos.Bytes[kFlagByte + 1] = 0x5A;
    CmosFlagInterface.SetFlag(c.Mask, c.Set);
    std::vector<CmosEvent> Expected = {RaiseToHigh, SelectFlagByte, {PortIn, kCmosDataPort, c.Byte},
                                       {PortOut, kCmosDataPort, c.Written}, RestoreApplication};
    EXPECT_EQ(Cmos.Log, Expected);
    EXPECT_EQ(Cmos.Tpl, TPL_APPLICATION);
    EXPECT_EQ(Cmos.Bytes[kFlagByte], c.Written);
    EXPECT_EQ(Cmos.Bytes[kFlagByte + 1], 0x5A);
  }
}

// Callers may pass wider values; only the low eight bits of each argument take part.
TEST(CmosFlagTest, OnlyTheLowByteOfWideArgumentsCounts) {
  typedef BOOLEAN(EFIAPI * WIDE_GET)(UINT64 Mask);
  typedef UINT8(EFIAPI * WIDE_SET)(UINT64 Mask, UINT64 Set);
  WIDE_GET WideGet = (WIDE_GET)(VOID*)CmosFlagInterface.GetFlag;
  WIDE_SET WideSet = (WIDE_SET)(VOID*)CmosFlagInterface.SetFlag;

  SimulatedCmos Cmos;
  Cmos.Bytes[kFlagByte] = 0xFF;
  EXPECT_EQ(WideGet(0xFFFFFFFFFFFFFF00ULL), FALSE);
  EXPECT_EQ(WideGet(0x0000000100000001ULL), TRUE);

  WideSet(0xFFFFFFFFFFFFFF00ULL, TRUE);  // a zero mask
  EXPECT_EQ(Cmos.Bytes[kFlagByte], 0xFF);
  WideSet(0x0000000000000003ULL, 0xFFFFFFFF00000000ULL);  // Set FALSE
  EXPECT_EQ(Cmos.Bytes[kFlagByte], 0xFC);
  WideSet(0xFF00000000000100ULL | 0x01, 0x100000001ULL);  // mask 0x01, Set TRUE
  EXPECT_EQ(Cmos.Bytes[kFlagByte], 0xFD);
}

// A caller at any level gets that level back; one already at TPL_HIGH_LEVEL stays there.
TEST(CmosFlagTest, BothCallsGiveTheCallerItsLevelBack) {
  for (EFI_TPL Caller : {TPL_APPLICATION, TPL_CALLBACK, TPL_NOTIFY, TPL_HIGH_LEVEL}) {
    SCOPED_TRACE(Caller);
    SimulatedCmos Cmos;
    Cmos.Tpl = Caller;
    Cmos.Bytes[kFlagByte] = 0x10;
    EXPECT_EQ(CmosFlagInterface.GetFlag(0x10), TRUE);
    CmosFlagInterface.SetFlag(0x01, TRUE);
    const CmosEvent Restore = {RestoreTpl, 0, Caller};
    std::vector<CmosEvent> Expected = {RaiseToHigh, SelectFlagByte, {PortIn, kCmosDataPort, 0x10}, Restore,
                                       RaiseToHigh, SelectFlagByte, {PortIn, kCmosDataPort, 0x10},
                                       {PortOut, kCmosDataPort, 0x11}, Restore};
    EXPECT_EQ(Cmos.Log, Expected);
    EXPECT_EQ(Cmos.Tpl, Caller);
  }
}

// An interrupt handler that selects another CMOS byte whenever the level allows: the same
// accesses made without raising the level read and write that byte instead, and the
// driver's never do.
TEST(CmosFlagTest, AnInterruptBetweenThePortAccessesCannotRedirectThem) {
  {
    SimulatedCmos Cmos(true);
    Cmos.Bytes[kFlagByte] = 0x01;
    Cmos.Bytes[kInterruptRegister] = 0x40;
    IoWrite8(kCmosIndexPort, kFlagByte);
    UINT8 Value = IoRead8(kCmosDataPort);
    IoWrite8(kCmosDataPort, (UINT8)(Value | 0x80));
    EXPECT_EQ(Value, 0x40) << "the unguarded read is sent to register C";
    EXPECT_EQ(Cmos.Bytes[kInterruptRegister], 0xC0);
    EXPECT_EQ(Cmos.Bytes[kFlagByte], 0x01);
  }
  SimulatedCmos Cmos(true);
  Cmos.Bytes[kFlagByte] = 0x01;
  Cmos.Bytes[kInterruptRegister] = 0x40;
  for (int Round = 0; Round < 3; ++Round) {
    CmosFlagInterface.SetFlag(0x80, TRUE);
    EXPECT_EQ(CmosFlagInterface.GetFlag(0x01), TRUE);
    EXPECT_EQ(CmosFlagInterface.GetFlag(0x40), FALSE);
    CmosFlagInterface.SetFlag(0x80, FALSE);
  }
  EXPECT_EQ(Cmos.Bytes[kFlagByte], 0x01);
  EXPECT_EQ(Cmos.Bytes[kInterruptRegister], 0x40);
  EXPECT_EQ(Cmos.InterruptsTaken, 12u) << "one interrupt as each call gives its level back";
}

TEST(CmosFlagTest, InterfaceHoldsTheTwoFunctionsAndTheGuidItsValue) {
  EXPECT_EQ(CmosFlagInterface.GetFlag, &GetFlag);
  EXPECT_EQ(CmosFlagInterface.SetFlag, &SetFlag);
  const UINT8 Expected[16] = {0x41, 0x14, 0x20, 0xA7, 0xB1, 0x57, 0x69, 0x4F,
                              0x83, 0x56, 0xA5, 0x44, 0x4F, 0x3F, 0x9F, 0x6B};
  EXPECT_EQ(0, memcmp(&CMOS_FLAG_PROTOCOL_GUID, Expected, sizeof(Expected)));
}

}  // namespace
