#include "host/efirun/RunGuard.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/efirun/CallSite.h"
#include "host/efirun/ImageCall.h"
#include "host/efirun/ImageSections.h"
#include "host/efirun/PortInstruction.h"
#include "host/efirun/SystemCallFilter.h"
#include "host/efirun/TaskPriority.h"

namespace {

// SIGALRM, the time limit's, comes last: without a limit it is not taken.
const int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGALRM};
constexpr UINTN kGuardedSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
// Large enough for a sanitizer's handler too, should it run on this stack.
constexpr UINTN kAltStackSize = 256 * 1024;
// When the time limit passes in efirun's own code outside a service, the stop waits for
// the image this long.
constexpr long kRetryMicroseconds = 10000;
#define SYSCALL_LENGTH 2  // syscall (0F 05) and int 0x80 (CD 80) alike
// The services' stack, between guard pages, and the inaccessible span around an image stack.
constexpr UINTN kServiceStackSize = 256 * 1024;
constexpr UINTN kServiceStackMapping = kServiceStackSize + 2 * IMAGE_STACK_PAGE;
constexpr UINTN kStackSurround = 1024 * 1024;

// Signal handlers receive no context argument, so the guard lives in process-wide
// state, set up and torn down around each run.
struct GUARD_STATE {
  const LOADED_IMAGE* Image;
  const HOST_PORT_DEVICE* Ports;
  struct sigaction Previous[kGuardedSignalCount];
  UINTN Installed;  // handlers of kGuardedSignals installed, in order
  VOID* AltStack;
  UINT32 TimeLimitSeconds;
  TIME_LIMIT_SCOPE Scope;
  UINT64 RemainingMicroseconds;
  // Of TIME_LIMIT_EACH_CALL: the timer is left running between calls, since setting it
  // twice a call would cost more than a short call; when it fires it is set again for what
  // the call under way has left.
  volatile UINT64 CallStartMicroseconds;
  UINT64 CoarseLagMicroseconds;  // how far the coarse clock may lag the fine one
  volatile sig_atomic_t TimerSet;
  sigjmp_buf Jump;
  // The signal mask as the guard was installed, given back when a stop leaves the handler
  // (saving it at each call would cost every call a system call).
  sigset_t Mask;
  IMAGE_STACK* Stack;     // its guard pages protected while the guard is installed
  UINT8* ServiceStack;    // the mapping of the services' stack, guard pages included
  SERVICE_STACK* GivenServiceStack;  // or the caller's, its guard page protected
  // A stop decided on the image's stack: the guard's handler, on the signal stack, abandons
  // the call for it, as the sanitizer expects a stop to leave.
  volatile sig_atomic_t StopPending;
  RUN_STOP Pending;
  IMAGE_CALL Call;
  const UINT8* StackTop;  // of the guarded call under way
  volatile sig_atomic_t Armed;
  volatile sig_atomic_t InService;
  volatile sig_atomic_t InHandler;  // handlers under way, the port emulation among them
  volatile sig_atomic_t Expired;  // the limit passed while efirun's own code ran
  RUN_STOP Stop;
};
GUARD_STATE Guard;

UINT8* StackBottom() { return Guard.Stack->Bytes + IMAGE_STACK_PAGE; }
UINT8* StackEnd() { return Guard.Stack->Bytes + IMAGE_STACK_BYTES - IMAGE_STACK_PAGE; }

STACK_GUARD StackGuardAt(UINT64 Address) {
  UINT8* Byte = (UINT8*)(UINTN)Address;
  if (Byte >= Guard.Stack->Bytes && Byte < StackBottom()) return STACK_GUARD_BELOW;
  if (Byte >= StackEnd() && Byte < StackEnd() + IMAGE_STACK_PAGE) return STACK_GUARD_ABOVE;
  return STACK_GUARD_NONE;
}

bool ProtectGuardPages(int Protection) {
  return mprotect(Guard.Stack->Bytes, IMAGE_STACK_PAGE, Protection) == 0 &&
         mprotect(StackEnd(), IMAGE_STACK_PAGE, Protection) == 0;
}

