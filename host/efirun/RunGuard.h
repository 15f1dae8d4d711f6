// Running image code under guard: the image's port instructions fault in user mode and
// are emulated here on the signal context; any other fault inside the image, and a call
// of a service the simulator does not provide, stops the run and returns control to the
// guarded call.
#pragma once
#include <string>

#include "host/efirun/PeImage.h"
#include "host/platform/HostPlatform.h"

enum RUN_STOP_KIND { RUN_STOP_CRASH, RUN_STOP_SERVICE };

struct RUN_STOP {
  RUN_STOP_KIND Kind;
  int Signal;              // crash: the signal the fault raised
  UINT64 ImageOffset;      // crash: RIP minus the load base
  const char* Service;     // service: the boot service the image called
};

// Installs the handlers for Image, whose port instructions go to Ports. Both must outlive
// the guard.
bool InstallRunGuard(const LOADED_IMAGE* Image, const HOST_PORT_DEVICE* Ports, std::string* Error);
VOID RemoveRunGuard();

// Runs Body(Context), which calls into the image. FALSE when the run was stopped; Stop
// then says why. Not reentrant.
bool GuardedCall(VOID (*Body)(VOID* Context), VOID* Context, RUN_STOP* Stop);

// Called from image context (a service trap): abandons the guarded call.
[[noreturn]] VOID StopRun(const RUN_STOP& Stop);
