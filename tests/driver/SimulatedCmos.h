// A simulated RTC CMOS behind the host port layer, and boot services whose RaiseTPL and
// RestoreTPL keep a task priority level; every port access and level change is recorded,
// in order. With Interrupts set, a timer interrupt handler runs after each port access as
// soon as the level allows: it selects RTC register C and reads it, as an RTC interrupt
// handler does, and leaves the index there.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "host/platform/HostPlatform.h"
#include "support/Memory.h"

// The PC's numbers, stated apart from the driver's so that a wrong port there fails here.
constexpr UINT16 kCmosIndexPort = 0x70;
constexpr UINT16 kCmosDataPort = 0x71;
constexpr UINT8 kFlagByte = 0x48;
constexpr UINT8 kInterruptRegister = 0x0C;

enum EventKind { PortOut, PortIn, RaiseTpl, RestoreTpl };

struct CmosEvent {
  EventKind Kind;
  UINT16 Port;   // of a port access
  UINT64 Value;  // the byte, or the level asked for
  bool operator==(const CmosEvent& Other) const {
    return Kind == Other.Kind && Port == Other.Port && Value == Other.Value;
  }
};

inline void PrintTo(const CmosEvent& Event, std::ostream* Out) {
  const char* const kNames[] = {"out", "in", "RaiseTPL", "RestoreTPL"};
  *Out << kNames[Event.Kind] << std::hex << " 0x" << Event.Port << " 0x" << Event.Value;
}

class SimulatedCmos {
 public:
  explicit SimulatedCmos(bool WithInterrupts = false) : Interrupts(WithInterrupts) {
    Device.Read = [](VOID* Context, UINT16 Port) { return ((SimulatedCmos*)Context)->Read(Port); };
    Device.Write = [](VOID* Context, UINT16 Port, UINT8 Value) { ((SimulatedCmos*)Context)->Write(Port, Value); };
    Device.Context = this;
    HostSetPortDevice(&Device);
    Services = *HostBootServices();
    Services.RaiseTPL = RaiseService;
    Services.RestoreTPL = RestoreService;
    Previous = DriverBootServices;
    DriverBootServices = &Services;
    Active = this;
  }
  ~SimulatedCmos() {
    HostSetPortDevice(NULL);
    DriverBootServices = Previous;
    Active = NULL;
  }

  UINT8 Bytes[128] = {};
  UINT8 Index = 0;
  EFI_TPL Tpl = TPL_APPLICATION;
  std::vector<CmosEvent> Log;  // the interrupt handler's accesses are not recorded
  UINTN InterruptsTaken = 0;

 private:
  // The services receive no context: they act on the one simulated CMOS there is.
  static EFI_TPL EFIAPI RaiseService(EFI_TPL NewTpl) { return Active->Raise(NewTpl); }
  static VOID EFIAPI RestoreService(EFI_TPL OldTpl) { Active->Restore(OldTpl); }
  UINT8 Read(UINT16 Port) {
    UINT8 Value = Port == kCmosDataPort ? Bytes[Index] : 0xFF;
    Log.push_back({PortIn, Port, Value});
    Accessed = true;
    Interrupt();
    return Value;
  }
  void Write(UINT16 Port, UINT8 Value) {
    Log.push_back({PortOut, Port, Value});
    if (Port == kCmosIndexPort) Index = Value & 0x7F;
    if (Port == kCmosDataPort) Bytes[Index] = Value;
    Accessed = true;
    Interrupt();
  }
  EFI_TPL Raise(EFI_TPL NewTpl) {
    Log.push_back({RaiseTpl, 0, NewTpl});
    EXPECT_GE(NewTpl, Tpl) << "RaiseTPL to a lower level";
    EXPECT_LE(NewTpl, TPL_HIGH_LEVEL);
    EFI_TPL Old = Tpl;
    Tpl = NewTpl;
    return Old;
  }
  void Restore(EFI_TPL OldTpl) {
    Log.push_back({RestoreTpl, 0, OldTpl});
    EXPECT_LE(OldTpl, Tpl) << "RestoreTPL to a higher level";
    Tpl = OldTpl;
    Interrupt();
  }
  // The handler runs at the first moment after a port access when the level is below
  // TPL_HIGH_LEVEL: at once, or when the level comes down. Its read of register C changes
  // nothing in this CMOS; what matters is the index it leaves.
  void Interrupt() {
    if (!Interrupts || !Accessed || Tpl >= TPL_HIGH_LEVEL) return;
    Accessed = false;
    ++InterruptsTaken;
    Index = kInterruptRegister;
  }

  bool Interrupts;
  bool Accessed = false;  // a port access since the handler last ran
  HOST_PORT_DEVICE Device;
  EFI_BOOT_SERVICES Services;
  EFI_BOOT_SERVICES* Previous;
  static inline SimulatedCmos* Active = NULL;
};
