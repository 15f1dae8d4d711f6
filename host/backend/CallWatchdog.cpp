#include "host/backend/CallWatchdog.h"

#include "host/efirun/SystemCallFilter.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

constexpr UINT64 kTickMilliseconds = 250;
constexpr UINT64 kGraceMilliseconds = 2000;

struct WATCHDOG {
  std::atomic<UINT64> Calls{0};  // calls begun and ended so far: odd while one is under way
  UINT64 LimitMilliseconds = 0;
  std::string Line;
  int Status = 0;
};

WATCHDOG Watchdog;

// The call under way when the count stays odd and unchanged. The process ends at once: what
// the tool's standard output holds unwritten is lost, since the call under way may hold the
// stream and the gate on it lets nothing out while the call runs.
VOID* Watch(VOID*) {
  UINT64 Seen = 0;
  UINT64 SeenFor = 0;
  for (;;) {
    struct timespec Tick = {0, (long)(kTickMilliseconds * 1000000)};
    nanosleep(&Tick, NULL);
    UINT64 Now = Watchdog.Calls.load(std::memory_order_relaxed);
    if ((Now & 1) == 0 || Now != Seen) {
      Seen = Now;
      SeenFor = 0;
      continue;
    }
    SeenFor += kTickMilliseconds;
    if (SeenFor < Watchdog.LimitMilliseconds + kGraceMilliseconds) continue;
    EfirunWrite(STDERR_FILENO, Watchdog.Line.data(), Watchdog.Line.size());
    _exit(Watchdog.Status);
  }
}

}  // namespace

bool StartCallWatchdog(UINT32 LimitSeconds, const std::string& Line, int Status, std::string* Error) {
  Watchdog.LimitMilliseconds = (UINT64)LimitSeconds * 1000;
  Watchdog.Line = Line;
  Watchdog.Status = Status;
  // The thread takes no signal, so that the guard's reach the thread that runs the image.
  sigset_t All, Previous;
  sigfillset(&All);
  pthread_sigmask(SIG_SETMASK, &All, &Previous);
  pthread_t Thread;
  int Failed = pthread_create(&Thread, NULL, Watch, NULL);
  pthread_sigmask(SIG_SETMASK, &Previous, NULL);
  if (Failed != 0) {
    *Error = std::string("cannot start the time limit's watchdog: ") + std::strerror(Failed);
    return false;
  }
  pthread_detach(Thread);
  return true;
}

// Only the thread that calls the image counts, so a plain store of the next count will do.
VOID WatchdogCallBegins() {
  Watchdog.Calls.store(Watchdog.Calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
VOID WatchdogCallEnds() { WatchdogCallBegins(); }
