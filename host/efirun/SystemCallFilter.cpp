#include "host/efirun/SystemCallFilter.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

constexpr UINT32 kIpLow = offsetof(struct seccomp_data, instruction_pointer);
constexpr UINT32 kIpHigh = kIpLow + 4;

sock_filter Load(UINT32 Offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Offset); }
sock_filter Jump(UINT16 Test, UINT32 Value, UINT8 IfTrue, UINT8 IfFalse) {
  return BPF_JUMP(BPF_JMP | Test | BPF_K, Value, IfTrue, IfFalse);
}
sock_filter Return(UINT32 Action) { return BPF_STMT(BPF_RET | BPF_K, Action); }

}  // namespace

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
