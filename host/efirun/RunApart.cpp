/*
 * Forks a child to run the image and turns the way it ended into one exit status. The CMOS is
 * copied into a shared mapping before the fork and copied back once the child is gone. SIGCHLD
 * stays blocked from before the fork until the wait is over, which AwaitChild relies on.
 */
#include "host/efirun/RunApart.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/efirun/ExitStatus.h"
#include "host/efirun/ImageRun.h"
#include "host/efirun/OutputGate.h"
#include "host/efirun/RunStop.h"

namespace {

// The child's own timer counts only the time the image runs; the parent gives it this much
// more for efirun's part of the run before it ends the child itself.
constexpr long kGraceSeconds = 2;

int RunChild(const char* Name, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
             UINT32 TimeLimitSeconds, CMOS_STORE* Cmos, const TASK_PRIORITY_OPTIONS& Options) {
  if (!GateOutput()) {
    std::fprintf(stderr, "efirun: cannot set up the output of the run\n");
    return EXIT_USAGE_OR_IMAGE;
  }
  return RunImage(Name, Image, Actions, TimeLimitSeconds, Cmos, Options);
}

// Nanoseconds on the monotonic clock, so setting the system time cannot move a deadline.
UINT64 Now() {
  struct timespec Time = {};
  clock_gettime(CLOCK_MONOTONIC, &Time);
  return (UINT64)Time.tv_sec * 1000000000u + (UINT64)Time.tv_nsec;
}

// Waits for Child with SIGCHLD blocked; TRUE when it ended by itself before Seconds passed,
// FALSE when it had to be killed. Its wait status in Status either way.
bool AwaitChild(pid_t Child, UINT64 Seconds, int* Status) {
  sigset_t Ended;
  sigemptyset(&Ended);
  sigaddset(&Ended, SIGCHLD);
  UINT64 Deadline = Now() + Seconds * 1000000000u;
  for (;;) {
    // Polling comes before sleeping: a child that ended earlier is reaped here, and one that ends
    // after this check leaves the blocked SIGCHLD pending, which wakes sigtimedwait at once.
    pid_t Done = waitpid(Child, Status, WNOHANG);
    if (Done == Child) return true;
    if (Done < 0 && errno != EINTR) break;
    UINT64 Time = Now();
    if (Time >= Deadline) break;
    // Worked out anew each round, so an early wake-up does not lengthen the total wait.
    UINT64 Left = Deadline - Time;
    struct timespec Wait = {(time_t)(Left / 1000000000u), (long)(Left % 1000000000u)};
    sigtimedwait(&Ended, NULL, &Wait);
  }
  // SIGKILL cannot be caught or blocked. The blocking wait then reaps the child, so it no longer
  // writes to the shared CMOS when the caller copies it.
  kill(Child, SIGKILL);
  while (waitpid(Child, Status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

// One line and the status for how the child ended.
int Outcome(int Status, bool Ended, UINT32 TimeLimitSeconds) {
  if (!Ended) {
    RUN_STOP Stop = {};
    Stop.Kind = RUN_STOP_TIME_LIMIT;
    Stop.Number = TimeLimitSeconds;
    std::fprintf(stderr, "efirun: %s\n", DescribeRunStop(Stop, LOADED_IMAGE{}).c_str());
    return EXIT_TIME_LIMIT;
  }
  // A status in this range is taken as the child's own report, and EXIT_CHILD_BASE itself comes
  // back as 0. Any other exit status counts as a fault of the image.
  if (WIFEXITED(Status) && WEXITSTATUS(Status) >= EXIT_CHILD_BASE &&
      WEXITSTATUS(Status) <= EXIT_CHILD_BASE + EXIT_CMOS_NOT_SAVED) {
    return WEXITSTATUS(Status) - EXIT_CHILD_BASE;
  }
  if (WIFSIGNALED(Status)) {
    const char* Name = sigabbrev_np(WTERMSIG(Status));
    std::fprintf(stderr,
                 "efirun: the image faulted: the run ended by signal %d (SIG%s) in efirun's own code, at an image "
                 "offset that is not known\n",
                 WTERMSIG(Status), Name != NULL ? Name : "?");
  } else {
    std::fprintf(stderr,
                 "efirun: the image faulted: the run ended with exit status %d, at an image offset that is not known\n",
                 WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
  }
  return EXIT_IMAGE_FAULTED;
}

}  // namespace

int RunImageApart(const char* Name, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
                  UINT32 TimeLimitSeconds, CMOS_STORE* Cmos, const TASK_PRIORITY_OPTIONS& Options) {
  // MAP_SHARED lets the parent see the child's writes; a private mapping would be copied on write.
  VOID* Shared = mmap(NULL, sizeof *Cmos, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Shared == MAP_FAILED) {
    std::fprintf(stderr, "efirun: cannot map the CMOS for the run: %s\n", std::strerror(errno));
    return EXIT_USAGE_OR_IMAGE;
  }
  CMOS_STORE* Run = (CMOS_STORE*)Shared;
  *Run = *Cmos;
  sigset_t Ended, Before;
  sigemptyset(&Ended);
  sigaddset(&Ended, SIGCHLD);
  sigprocmask(SIG_BLOCK, &Ended, &Before);
  // Text still buffered at the fork would be duplicated in the child and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t Child = fork();
  if (Child == 0) {
    sigprocmask(SIG_SETMASK, &Before, NULL);
    int Status = RunChild(Name, Image, Actions, TimeLimitSeconds, Run, Options);
    std::fflush(stdout);
    // _Exit skips the exit handlers and static destructors inherited from the parent, and need not
    // flush stdio, hence the flush before it.
    std::_Exit(EXIT_CHILD_BASE + Status);
  }
  int Status = EXIT_USAGE_OR_IMAGE;
  if (Child < 0) {
    std::fprintf(stderr, "efirun: cannot start the run: %s\n", std::strerror(errno));
  } else {
    int Wait = 0;
    // With a limit of 10 seconds the parent waits up to 12.
    bool Ended = AwaitChild(Child, (UINT64)TimeLimitSeconds + kGraceSeconds, &Wait);
    Status = Outcome(Wait, Ended, TimeLimitSeconds);
  }
  sigprocmask(SIG_SETMASK, &Before, NULL);
  *Cmos = *Run;
  munmap(Shared, sizeof *Cmos);
  return Status;
}
