// A simulated RTC CMOS behind the host port layer that records every port access.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "driver/CmosFlag.h"
#include "host/platform/HostPlatform.h"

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
    UINT8 Value = Port == CMOS_DATA_PORT ? Bytes[Index] : 0xFF;
    Log.push_back({false, Port, Value});
    return Value;
  }
  void Write(UINT16 Port, UINT8 Value) {
    Log.push_back({true, Port, Value});
    if (Port == CMOS_INDEX_PORT) Index = Value & 0x7F;
    if (Port == CMOS_DATA_PORT) Bytes[Index] = Value;
  }
  HOST_PORT_DEVICE Device;
};