bool InsideImage(UINT64 Address) {
  UINT64 Base = (UINT64)(UINTN)Guard.Image->Base;
  return Address >= Base && Address - Base < Guard.Image->Layout.SizeOfImage;
}

VOID PassOn(int Signal, siginfo_t* Info) {
  for (UINTN Index = 0; Index < Guard.Installed; ++Index) {
    if (kGuardedSignals[Index] == Signal) sigaction(Signal, &Guard.Previous[Index], NULL);
  }
  // A hardware fault repeats when the instruction is retried and reaches the previous
  // handler then; a trap or a sent signal does not, so it is raised again.
  if (Info->si_code <= 0 || Signal == SIGTRAP || Signal == SIGSYS) raise(Signal);
}

#if defined(__SANITIZE_ADDRESS__)
#define RUN_GUARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUN_GUARD_ASAN 1
#endif
#endif

[[noreturn]] VOID LeaveRun() { siglongjmp(Guard.Jump, 1); }

#if defined(RUN_GUARD_ASAN)
// Before a call that does not return the sanitizer takes the bounds of the stack it runs
// on; on the signal stack it asks the C library for the main stack's, which reads
// /proc/self/maps, a system call the run does not allow. So Abandon is not declared as not
// returning, and it first moves to the top of the services' stack when that is cut from the
// main stack, whose bounds the sanitizer knows; whatever ran there is abandoned with the
// run.
// The jump is called through a pointer the compiler cannot follow, or it would find for
// itself that Abandon does not return.
VOID (*volatile Leave)() = LeaveRun;

__attribute__((noinline)) VOID Abandon(const RUN_STOP& Why) {
  Guard.Stop = Why;
  VOID (*Jump)() = Leave;
  if (Guard.GivenServiceStack != NULL) {
    UINT8* Top = Guard.GivenServiceStack->Bytes + SERVICE_STACK_BYTES;
    asm volatile("movq %0, %%rsp\n\tcall *%1" : : "r"(Top), "r"(Jump) : "memory");
  }
  Jump();
}
#else
[[noreturn]] VOID Abandon(const RUN_STOP& Why) {
  Guard.Stop = Why;
  LeaveRun();
}
#endif

// Leaves the image's stack by way of the handler: the trap below reaches it on the signal
// stack with the stop pending. Not declared as not returning, since the sanitizer's
// bookkeeping before such a call cannot tell the image's stack for one.
VOID StopFromHandler(const RUN_STOP& Why) {
  Guard.Pending = Why;
  Guard.StopPending = 1;
  __builtin_trap();
}

VOID SetTimer(UINT64 Microseconds) {
  if (Guard.TimeLimitSeconds == 0) return;
  Guard.TimerSet = 1;
  struct itimerval Timer = {};
  Timer.it_value.tv_sec = (time_t)(Microseconds / 1000000);
  Timer.it_value.tv_usec = (suseconds_t)(Microseconds % 1000000);
  setitimer(ITIMER_REAL, &Timer, NULL);
}

// The remaining time of the limit, with the timer stopped.
UINT64 StopTimer() {
  if (Guard.TimeLimitSeconds == 0) return 0;
  struct itimerval Left = {};
  struct itimerval Off = {};
  setitimer(ITIMER_REAL, &Off, &Left);
  Guard.TimerSet = 0;
  if (Guard.Expired) return 0;
  return (UINT64)Left.it_value.tv_sec * 1000000 + (UINT64)Left.it_value.tv_usec;
}

UINT64 Microseconds(clockid_t Clock) {
  struct timespec Now = {};
  clock_gettime(Clock, &Now);
  return (UINT64)Now.tv_sec * 1000000 + (UINT64)Now.tv_nsec / 1000;
}

UINT64 MonotonicMicroseconds() { return Microseconds(CLOCK_MONOTONIC); }

// A call's start is read from the coarse clock, which a call into the image can afford (a
// few nanoseconds where the fine one costs tens); it may lag the fine one by up to its
// resolution, so that much is added, and a call is never stopped before its limit, only
// up to that much after it.
UINT64 CallStartMicroseconds() { return Microseconds(CLOCK_MONOTONIC_COARSE) + Guard.CoarseLagMicroseconds; }

