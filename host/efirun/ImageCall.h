// The one way into image code: a trampoline that calls an image function in the firmware
// calling convention on a stack of the image's own, and gives efirun back its stack and
// registers whatever the image did with them, reporting what the image did not keep.
#pragma once
#include "uefi/UefiSystemTable.h"

// The registers the convention makes the callee keep, in the order of IMAGE_CALL.Saved.
enum KEPT_REGISTER { KEPT_RBX, KEPT_RBP, KEPT_RDI, KEPT_RSI, KEPT_R12, KEPT_R13, KEPT_R14, KEPT_R15, KEPT_COUNT };
// XMM6 to XMM15 are the callee's to keep too, all 128 bits of each; the host convention
// keeps none, so efirun's own code never relies on them across the call.
#define KEPT_XMM_COUNT 10
#define XMM_BYTES 16

// Shared with the trampoline, which addresses it by these offsets.
struct IMAGE_CALL {
  UINT64 Function;
  UINT64 Arguments[4];
  UINT64 StackTop;             // 16-byte aligned; the callee's home area goes below it
  UINT64 Saved[KEPT_COUNT];    // as the call began
  UINT64 SavedRsp;
  UINT64 Returned[KEPT_COUNT]; // as the image returned
  UINT64 ReturnedRsp;
  UINT32 Mxcsr;
  UINT16 FpuControl;
  alignas(8) UINT8 SavedXmm[KEPT_XMM_COUNT][XMM_BYTES];  // XMM6 first
  UINT8 ReturnedXmm[KEPT_XMM_COUNT][XMM_BYTES];
};
static_assert(__builtin_offsetof(IMAGE_CALL, StackTop) == 40, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, Saved) == 48, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, SavedRsp) == 112, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, Returned) == 120, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, ReturnedRsp) == 184, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, Mxcsr) == 192, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, FpuControl) == 196, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, SavedXmm) == 200, "trampoline offset");
static_assert(__builtin_offsetof(IMAGE_CALL, ReturnedXmm) == 360, "trampoline offset");

// Runs Call->Function and returns its RAX. Call must stay put until the image returns.
extern "C" UINT64 EfirunCallImage(IMAGE_CALL* Call);

// Clears the direction and alignment-check flags, which efirun's code needs clear, on its
// way in from image code that may have set them.
VOID ClearHostFlags();

// Sends every slot of Table through a thunk that clears those flags before any compiled
// code of the service runs (a sanitizer's prologue already makes unaligned accesses), and
// that stops the run when the image calls with its stack misaligned, on which compiled
// code faults. Call it once the slots hold their services, and again after replacing some
// of them: a slot that holds its thunk keeps its service. One table at a time.
VOID RouteServicesThroughThunks(EFI_BOOT_SERVICES* Table);
// The same for the functions of the console output that the system table gives; their
// thunks follow those of the boot services.
#define CONSOLE_FIRST_THUNK EFI_BOOT_SERVICES_SLOT_COUNT
#define SERVICE_THUNK_COUNT (EFI_BOOT_SERVICES_SLOT_COUNT + EFI_SIMPLE_TEXT_OUTPUT_SLOT_COUNT)
VOID RouteConsoleThroughThunks(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console);

// The top of the stack the services run on (16-byte aligned), set while the guard is
// installed; 0 leaves them on their caller's stack.
extern "C" __attribute__((visibility("hidden"))) UINT8* EfirunServiceStackTop;
// The caller's stack pointer as the last call through a thunk reached it: its return
// address, then the home area and the stack arguments.
extern "C" __attribute__((visibility("hidden"))) const UINT64* EfirunServiceCaller;

// Where the thunks send a call made with a misaligned stack (in ServiceTraps); Slot is the
// thunk's.
extern "C" [[noreturn]] VOID EfirunStopMisalignedCall(const VOID* ReturnAddress, UINT32 Slot);

// The name of the first kept register the image changed, or of the stack pointer when it
// came back elsewhere; NULL when the image kept them all.
const char* RegisterNotKept(const IMAGE_CALL& Call);
