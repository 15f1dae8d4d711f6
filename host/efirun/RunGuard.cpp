#include "host/efirun/RunGuard.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>

#include "host/efirun/PortInstruction.h"

namespace {

const int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr UINTN kGuardedSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
// Large enough for a sanitizer's handler too, should it run on this stack.
constexpr UINTN kAltStackSize = 256 * 1024;

// Signal handlers receive no context argument, so the guard lives in process-wide
// state, set up and torn down around each run.
struct GUARD_STATE {
  const LOADED_IMAGE* Image;
  const HOST_PORT_DEVICE* Ports;
  struct sigaction Previous[kGuardedSignalCount];
  VOID* AltStack;
  sigjmp_buf Jump;
  volatile sig_atomic_t Armed;
  RUN_STOP Stop;
};
GUARD_STATE Guard;

// Bytes of executable image memory readable at Rva, 0 when Rva is not in code.
UINTN CodeBytesAt(UINT64 Rva) {
  for (const PE_SECTION& Section : Guard.Image->Layout.Sections) {
    if ((Section.Characteristics & (PE_SECTION_EXECUTE | PE_SECTION_CODE)) == 0) continue;
    if (Rva >= Section.Rva && Rva - Section.Rva < Section.LoadedSize) return Section.Rva + Section.LoadedSize - Rva;
  }
  return 0;
}

VOID PassOn(int Signal, siginfo_t* Info) {
  for (UINTN Index = 0; Index < kGuardedSignalCount; ++Index) {
    if (kGuardedSignals[Index] == Signal) sigaction(Signal, &Guard.Previous[Index], NULL);
  }
  // A hardware fault repeats when the instruction is retried and reaches the previous
  // handler then; a trap or a sent signal does not, so it is raised again.
  if (Info->si_code <= 0 || Signal == SIGTRAP) raise(Signal);
}

VOID OnFault(int Signal, siginfo_t* Info, VOID* RawContext) {
  ucontext_t* Context = (ucontext_t*)RawContext;
  greg_t* Registers = Context->uc_mcontext.gregs;
  UINT64 Rip = (UINT64)Registers[REG_RIP];
  UINT64 Base = Guard.Image != NULL ? (UINT64)(UINTN)Guard.Image->Base : 0;
  bool Inside = Guard.Image != NULL && Rip >= Base && Rip - Base < Guard.Image->Layout.SizeOfImage;
  if (!Guard.Armed || !Inside) {
    PassOn(Signal, Info);
    return;
  }
  UINT64 Rva = Rip - Base;
  PORT_INSTRUCTION Instruction;
  if (Signal == SIGSEGV && DecodePortInstruction((const UINT8*)(UINTN)Rip, CodeBytesAt(Rva), &Instruction)) {
    UINT64 Rax = (UINT64)Registers[REG_RAX];
    ExecutePortInstruction(&Instruction, &Rax, (UINT64)Registers[REG_RDX], Guard.Ports);
    Registers[REG_RAX] = (greg_t)Rax;
    Registers[REG_RIP] = (greg_t)(Rip + Instruction.Length);
    return;
  }
  // A breakpoint reports the address after its int3; the crash names the int3 itself.
  if (Signal == SIGTRAP && Info->si_code == SI_KERNEL && Rva > 0 && CodeBytesAt(Rva - 1) != 0 &&
      *(const UINT8*)(UINTN)(Rip - 1) == 0xCC) {
    --Rva;
  }
  Guard.Stop = RUN_STOP{RUN_STOP_CRASH, Signal, Rva, NULL};
  siglongjmp(Guard.Jump, 1);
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

}  // namespace

bool InstallRunGuard(const LOADED_IMAGE* Image, const HOST_PORT_DEVICE* Ports, std::string* Error) {
  Guard.Image = Image;
  Guard.Ports = Ports;
  Guard.Armed = 0;
  if (!EnsureAltStack()) {
    *Error = "cannot set up the signal stack";
    return false;
  }
  struct sigaction Action = {};
  Action.sa_sigaction = OnFault;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&Action.sa_mask);
  for (UINTN Index = 0; Index < kGuardedSignalCount; ++Index) {
    if (sigaction(kGuardedSignals[Index], &Action, &Guard.Previous[Index]) != 0) {
      *Error = "cannot install the fault handlers";
      return false;
    }
  }
  return true;
}

VOID RemoveRunGuard() {
  for (UINTN Index = 0; Index < kGuardedSignalCount; ++Index) {
    sigaction(kGuardedSignals[Index], &Guard.Previous[Index], NULL);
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
}

bool GuardedCall(VOID (*Body)(VOID* Context), VOID* Context, RUN_STOP* Stop) {
  if (sigsetjmp(Guard.Jump, 1) != 0) {
    Guard.Armed = 0;
    *Stop = Guard.Stop;
    return false;
  }
  Guard.Armed = 1;
  Body(Context);
  Guard.Armed = 0;
  return true;
}

VOID StopRun(const RUN_STOP& Stop) {
  if (!Guard.Armed) {
    std::fprintf(stderr, "efirun: the image stopped outside a guarded call\n");
    std::abort();
  }
  Guard.Stop = Stop;
  siglongjmp(Guard.Jump, 1);
}
