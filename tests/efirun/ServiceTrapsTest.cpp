// Every boot service efirun does not provide stops the run with a message naming it and
// the call.
#include "EfirunHarness.h"
#include "ImageCode.h"

namespace {

// The slots in table order; the nine provided ones are null.
const char* const kSlots[] = {
    nullptr, nullptr, "AllocatePages", "FreePages", "GetMemoryMap", nullptr, nullptr,
    "CreateEvent", "SetTimer", "WaitForEvent", "SignalEvent", "CloseEvent", "CheckEvent",
    nullptr, "ReinstallProtocolInterface", nullptr, nullptr, "Reserved", "RegisterProtocolNotify",
    "LocateHandle", "LocateDevicePath", "InstallConfigurationTable", "LoadImage", "StartImage", "Exit",
    "UnloadImage", "ExitBootServices", "GetNextMonotonicCount", nullptr, "SetWatchdogTimer",
    "ConnectController", "DisconnectController", "OpenProtocol", "CloseProtocol", "OpenProtocolInformation",
    "ProtocolsPerHandle", "LocateHandleBuffer", nullptr, "InstallMultipleProtocolInterfaces",
    "UninstallMultipleProtocolInterfaces", "CalculateCrc32", "CopyMem", "SetMem", "CreateEventEx",
};
// The index in kSlots is the slot number the test calls, so a missing or extra entry would shift
// later names onto the wrong service. This check catches a wrong length, but not two names
// swapped.
static_assert(sizeof kSlots / sizeof kSlots[0] == EFI_BOOT_SERVICES_SLOT_COUNT, "every slot listed");

class ServiceTrapsTest : public EfirunTest {};

TEST_F(ServiceTrapsTest, EachUnprovidedSlotNamesItsService) {
  for (UINTN Slot = 0; Slot < EFI_BOOT_SERVICES_SLOT_COUNT; ++Slot) {
    if (kSlots[Slot] == nullptr) continue;
    SCOPED_TRACE(kSlots[Slot]);
    // A fresh program for each slot, since the first unprovided call ends the run and a second one
    // in the same program would not be reached.
    CODE Code = ServicePrologue();
    CallSlot(Code, Slot);
    std::string Cmos = Path("cmos.bin");
    // Call 0 is the program's only service call, so its offset is the one the message has to name.
    UINT64 Call = CallOffset(Code, 0);
    RUN_OUTPUT Run = RunCode(Finish(Code), {"--cmos", Cmos, "set", "1"});
    EXPECT_EQ(Run.Status, 3);
    char Offset[32];
    std::snprintf(Offset, sizeof Offset, "0x%llX", (unsigned long long)Call);
    EXPECT_EQ(Run.Err, std::string("efirun: the image called boot service ") + kSlots[Slot] +
                           ", which efirun does not provide, at image offset " + Offset + "\n");
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
    // The "set 1" request would print a SetFlag line if the run went on past the entry point; its
    // absence shows that the trap ended everything.
    EXPECT_TRUE(LinesStartingWith(Run.Out, "SetFlag").empty()) << Run.Out;
  }
}

}  // namespace
