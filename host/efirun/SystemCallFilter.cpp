#include "host/efirun/SystemCallFilter.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SYSTEM_CALL_FILTER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYSTEM_CALL_FILTER_ASAN 1
#endif
#endif

namespace {

constexpr UINT32 kIpLow = offsetof(struct seccomp_data, instruction_pointer);
constexpr UINT32 kIpHigh = kIpLow + 4;

sock_filter Load(UINT32 Offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Offset); }
sock_filter Jump(UINT16 Test, UINT32 Value, UINT8 IfTrue, UINT8 IfFalse) {
  return BPF_JUMP(BPF_JMP | Test | BPF_K, Value, IfTrue, IfFalse);
}
sock_filter Return(UINT32 Action) { return BPF_STMT(BPF_RET | BPF_K, Action); }

constexpr UINT32 kNumber = offsetof(struct seccomp_data, nr);
constexpr UINT32 kFirstArgument = offsetof(struct seccomp_data, args);  // its low half

// What the process still needs while it runs the image and after: memory for its own
// records, the signal handling of the guard and its timer, reading the image's stack, and
// ending. Reading or opening anything, starting anything, signalling another process are
// not among them.
const UINT32 kAllowed[] = {
    SYS_exit_group, SYS_exit,         SYS_rt_sigreturn, SYS_rt_sigprocmask, SYS_rt_sigaction, SYS_sigaltstack,
    SYS_setitimer,  SYS_getitimer,    SYS_clock_gettime, SYS_gettimeofday, SYS_mmap,          SYS_munmap,
    SYS_mprotect,   SYS_brk,          SYS_madvise,      SYS_mremap,        SYS_process_vm_readv, SYS_getpid,
    SYS_gettid,     SYS_tgkill,       SYS_fstat,        SYS_newfstatat,    SYS_futex,         SYS_restart_syscall,
    SYS_sched_yield,
};
constexpr UINTN kAllowedCount = sizeof kAllowed / sizeof kAllowed[0];

#if defined(SYSTEM_CALL_FILTER_ASAN)
struct CODE_RANGE {
  UINT64 Start;
  UINT64 End;
};

// The executable mappings of the sanitizers' shared runtimes, from /proc/self/maps, read
// while the process may still read. FALSE when there is none, or one a filter cannot take
// (crossing a 4 GiB line, whose halves it compares apart).
bool SanitizerCode(std::vector<CODE_RANGE>* Ranges) {
  std::ifstream Maps("/proc/self/maps");
  for (std::string Line; std::getline(Maps, Line);) {
    std::istringstream Fields(Line);
    std::string Span, Access, Offset, Device, Inode, File;
    if (!(Fields >> Span >> Access >> Offset >> Device >> Inode >> File) || Access.find('x') == std::string::npos) {
      continue;
    }
    std::string Base = File.substr(File.rfind('/') + 1);
    if (Base.rfind("libasan.so", 0) != 0 && Base.rfind("libubsan.so", 0) != 0) continue;
    CODE_RANGE Range = {};
    char* Dash = NULL;
    Range.Start = std::strtoull(Span.c_str(), &Dash, 16);
    if (*Dash != '-') return false;
    Range.End = std::strtoull(Dash + 1, NULL, 16);
    if (Range.Start >= Range.End || Range.Start >> 32 != (Range.End - 1) >> 32 || (UINT32)Range.End == 0) return false;
    Ranges->push_back(Range);
  }
  return !Ranges->empty();
}

// Allows each system call made from the sanitizers' own code: their runtime reads the
// process's maps as a stop leaves a stack, counts the CPUs and reports through system calls
// of its own, at any time.
VOID AllowCallsFrom(const std::vector<CODE_RANGE>& Ranges, std::vector<sock_filter>* Program) {
  for (const CODE_RANGE& Range : Ranges) {
    Program->push_back(Load(kIpHigh));
    Program->push_back(Jump(BPF_JEQ, (UINT32)(Range.Start >> 32), 0, 4));  // another high half: next range
    Program->push_back(Load(kIpLow));
    Program->push_back(Jump(BPF_JGE, (UINT32)Range.Start, 0, 2));          // below Start: next range
    Program->push_back(Jump(BPF_JGE, (UINT32)Range.End, 1, 0));            // at or past End: next range
    Program->push_back(Return(SECCOMP_RET_ALLOW));
  }
}
#endif

}  // namespace

// The system call instruction of EfirunWrite is the only one the restricted process may
// write from: text that efirun's code writes when control reached it from the image, by a
// jump the guard cannot see, goes through the C library's own and is trapped.
asm(R"(
    .text
    .globl EfirunWrite
    .type EfirunWrite, @function
EfirunWrite:
    endbr64
    movl $1, %eax
    syscall
efirun_write_done:
    ret
    .size EfirunWrite, .-EfirunWrite
    .section .note.GNU-stack,"",@progbits
    .text
)");
extern "C" __attribute__((visibility("hidden"))) const UINT8 efirun_write_done[];