// The coarse clock's resolution, rounded up to whole microseconds; a second when it cannot
// be read, which only makes a limit stop a call later.
UINT64 CoarseLagMicroseconds() {
  struct timespec Resolution = {};
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &Resolution) != 0) return 1000000;
  return (UINT64)Resolution.tv_sec * 1000000 + ((UINT64)Resolution.tv_nsec + 999) / 1000;
}

// The limit of the call under way, from its start; the timer runs whether or not it did.
VOID StartCallLimit() {
  Guard.Expired = 0;
  if (Guard.TimeLimitSeconds != 0) Guard.CallStartMicroseconds = CallStartMicroseconds();
  Guard.Armed = 1;
  // A timer that fires before this store found no call and was not set again.
  if (!Guard.TimerSet) SetTimer((UINT64)Guard.TimeLimitSeconds * 1000000);
}

// FALSE, with the timer set again for the rest, while the call under way has time left.
bool CallLimitPassed() {
  UINT64 Limit = (UINT64)Guard.TimeLimitSeconds * 1000000;
  UINT64 Now = MonotonicMicroseconds();
  UINT64 Spent = Now > Guard.CallStartMicroseconds ? Now - Guard.CallStartMicroseconds : 0;
  if (Spent >= Limit) return true;
  SetTimer(Limit - Spent);
  return false;
}

// The stack holds what the image cannot be trusted with: read it without faulting.
bool ReadStackWord(UINT64 Address, UINT64* Word) {
  struct iovec Local = {Word, sizeof *Word};
  struct iovec Remote = {(VOID*)(UINTN)Address, sizeof *Word};
  return process_vm_readv(getpid(), &Local, 1, &Remote, 1, 0) == (ssize_t)sizeof *Word;
}

// Control reached Rip outside the image while the image ran. After a call, the return
// address on the stack names the call; after a jump or a return nothing does.
RUN_STOP LeftImage(UINT64 Rip, UINT64 Rsp) {
  RUN_STOP Why = {};
  Why.Kind = RUN_STOP_LEFT_IMAGE;
  Why.Address = Rip;
  UINT64 Return = 0;
  if (ReadStackWord(Rsp, &Return)) Why.OffsetKnown = CallSiteOf(*Guard.Image, (const VOID*)(UINTN)Return, &Why.ImageOffset);
  return Why;
}

RUN_STOP TimeLimit() {
  RUN_STOP Why = {};
  Why.Kind = RUN_STOP_TIME_LIMIT;
  Why.Number = Guard.TimeLimitSeconds;
  if (Guard.Scope == TIME_LIMIT_EACH_CALL) Why.Detail = "one call";
  return Why;
}

// A service ends the run itself as it returns; elsewhere in efirun's code the image is
// given control back before the stop.
VOID OnTimer(UINT64 Rip) {
  if (Guard.Scope == TIME_LIMIT_EACH_CALL && !Guard.Expired && !CallLimitPassed()) return;
  Guard.Expired = 1;
  if (Guard.InService) return;
  if (!InsideImage(Rip)) {
    SetTimer(kRetryMicroseconds);
    return;
  }
  RUN_STOP Why = TimeLimit();
  Why.OffsetKnown = true;
  Why.ImageOffset = Rip - (UINT64)(UINTN)Guard.Image->Base;
  Abandon(Why);
}

