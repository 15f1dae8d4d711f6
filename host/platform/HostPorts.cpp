#include "host/platform/HostPlatform.h"
#include "uefi/PortIo.h"

namespace {
const HOST_PORT_DEVICE* PortDevice = NULL;
}

VOID HostSetPortDevice(const HOST_PORT_DEVICE* Device) { PortDevice = Device; }

UINT8 IoRead8(UINT16 Port) {
  if (PortDevice == NULL) return 0xFF;
  return PortDevice->Read(PortDevice->Context, Port);
}

VOID IoWrite8(UINT16 Port, UINT8 Value) {
  if (PortDevice == NULL) return;
  PortDevice->Write(PortDevice->Context, Port, Value);
}
