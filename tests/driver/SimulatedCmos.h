// A simulated RTC CMOS behind the host port layer that records every port access.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "host/platform/HostPlatform.h"

// The PC's numbers, stated apart from the driver's so that a wrong port there fails here.
constexpr UINT16 kCmosIndexPort = 0x70;
constexpr UINT16 kCmosDataPort = 0x71;
constexpr UINT8 kFlagByte = 0x48;

struct PortAccess {
  bool Write;
  UINT16 Port;
  UINT8 Value;
  bool operator==(const PortAccess& Other) const {
    return Write == Other.Write && Port == Other.Port && Value == Other.Value;
  }
};

inline void PrintTo(const PortAccess& Access, std::ostream* Out) {
  *Out << (Access.Write ? "out " : "in ") << std::hex << "0x" << Access.Port << " 0x" << (int)Access.Value;
}

class SimulatedCmos {
 public:
  SimulatedCmos() {
    Device.Read = [](VOID* Context, UINT16 Port) { return ((SimulatedCmos*)Context)->Read(Port); };
    Device.Write = [](VOID* Context, UINT16 Port, UINT8 Value) { ((SimulatedCmos*)Context)->Write(Port, Value); };
    Device.Context = this;
    HostSetPortDevice(&Device);
  }
  ~SimulatedCmos() { HostSetPortDevice(NULL); }

  UINT8 Bytes[128] = {};
  UINT8 Index = 0;
  std::vector<PortAccess> Log;

 private:
  UINT8 Read(UINT16 Port) {
    UINT8 Value = Port == kCmosDataPort ? Bytes[Index] : 0xFF;
    Log.push_back({false, Port, Value});
    return Value;
  }
  void Write(UINT16 Port, UINT8 Value) {
    Log.push_back({true, Port, Value});
    if (Port == kCmosIndexPort) Index = Value & 0x7F;
    if (Port == kCmosDataPort) Bytes[Index] = Value;
  }
  HOST_PORT_DEVICE Device;
};