VOID HandleSignal(int Signal, siginfo_t* Info, VOID* RawContext) {
  ucontext_t* Context = (ucontext_t*)RawContext;
  greg_t* Registers = Context->uc_mcontext.gregs;
  UINT64 Rip = (UINT64)Registers[REG_RIP];
  if (Signal == SIGALRM) Guard.TimerSet = 0;
  if (!Guard.Armed) {
    if (Signal != SIGALRM) PassOn(Signal, Info);
    return;
  }
  if (Signal == SIGALRM) {
    OnTimer(Rip);
    return;
  }
  if (Signal == SIGILL && Guard.StopPending) {
    Guard.StopPending = 0;
    Abandon(Guard.Pending);
  }
  if (!InsideImage(Rip)) {
    // A fault in a service is efirun's own; elsewhere the image sent control away.
    if (Guard.InService) {
      PassOn(Signal, Info);
      return;
    }
    Abandon(LeftImage(Rip, (UINT64)Registers[REG_RSP]));
  }
  UINT64 Rva = Rip - (UINT64)(UINTN)Guard.Image->Base;
  PORT_INSTRUCTION Instruction;
  if (Signal == SIGSEGV &&
      DecodePortInstruction((const UINT8*)(UINTN)Rip, CodeBytesAt(Guard.Image->Layout, Rva), &Instruction)) {
    UINT64 Rax = (UINT64)Registers[REG_RAX];
    ExecutePortInstruction(&Instruction, &Rax, (UINT64)Registers[REG_RDX], Guard.Ports);
    PortInstructionDone(Instruction, Rax, (UINT64)Registers[REG_RDX], Rva);
    Registers[REG_RAX] = (greg_t)Rax;
    Registers[REG_RIP] = (greg_t)(Rip + Instruction.Length);
    return;
  }
  RUN_STOP Why = {};
  Why.Kind = RUN_STOP_SIGNAL;
  Why.OffsetKnown = true;
  Why.Signal = Signal;
  Why.Code = Info->si_code;
  Why.Address = (UINT64)(UINTN)Info->si_addr;
  Why.Access = (UINT64)Registers[REG_ERR] & (RUN_ACCESS_WRITE | RUN_ACCESS_FETCH);
  Why.Guard = StackGuardAt(Why.Address);
  // A breakpoint and a system call report the address after their instruction.
  if (Signal == SIGTRAP && Info->si_code == SI_KERNEL && Rva > 0 && CodeBytesAt(Guard.Image->Layout, Rva - 1) != 0 &&
      *(const UINT8*)(UINTN)(Rip - 1) == 0xCC) {
    --Rva;
  }
  if (Signal == SIGSYS && Rva >= SYSCALL_LENGTH) {
    Why.Kind = RUN_STOP_SYSTEM_CALL;
    Why.Number = (UINT64)Info->si_syscall;
    Rva -= SYSCALL_LENGTH;
  }
  Why.ImageOffset = Rva;
  Abandon(Why);
}

VOID OnSignal(int Signal, siginfo_t* Info, VOID* RawContext) {
  ClearHostFlags();
  // Counted down again when the handler returns; a stop leaves through GuardedCall, which
  // clears it.
  ++Guard.InHandler;
  HandleSignal(Signal, Info, RawContext);
  --Guard.InHandler;
}

// Keeps an alternate stack that is already there (a sanitizer's), so that a stack
// overflow in the image still reaches the handler.
bool EnsureAltStack() {
  stack_t Current;
  if (sigaltstack(NULL, &Current) == 0 && (Current.ss_flags & SS_DISABLE) == 0) return true;
  VOID* Memory = mmap(NULL, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) return false;
  stack_t Stack = {};
  Stack.ss_sp = Memory;
  Stack.ss_size = kAltStackSize;
  if (sigaltstack(&Stack, NULL) != 0) {
    munmap(Memory, kAltStackSize);
    return false;
  }
  Guard.AltStack = Memory;
  return true;
}

bool MapServiceStack(SERVICE_STACK* Given) {
  if (Given != NULL) {
    if (mprotect(Given->Bytes, IMAGE_STACK_PAGE, PROT_NONE) != 0) return false;
    Guard.GivenServiceStack = Given;
    EfirunServiceStackTop = Given->Bytes + SERVICE_STACK_BYTES;
    return true;
  }
  VOID* Memory = mmap(NULL, kServiceStackMapping, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Memory == MAP_FAILED) return false;
  UINT8* Bytes = (UINT8*)Memory;
  if (mprotect(Bytes + IMAGE_STACK_PAGE, kServiceStackSize, PROT_READ | PROT_WRITE) != 0) {
    munmap(Memory, kServiceStackMapping);
    return false;
  }
  Guard.ServiceStack = Bytes;
  EfirunServiceStackTop = Bytes + IMAGE_STACK_PAGE + kServiceStackSize;
  return true;
}

