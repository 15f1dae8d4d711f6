// The task priority level of a run and what it masks. RaiseTPL and RestoreTPL keep the
// level and their rules: no raise to a lower level or above TPL_HIGH_LEVEL, no restore to
// a higher level, and every call into the image returns at the level it was called at.
// With interrupts on, a timer interrupt is always pending: after every port access, as
// soon as the level is below TPL_HIGH_LEVEL, its handler selects RTC register C and reads
// it, as an RTC interrupt handler does, and leaves the index there. With the trace on,
// every port access, level change and interrupt is one line on stdout, in order.
#pragma once
#include "host/efirun/PeImage.h"
#include "host/efirun/PortInstruction.h"
#include "uefi/UefiSystemTable.h"

#define INTERRUPT_CMOS_INDEX 0x0C
#define INTERRUPT_INDEX_PORT 0x70
#define INTERRUPT_DATA_PORT 0x71

struct TASK_PRIORITY_OPTIONS {
  bool Interrupts;  // --interrupts
  bool Trace;       // --trace
};

// Starts a run at TPL_APPLICATION. Cmos is the device behind the ports, the one the guard
// gives the image's port instructions; Image names the offsets the trace shows. Both must
// outlive the run. Services receive no context, so one run is active at a time.
VOID StartTaskPriority(const LOADED_IMAGE* Image, const HOST_PORT_DEVICE* Cmos, const TASK_PRIORITY_OPTIONS& Options);
VOID StopTaskPriority();

// Puts RaiseTPL and RestoreTPL into Table. Outside a run they keep their rules on a level
// of their own, without interrupts or trace.
VOID FillTaskPriorityServices(EFI_BOOT_SERVICES* Table);

// Called by the guard after it performed a port instruction of the image at ImageOffset,
// with RAX as the instruction left it: traces it and takes the interrupt.
VOID PortInstructionDone(const PORT_INSTRUCTION& Instruction, UINT64 Rax, UINT64 Rdx, UINT64 ImageOffset);

// The level now; TPL_APPLICATION outside a run.
EFI_TPL CurrentTpl();
