// Running image code under guard: the image's port instructions fault in user mode and
// are emulated here on the signal context; any other fault of the image, a system call from
// it, control leaving it, the time limit, and a service that refuses what the image gave it
// stop the run and return control to the guarded call.
#pragma once
#include <string>

#include "host/efirun/RunStop.h"
#include "host/platform/HostPlatform.h"

// Installs the handlers, the time limit and the system-call filter for Image, whose port
// instructions go to Ports; both must outlive the guard. FALSE with a reason and nothing
// left installed when a step fails. The system-call filter cannot be taken back: it stays
// on the image's address range for the life of the process.
bool InstallRunGuard(const LOADED_IMAGE* Image, const HOST_PORT_DEVICE* Ports, UINT32 TimeLimitSeconds,
                     std::string* Error);
VOID RemoveRunGuard();

// Runs Body(Context), which calls into the image. FALSE when the run was stopped; Stop
// then says why. The time limit counts the time of every guarded call together. Not
// reentrant.
bool GuardedCall(VOID (*Body)(VOID* Context), VOID* Context, RUN_STOP* Stop);

// Brackets a boot service the image called, whose call returns to ReturnAddress: a fault
// there is efirun's own, and a time limit that passes there stops the run as the service
// returns, at the call.
struct SERVICE_SCOPE {
  explicit SERVICE_SCOPE(const VOID* ReturnAddress);
  ~SERVICE_SCOPE();
  const VOID* ReturnAddress;
};

// The top of the stack the image runs on, NULL outside a guarded call: the image's stack
// is what lies between its caller's frame and this.
const UINT8* GuardedStackTop();

// Called from a service: abandons the guarded call, naming the call of the image that
// would return to ReturnAddress.
[[noreturn]] VOID StopService(RUN_STOP Stop, const VOID* ReturnAddress);
