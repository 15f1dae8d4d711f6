// Stall on a simulated clock, so that a driver under development can wait as on a board
// and a run stays fast and the same every time: a Stall advances the clock by its
// microseconds and returns at once. The time stalled in a run is bounded by the run's time
// limit, on its own: a Stall that would take the clock past it stops the run there, as
// the time limit does (status 4).
#pragma once
#include "host/efirun/PeImage.h"
#include "uefi/UefiSystemTable.h"

// Starts the clock of a run at 0; TimeLimitSeconds of 0 leaves it unbounded. Trace prints
// each Stall as a line on stdout, with the image offset of the call in Image.
VOID StartClock(const LOADED_IMAGE* Image, UINT32 TimeLimitSeconds, bool Trace);
VOID StopClock();

// Puts Stall into Table.
VOID FillClockServices(EFI_BOOT_SERVICES* Table);

// Microseconds stalled since the start of the run.
UINT64 ClockMicroseconds();
