// Running image code under guard: the image's port instructions fault in user mode and
// are emulated here on the signal context; any other fault of the image, a system call from
// it, control leaving it, a register it did not keep, the time limit, and a service that
// refuses what the image gave it stop the run and return control to the guarded call.
#pragma once
#include <string>

#include "host/efirun/RunStop.h"
#include "host/platform/HostPlatform.h"

// The image runs on a stack of its own with a guard page at either end. The services it
// calls run on another stack, which the guard maps for itself.
#define IMAGE_STACK_PAGE 4096
#define IMAGE_STACK_BYTES (256 * 1024 + 2 * IMAGE_STACK_PAGE)
struct alignas(IMAGE_STACK_PAGE) IMAGE_STACK {
  UINT8 Bytes[IMAGE_STACK_BYTES];
};

// A stack for the services cut from the caller's own stack, where the sanitizer's bookkeeping
// expects a stack to be (a stop leaves a service through a call that does not return), with
// a guard page at its bottom.
#define SERVICE_STACK_BYTES (256 * 1024 + IMAGE_STACK_PAGE)
struct alignas(IMAGE_STACK_PAGE) SERVICE_STACK {
  UINT8 Bytes[SERVICE_STACK_BYTES];
};

// An image stack mapped apart from everything else, with a wide span of inaccessible
// memory beyond either guard page, so that the image that writes past a guard page still
// reaches nothing of efirun's; NULL when it cannot be mapped.
IMAGE_STACK* MapImageStack();
VOID UnmapImageStack(IMAGE_STACK* Stack);

// What the time limit counts: the time of every guarded call together (a run of efirun),
// or that of each call on its own (a tool that makes many short calls).
enum TIME_LIMIT_SCOPE { TIME_LIMIT_ALL_CALLS, TIME_LIMIT_EACH_CALL };

// Installs the handlers, the guard pages of Stack, the time limit and the system-call
// filter for Image, whose port instructions go to Ports; all three must outlive the guard.
// A TimeLimitSeconds of 0 sets no limit and leaves SIGALRM to its owner (a fuzzer's timer).
// FALSE with a reason and nothing left installed when a step fails. The system-call filter
// cannot be taken back: it stays on the image's address range for the life of the process.
// The services run on ServiceStack, which must outlive the guard too; without one the guard
// maps a stack for them.
bool InstallRunGuard(const LOADED_IMAGE* Image, const HOST_PORT_DEVICE* Ports, IMAGE_STACK* Stack,
                     UINT32 TimeLimitSeconds, std::string* Error, TIME_LIMIT_SCOPE Scope = TIME_LIMIT_ALL_CALLS,
                     SERVICE_STACK* ServiceStack = NULL);
// FALSE with a reason when the stack could not be given back its protection.
bool RemoveRunGuard(std::string* Error);

// Calls the image's Function(Arguments) in the firmware calling convention on the image's
// stack, its result in Result. FALSE when the run was stopped; Stop then says why. The
// time limit counts as the guard's TIME_LIMIT_SCOPE says. Not reentrant. The first
// StackCount of StackArguments (at most IMAGE_STACK_ARGUMENTS) follow the four in registers,
// on the image's stack above the home area, as a fifth argument and later ones go.
#define IMAGE_STACK_ARGUMENTS 32
bool GuardedCall(const VOID* Function, const UINT64 (&Arguments)[4], UINT64* Result, RUN_STOP* Stop,
                 const UINT64* StackArguments = NULL, UINTN StackCount = 0);

// Brackets a boot service the image called, whose call returns to ReturnAddress: a fault
// there is efirun's own, and a time limit that passes there stops the run as the service
// returns, at the call.
struct SERVICE_SCOPE {
  explicit SERVICE_SCOPE(const VOID* ReturnAddress);
  ~SERVICE_SCOPE();
  const VOID* ReturnAddress;
};

// The top of the stack the image runs on, NULL outside a guarded call: the image's stack
// is what lies between the frame of its call and this.
const UINT8* GuardedStackTop();

// Called from a service: abandons the guarded call, naming the call of the image that
// would return to ReturnAddress.
[[noreturn]] VOID StopService(RUN_STOP Stop, const VOID* ReturnAddress);

// TRUE while image code runs, and so while efirun's own code runs only because control
// left the image by a jump the guard could not see: neither a service nor the guard's
// handler is under way.
bool ImageCodeRunning();
// Called from efirun's code that control reached that way: abandons the guarded call as
// control leaving the image for code that did What ("wrote output"). It does not return,
// but leaves by way of the guard's handler, since it runs on the image's stack.
VOID StopEscapedControl(const char* What);