bool InstallHandlers() {
  struct sigaction Action = {};
  Action.sa_sigaction = OnSignal;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&Action.sa_mask);
  UINTN Count = Guard.TimeLimitSeconds != 0 ? kGuardedSignalCount : kGuardedSignalCount - 1;
  for (Guard.Installed = 0; Guard.Installed < Count; ++Guard.Installed) {
    if (sigaction(kGuardedSignals[Guard.Installed], &Action, &Guard.Previous[Guard.Installed]) != 0) return false;
  }
  return true;
}

}  // namespace

IMAGE_STACK* MapImageStack() {
  UINTN Size = kStackSurround + sizeof(IMAGE_STACK) + kStackSurround;
  VOID* Memory = mmap(NULL, Size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Memory == MAP_FAILED) return NULL;
  UINT8* Stack = (UINT8*)Memory + kStackSurround;
  if (mprotect(Stack, sizeof(IMAGE_STACK), PROT_READ | PROT_WRITE) != 0) {
    munmap(Memory, Size);
    return NULL;
  }
  return (IMAGE_STACK*)(VOID*)Stack;
}

VOID UnmapImageStack(IMAGE_STACK* Stack) {
  if (Stack != NULL) munmap((UINT8*)Stack - kStackSurround, kStackSurround + sizeof(IMAGE_STACK) + kStackSurround);
}

bool InstallRunGuard(const LOADED_IMAGE* Image, const HOST_PORT_DEVICE* Ports, IMAGE_STACK* Stack,
                     UINT32 TimeLimitSeconds, std::string* Error, TIME_LIMIT_SCOPE Scope,
                     SERVICE_STACK* ServiceStack) {
  Guard.Image = Image;
  Guard.Ports = Ports;
  Guard.Armed = 0;
  Guard.InService = 0;
  Guard.Expired = 0;
  Guard.TimeLimitSeconds = TimeLimitSeconds;
  Guard.Scope = Scope;
  Guard.TimerSet = 0;
  Guard.RemainingMicroseconds = (UINT64)TimeLimitSeconds * 1000000;
  Guard.CoarseLagMicroseconds = CoarseLagMicroseconds();
  const char* Failed = NULL;
  if (sigprocmask(SIG_SETMASK, NULL, &Guard.Mask) != 0) {
    Failed = "cannot read the signal mask";
  } else if (!EnsureAltStack()) {
    Failed = "cannot set up the signal stack";
  } else if (!InstallHandlers()) {
    Failed = "cannot install the fault handlers";
  } else {
    Guard.Stack = Stack;
    if (!ProtectGuardPages(PROT_NONE)) {
      Failed = "cannot protect the guard pages of the image's stack";
    } else if (!MapServiceStack(ServiceStack)) {
      Failed = "cannot map the services' stack";
    }
  }
  if (Failed == NULL && TrapSystemCallsFrom((UINT64)(UINTN)Image->Mapping, Image->MappingSize, Error)) return true;
  if (Failed != NULL) *Error = std::string(Failed) + ": " + std::strerror(errno);
  std::string Ignored;
  RemoveRunGuard(&Ignored);
  return false;
}

bool RemoveRunGuard(std::string* Error) {
  bool Restored = true;
  // A timer left running between calls would reach SIGALRM's previous owner.
  if (Guard.TimerSet) StopTimer();
  if (Guard.Stack != NULL) {
    Restored = ProtectGuardPages(PROT_READ | PROT_WRITE);
    if (!Restored) *Error = std::string("cannot give the image's stack back its protection: ") + std::strerror(errno);
    Guard.Stack = NULL;
  }
  for (UINTN Index = Guard.Installed; Index > 0; --Index) {
    sigaction(kGuardedSignals[Index - 1], &Guard.Previous[Index - 1], NULL);
  }
  Guard.Installed = 0;
  EfirunServiceStackTop = NULL;
  if (Guard.GivenServiceStack != NULL) {
    if (mprotect(Guard.GivenServiceStack->Bytes, IMAGE_STACK_PAGE, PROT_READ | PROT_WRITE) != 0) {
      Restored = false;
      *Error = std::string("cannot give the services' stack back its protection: ") + std::strerror(errno);
    }
    Guard.GivenServiceStack = NULL;
  }
  if (Guard.ServiceStack != NULL) {
    munmap(Guard.ServiceStack, kServiceStackMapping);
    Guard.ServiceStack = NULL;
  }
  if (Guard.AltStack != NULL) {
    stack_t Disabled = {};
    Disabled.ss_flags = SS_DISABLE;
    sigaltstack(&Disabled, NULL);
    munmap(Guard.AltStack, kAltStackSize);
    Guard.AltStack = NULL;
  }
  Guard.Image = NULL;
  Guard.Ports = NULL;
  return Restored;
}

