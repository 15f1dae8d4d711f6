// The CMOS file: the flag byte persists between runs as battery-backed CMOS does.
#include "EfirunHarness.h"

namespace {

class CmosStoreTest : public EfirunTest {};

TEST_F(CmosStoreTest, FlagBytePersistsBetweenRuns) {
  std::string Cmos = Path("c.bin");
  ASSERT_FALSE(FileExists(Cmos));
  RUN_OUTPUT First = RunEfirun({ImagePath(), "--cmos", Cmos, "set", "0x5", "clear", "0x1", "get", "0x4"});
  EXPECT_EQ(First.Status, 0) << First.Err;
  std::vector<UINT8> Expected(128, 0);
  Expected[0x48] = 0x04;
  EXPECT_EQ(ReadBytes(Cmos), Expected);

  RUN_OUTPUT Second = RunEfirun({ImagePath(), "--cmos", Cmos, "get", "0x4"});
  EXPECT_EQ(Second.Status, 0) << Second.Err;
  EXPECT_EQ(LinesStartingWith(Second.Out, "GetFlag"),
            std::vector<std::string>{"GetFlag(0x04): CMOS[0x48] 0x04 -> 0x04, TRUE"});
  EXPECT_EQ(ReadBytes(Cmos), Expected);

  // Without the file the CMOS starts zero-filled and nothing is kept.
  RUN_OUTPUT Fresh = RunEfirun({ImagePath(), "get", "0x4"});
  EXPECT_EQ(Fresh.Status, 0) << Fresh.Err;
  EXPECT_EQ(LinesStartingWith(Fresh.Out, "GetFlag"),
            std::vector<std::string>{"GetFlag(0x04): CMOS[0x48] 0x00 -> 0x00, FALSE"});
  EXPECT_EQ(ReadBytes(Cmos), Expected);
}

TEST_F(CmosStoreTest, RefusesAFileOfAnotherSize) {
  struct Case {
    int line;
    UINTN Size;
  };
  const Case kCases[] = {{__LINE__, 0}, {__LINE__, 127}, {__LINE__, 129}, {__LINE__, 4096}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string Cmos = Path("odd.bin");
    std::vector<UINT8> Bytes(c.Size, 0x11);
    WriteBytes(Cmos, Bytes);
    RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Cmos, "set", "1"});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, "efirun: CMOS file " + Cmos + " does not hold exactly 128 bytes\n");
    EXPECT_EQ(ReadBytes(Cmos), Bytes);
  }
}

TEST_F(CmosStoreTest, ReportsAFileThatCannotBeWritten) {
  std::string Cmos = Path("no-such-dir/c.bin");
  RUN_OUTPUT Run = RunEfirun({ImagePath(), "--cmos", Cmos, "set", "1"});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(LinesStartingWith(Run.Out, "SetFlag"),
            std::vector<std::string>{"SetFlag(0x01, TRUE): CMOS[0x48] 0x00 -> 0x01"});
  EXPECT_EQ(Run.Err.rfind("efirun: cannot write CMOS file " + Cmos + ": ", 0), 0u) << Run.Err;
}

}  // namespace