bool TrapSystemCallsFrom(UINT64 Start, UINT64 Size, std::string* Error) {
  UINT64 End = Start + Size;  // the image lies far below the top of the address space
  UINT32 StartHigh = (UINT32)(Start >> 32), StartLow = (UINT32)Start;
  UINT32 EndHigh = (UINT32)(End >> 32), EndLow = (UINT32)End;
  // The instruction pointer is compared as two 32-bit halves: Start <= IP < End traps.
  sock_filter Program[] = {
      /* 0 */ Load(kIpHigh),
      /* 1 */ Jump(BPF_JGT, StartHigh, 3, 0),   // above Start's high half: check End
      /* 2 */ Jump(BPF_JEQ, StartHigh, 0, 8),   // below it: allow
      /* 3 */ Load(kIpLow),
      /* 4 */ Jump(BPF_JGE, StartLow, 0, 6),    // same high half, below Start: allow
      /* 5 */ Load(kIpHigh),
      /* 6 */ Jump(BPF_JGT, EndHigh, 4, 0),     // above End's high half: allow
      /* 7 */ Jump(BPF_JEQ, EndHigh, 0, 2),     // below it: trap
      /* 8 */ Load(kIpLow),
      /* 9 */ Jump(BPF_JGE, EndLow, 1, 0),      // at or past End: allow
      /* 10 */ Return(SECCOMP_RET_TRAP),
      /* 11 */ Return(SECCOMP_RET_ALLOW),
  };
  sock_fprog Filter = {(unsigned short)(sizeof Program / sizeof Program[0]), Program};
  // A process may install a filter without privileges once it gives up gaining any.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) != 0) {
    *Error = std::string("cannot install the system-call filter: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool GateStandardWrites(std::string* Error) {
#if defined(SYSTEM_CALL_FILTER_ASAN)
  // The sanitizer's runtime reports through a write of its own.
  (void)Error;
  return true;
#endif
  UINT64 WriteReturn = (UINT64)(UINTN)efirun_write_done;
  sock_filter Program[] = {
      /* 0 */ Load(kNumber),
      /* 1 */ Jump(BPF_JEQ, SYS_write, 3, 0),
      /* 2 */ Jump(BPF_JEQ, SYS_writev, 2, 0),
      /* 3 */ Jump(BPF_JEQ, SYS_pwrite64, 1, 0),
      /* 4 */ Jump(BPF_JEQ, SYS_pwritev, 0, 8),  // no write: allow
      /* 5 */ Load(kFirstArgument),
      /* 6 */ Jump(BPF_JEQ, 1, 1, 0),
      /* 7 */ Jump(BPF_JEQ, 2, 0, 5),             // another descriptor: allow
      /* 8 */ Load(kIpLow),
      /* 9 */ Jump(BPF_JEQ, (UINT32)WriteReturn, 0, 2),
      /* 10 */ Load(kIpHigh),
      /* 11 */ Jump(BPF_JEQ, (UINT32)(WriteReturn >> 32), 1, 0),
      /* 12 */ Return(SECCOMP_RET_TRAP),
      /* 13 */ Return(SECCOMP_RET_ALLOW),
  };
  sock_fprog Filter = {(unsigned short)(sizeof Program / sizeof Program[0]), Program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) != 0) {
    *Error = std::string("cannot gate the standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool RestrictSystemCalls(std::string* Error) {
  std::vector<sock_filter> Program;
#if defined(SYSTEM_CALL_FILTER_ASAN)
  // A sanitizer's build restricts everything but its runtime's own calls; one whose runtime
  // is linked into efirun (not a shared library of its own) goes without the restriction
  // and keeps the gate on the output.
  std::vector<CODE_RANGE> Ranges;
  if (!SanitizerCode(&Ranges)) return true;
  AllowCallsFrom(Ranges, &Program);
#endif
  UINT64 WriteReturn = (UINT64)(UINTN)efirun_write_done;
  Program.push_back(Load(kNumber));
  // write: from EfirunWrite, to descriptor 1 or 2.
  // Any other write is trapped.
  Program.push_back(Jump(BPF_JEQ, SYS_write, 0, 8));
  Program.push_back(Load(kIpLow));
  Program.push_back(Jump(BPF_JEQ, (UINT32)WriteReturn, 0, 5));
  Program.push_back(Load(kIpHigh));
  Program.push_back(Jump(BPF_JEQ, (UINT32)(WriteReturn >> 32), 0, 3));
  Program.push_back(Load(kFirstArgument));
  Program.push_back(Jump(BPF_JEQ, 1, 3 + (UINT8)kAllowedCount, 0));
  Program.push_back(Jump(BPF_JEQ, 2, 2 + (UINT8)kAllowedCount, 0));
  Program.push_back(Return(SECCOMP_RET_TRAP));
  for (UINTN Index = 0; Index < kAllowedCount; ++Index) {
    // Jumps past the rest of the list and the trap to the allowing return.
    Program.push_back(Jump(BPF_JEQ, kAllowed[Index], (UINT8)(kAllowedCount - Index), 0));
  }
  Program.push_back(Return(SECCOMP_RET_TRAP));
  Program.push_back(Return(SECCOMP_RET_ALLOW));
  sock_fprog Filter = {(unsigned short)Program.size(), Program.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) != 0) {
    *Error = std::string("cannot restrict the system calls: ") + std::strerror(errno);
    return false;
  }
  return true;
}