bool GuardedCall(const VOID* Function, const UINT64 (&Arguments)[4], UINT64* Result, RUN_STOP* Stop,
                 const UINT64* StackArguments, UINTN StackCount) {
  // The trampoline writes the rest of the record before anything reads it; clearing its
  // 520 bytes cost each call about 70 instructions.
  IMAGE_CALL& Call = Guard.Call;
  Call.Function = (UINT64)(UINTN)Function;
  for (UINTN Index = 0; Index < 4; ++Index) Call.Arguments[Index] = Arguments[Index];
  if (StackCount > IMAGE_STACK_ARGUMENTS) StackCount = IMAGE_STACK_ARGUMENTS;
  // The home area goes below the arguments, which keep the stack 16-byte aligned.
  UINT64* Above = (UINT64*)(VOID*)(StackEnd() - ((StackCount * sizeof(UINT64) + 15) & ~(UINTN)15));
  for (UINTN Index = 0; Index < StackCount; ++Index) Above[Index] = StackArguments[Index];
  Call.StackTop = (UINT64)(UINTN)Above;
  Guard.StackTop = StackEnd();
  if (sigsetjmp(Guard.Jump, 0) != 0) {
    sigprocmask(SIG_SETMASK, &Guard.Mask, NULL);
    Guard.Armed = 0;
    Guard.InService = 0;
    Guard.InHandler = 0;
    Guard.StopPending = 0;
    Guard.RemainingMicroseconds = StopTimer();
    Guard.StackTop = NULL;
    *Stop = Guard.Stop;
    return false;
  }
  if (Guard.Scope == TIME_LIMIT_EACH_CALL) {
    StartCallLimit();
  } else {
    Guard.Armed = 1;
    // A limit used up in an earlier call stops this one at its first instruction.
    SetTimer(Guard.RemainingMicroseconds != 0 ? Guard.RemainingMicroseconds : 1);
  }
  UINT64 Returned = EfirunCallImage(&Call);
  const char* NotKept = RegisterNotKept(Call);
  if (NotKept != NULL) {
    RUN_STOP Why = {};
    Why.Kind = RUN_STOP_NOT_KEPT;
    Why.Detail = NotKept;
    Why.OffsetKnown = true;
    Why.ImageOffset = Call.Function - (UINT64)(UINTN)Guard.Image->Base;
    Abandon(Why);
  }
  Guard.Armed = 0;
  if (Guard.Scope == TIME_LIMIT_ALL_CALLS) Guard.RemainingMicroseconds = StopTimer();
  Guard.StackTop = NULL;
  *Result = Returned;
  return true;
}

SERVICE_SCOPE::SERVICE_SCOPE(const VOID* Caller) : ReturnAddress(Caller) {
  Guard.InService = 1;
}

SERVICE_SCOPE::~SERVICE_SCOPE() {
  Guard.InService = 0;
  if (Guard.Armed && Guard.Expired) StopService(TimeLimit(), ReturnAddress);
}

const UINT8* GuardedStackTop() { return Guard.Armed ? Guard.StackTop : NULL; }

VOID StopService(RUN_STOP Why, const VOID* ReturnAddress) {
  if (!Guard.Armed) {
    std::fprintf(stderr, "efirun: the image stopped outside a guarded call\n");
    std::abort();
  }
  Why.OffsetKnown = CallSiteOf(*Guard.Image, ReturnAddress, &Why.ImageOffset);
  Abandon(Why);
  __builtin_unreachable();  // a sanitizer's build does not declare Abandon as not returning
}

bool ImageCodeRunning() { return Guard.Armed && !Guard.InService && Guard.InHandler == 0; }

VOID StopEscapedControl(const char* What) {
  RUN_STOP Why = {};
  Why.Kind = RUN_STOP_LEFT_IMAGE;
  Why.Detail = What;
  StopFromHandler(Why);
}
