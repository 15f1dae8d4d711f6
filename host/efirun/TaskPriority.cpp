/*
 * Keeps the task priority level of a run and plays a timer interrupt that uses the CMOS ports.
 * StartTaskPriority sets up the one shared state before the image runs, and StopTaskPriority puts
 * it back to idle. RaiseTPL and RestoreTPL check the request and change the level through
 * SetLevel, while PortInstructionDone records each port access. Both paths end in TakeInterrupt,
 * which acts only if interrupts are on, an access is pending and the level is below
 * TPL_HIGH_LEVEL.
 */
#include "host/efirun/TaskPriority.h"

#include <cstdio>

#include "host/efirun/CallSite.h"
#include "host/efirun/ImageMemory.h"
#include "host/efirun/RunGuard.h"

namespace {

struct TASK_PRIORITY {
  const LOADED_IMAGE* Image;
  // Borrowed, like Image: both must stay valid until StopTaskPriority. It is NULL when idle, where
  // the interrupts option is off and TakeInterrupt returns before using it.
  const HOST_PORT_DEVICE* Cmos;
  TASK_PRIORITY_OPTIONS Options;
  EFI_TPL Tpl;
  bool Accessed;  // a port access since the interrupt handler last ran
};
// Outside a run: TPL_APPLICATION, no interrupts, no trace.
const TASK_PRIORITY kIdle = {NULL, NULL, {false, false}, TPL_APPLICATION, false};
TASK_PRIORITY Run = kIdle;
TASK_PRIORITY* const Active = &Run;

// " at image offset 0x..", of the call that returns to ReturnAddress.
VOID PrintCallSite(const VOID* ReturnAddress) {
  UINT64 Offset = 0;
  if (Active->Image != NULL && CallSiteOf(*Active->Image, ReturnAddress, &Offset)) {
    std::printf(" at image offset 0x%llX\n", (unsigned long long)Offset);
    return;
  }
  std::printf(" at an image offset that is not known\n");
}

// The pending timer interrupt, taken once the level allows it after a port access. The
// handler's accesses are the PC's, not the image's: they are traced apart.
VOID TakeInterrupt() {
  if (!Active->Options.Interrupts || !Active->Accessed || Active->Tpl >= TPL_HIGH_LEVEL) return;
  // One flag stands for any number of accesses, so ten made at TPL_HIGH_LEVEL bring a single
  // interrupt once the level drops. The handler calls the device directly, not through
  // PortInstructionDone, and so does not set the flag again.
  Active->Accessed = false;
  const HOST_PORT_DEVICE* Cmos = Active->Cmos;
  Cmos->Write(Cmos->Context, INTERRUPT_INDEX_PORT, INTERRUPT_CMOS_INDEX);
  UINT8 Value = Cmos->Read(Cmos->Context, INTERRUPT_DATA_PORT);
  if (Active->Options.Trace) {
    std::printf("trace: interrupt: out 0x%02X <- 0x%02X, in 0x%02X -> 0x%02X\n", INTERRUPT_INDEX_PORT,
                INTERRUPT_CMOS_INDEX, INTERRUPT_DATA_PORT, Value);
  }
}

// Must run before the level changes: the report compares Number with Tpl to say which rule was
// broken.
[[noreturn]] VOID BreakRule(const char* Service, EFI_TPL Asked, const VOID* ReturnAddress) {
  RUN_STOP Stop = {};
  Stop.Kind = RUN_STOP_TPL_RULE;
  Stop.Service = Service;
  Stop.Number = Asked;
  Stop.Tpl = Active->Tpl;
  StopService(Stop, ReturnAddress);
}

VOID SetLevel(const char* Service, EFI_TPL Level, const VOID* ReturnAddress) {
  if (Active->Options.Trace) {
    std::printf("trace: %s(%llu): TPL %llu -> %llu", Service, (unsigned long long)Level,
                (unsigned long long)Active->Tpl, (unsigned long long)Level);
    PrintCallSite(ReturnAddress);
  }
  // The trace above needs the old level and TakeInterrupt the new one, so the store stands between
  // them. Going from 31 to 4 with an access pending takes the interrupt here.
  Active->Tpl = Level;
  TakeInterrupt();
}

EFI_TPL EFIAPI SimRaiseTPL(EFI_TPL NewTpl) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  // Asking for the current level is allowed, here and in RestoreTPL.
  if (NewTpl > TPL_HIGH_LEVEL || NewTpl < Active->Tpl) BreakRule("RaiseTPL", NewTpl, Caller.ReturnAddress);
  EFI_TPL Old = Active->Tpl;
  SetLevel("RaiseTPL", NewTpl, Caller.ReturnAddress);
  return Old;
}

VOID EFIAPI SimRestoreTPL(EFI_TPL OldTpl) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  // No test against TPL_HIGH_LEVEL is needed: RaiseTPL never lets the level pass it, so a larger
  // value is also above the current level.
  if (OldTpl > Active->Tpl) BreakRule("RestoreTPL", OldTpl, Caller.ReturnAddress);
  SetLevel("RestoreTPL", OldTpl, Caller.ReturnAddress);
}

// The value as the instruction moved it, in as many digits as it has bytes.
VOID PrintAccess(const PORT_INSTRUCTION& Instruction, UINT64 Rax, UINT64 Rdx, UINT64 ImageOffset) {
  UINT16 Port = Instruction.PortInDx ? (UINT16)Rdx : Instruction.ImmediatePort;
  // With Rax 0x1234ABCD, a width of 1 prints 0xCD and a width of 2 prints 0xABCD.
  UINT64 Mask = Instruction.Width == 4 ? 0xFFFFFFFFull : Instruction.Width == 2 ? 0xFFFFull : 0xFFull;
  std::printf("trace: %s 0x%02X %s 0x%0*llX at image offset 0x%llX\n", Instruction.IsOut ? "out" : "in", Port,
              Instruction.IsOut ? "<-" : "->", 2 * Instruction.Width, (unsigned long long)(Rax & Mask),
              (unsigned long long)ImageOffset);
}

}  // namespace

VOID StartTaskPriority(const LOADED_IMAGE* Image, const HOST_PORT_DEVICE* Cmos, const TASK_PRIORITY_OPTIONS& Options) {
  // Replacing the whole state keeps a level or a pending access of an earlier run from carrying
  // over.
  Run = TASK_PRIORITY{Image, Cmos, Options, TPL_APPLICATION, false};
}

VOID StopTaskPriority() { Run = kIdle; }

VOID FillTaskPriorityServices(EFI_BOOT_SERVICES* Table) {
  Table->RaiseTPL = SimRaiseTPL;
  Table->RestoreTPL = SimRestoreTPL;
}

VOID PortInstructionDone(const PORT_INSTRUCTION& Instruction, UINT64 Rax, UINT64 Rdx, UINT64 ImageOffset) {
  // Traced first, so that the image's access appears before the interrupt it may bring.
  if (Active->Options.Trace) PrintAccess(Instruction, Rax, Rdx, ImageOffset);
  Active->Accessed = true;
  TakeInterrupt();
}

EFI_TPL CurrentTpl() { return Active->Tpl; }
