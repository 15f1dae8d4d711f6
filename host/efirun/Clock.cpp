#include "host/efirun/Clock.h"

#include <cstdio>

#include "host/efirun/CallSite.h"
#include "host/efirun/ImageMemory.h"
#include "host/efirun/RunGuard.h"

namespace {

struct CLOCK {
  const LOADED_IMAGE* Image;
  UINT64 Microseconds;
  UINT64 LimitMicroseconds;  // 0: none
  bool Trace;
};
CLOCK Clock = {NULL, 0, 0, false};

EFI_STATUS EFIAPI SimStall(UINTN Microseconds) {
  const VOID* ReturnAddress = ServiceCaller().ReturnAddress;
  SERVICE_SCOPE Scope(ReturnAddress);
  UINT64 Limit = Clock.LimitMicroseconds;
  if (Limit != 0 && Microseconds > Limit - Clock.Microseconds) {
    RUN_STOP Stop = {};
    Stop.Kind = RUN_STOP_TIME_LIMIT;
    Stop.Number = Limit / 1000000;
    Stop.Detail = "its Stall calls";
    StopService(Stop, ReturnAddress);
  }
  Clock.Microseconds += Microseconds;
  if (Clock.Trace) {
    std::printf("trace: Stall(%llu): clock %llu.%06llu s", (unsigned long long)Microseconds,
                (unsigned long long)(Clock.Microseconds / 1000000), (unsigned long long)(Clock.Microseconds % 1000000));
    UINT64 Offset = 0;
    if (Clock.Image != NULL && CallSiteOf(*Clock.Image, ReturnAddress, &Offset)) {
      std::printf(" at image offset 0x%llX\n", (unsigned long long)Offset);
    } else {
      std::printf(" at an image offset that is not known\n");
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

VOID StartClock(const LOADED_IMAGE* Image, UINT32 TimeLimitSeconds, bool Trace) {
  Clock = CLOCK{Image, 0, (UINT64)TimeLimitSeconds * 1000000, Trace};
}

VOID StopClock() { Clock = CLOCK{NULL, 0, 0, false}; }

VOID FillClockServices(EFI_BOOT_SERVICES* Table) { Table->Stall = SimStall; }

UINT64 ClockMicroseconds() { return Clock.Microseconds; }
