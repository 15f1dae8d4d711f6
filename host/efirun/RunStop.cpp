/*
 * Turns the facts of a stopped run into one line of text. DescribeRunStop chooses the wording by
 * the kind of stop. For a signal it goes through SignalFault, and a SIGSEGV goes on through
 * MemoryFault to Place, which names the spot in the image, the stack guards or the memory outside.
 * AtOffset then adds the instruction, call or function concerned. The functions keep no state
 * between calls and only read the stop and the image layout, so the same facts give the same line.
 */
#include "host/efirun/RunStop.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/efirun/ImageSections.h"

namespace {

// Addresses this low are the image's own numbers, the same in every run, not host memory.
constexpr UINT64 kNullPageEnd = 0x10000;

// Formats into a fixed buffer: vsnprintf cuts the result at 255 characters and still terminates
// it, so a long service name shortens the text and cannot overrun the buffer.
std::string Text(const char* Format, ...) {
  char Buffer[256];
  va_list Arguments;
  va_start(Arguments, Format);
  std::vsnprintf(Buffer, sizeof Buffer, Format, Arguments);
  va_end(Arguments);
  return Buffer;
}

struct SIGNAL_FAULT {
  int Signal;
  const char* What;
};
// SIGSEGV has no entry because its text depends on the address and the access; SignalFault sends
// it to MemoryFault before it searches here.
const SIGNAL_FAULT kSignalFaults[] = {
    {SIGILL, "an invalid instruction (SIGILL)"},
    {SIGFPE, "an arithmetic fault (SIGFPE)"},
    {SIGTRAP, "a breakpoint (SIGTRAP)"},
    {SIGBUS, "a bus error (SIGBUS)"},
};

struct RIGHTS_NAME {
  int Protection;
  const char* Name;
};
// Entries are compared with the whole protection value, not bit by bit, so their order does not
// matter.
const RIGHTS_NAME kRightsNames[] = {
    {PROT_NONE, "no access"},
    {PROT_READ, "read-only"},
    {PROT_READ | PROT_WRITE, "read-write"},
    {PROT_READ | PROT_EXEC, "read-execute"},
    {PROT_READ | PROT_WRITE | PROT_EXEC, "read-write-execute"},
};

// The rights are worked out again from the section's flags through SectionProtection; the live
// mapping is not asked.
const char* RightsName(UINT32 Characteristics) {
  int Protection = SectionProtection(Characteristics);
  for (const RIGHTS_NAME& Entry : kRightsNames) {
    if (Entry.Protection == Protection) return Entry.Name;
  }
  return "no access";
}

// Section names come from the file: only printable characters are shown.
std::string SectionName(const PE_SECTION& Section) {
  std::string Name;
  // The loop ends only at a zero byte, so the name must be terminated.
  for (const char* Character = Section.Name; *Character != 0; ++Character) {
    // A byte of 0x80 or more becomes '?' whether char is signed or not: as a negative value it
    // fails the first test, as a positive one the second.
    Name += *Character >= 0x20 && *Character < 0x7F ? *Character : '?';
  }
  return Name.empty() ? "(unnamed)" : Name;
}

// The tests run from the most exact answer to the vaguest: a section, the headers, a gap in the
// image, a stack guard page, the null page, then anything else.
std::string Place(const RUN_STOP& Stop, const LOADED_IMAGE& Image) {
  UINT64 Base = (UINT64)(UINTN)Image.Base;
  // Comparing with Base first keeps the subtraction from wrapping. With Base 0x140000000 and
  // SizeOfImage 0x5000, address 0x140001234 gives RVA 0x1234, while 0x140005000 is already
  // outside.
  if (Stop.Address >= Base && Stop.Address - Base < Image.Layout.SizeOfImage) {
    UINT64 Rva = Stop.Address - Base;
    const PE_SECTION* Section = SectionAt(Image.Layout, Rva);
    if (Section != NULL) {
      return Text("RVA 0x%llX in section %s (%s)", (unsigned long long)Rva, SectionName(*Section).c_str(),
                  RightsName(Section->Characteristics));
    }
    if (Rva < Image.Layout.SizeOfHeaders) return Text("RVA 0x%llX in the headers (read-only)", (unsigned long long)Rva);
    return Text("RVA 0x%llX, which no section covers (no access)", (unsigned long long)Rva);
  }
  if (Stop.Guard == STACK_GUARD_BELOW) return "the guard page below the image's stack (a stack overflow)";
  if (Stop.Guard == STACK_GUARD_ABOVE) return "the guard page above the image's stack";
  if (Stop.Address < kNullPageEnd) return Text("address 0x%llX in the null page", (unsigned long long)Stop.Address);
  // SEGV_ACCERR means that a mapping exists but refuses the access; any other code is reported as
  // unmapped.
  return Stop.Code == SEGV_ACCERR ? "protected memory outside the image" : "unmapped memory outside the image";
}

std::string MemoryFault(const RUN_STOP& Stop, const LOADED_IMAGE& Image) {
  // A general-protection fault reports no address: a privileged instruction or a
  // non-canonical address.
  if (Stop.Code == SI_KERNEL) return "a privileged instruction or a general-protection fault (SIGSEGV)";
  // Fetch is tested before write, and a read is what remains when neither bit is set: 0x14 is a
  // fetch, 0x06 a write and 0x04 a read.
  const char* Verb = (Stop.Access & RUN_ACCESS_FETCH) != 0   ? "an instruction fetch from"
                     : (Stop.Access & RUN_ACCESS_WRITE) != 0 ? "a write to"
                                                             : "a read of";
  return std::string(Verb) + " " + Place(Stop, Image) + " (SIGSEGV)";
}

std::string SignalFault(const RUN_STOP& Stop, const LOADED_IMAGE& Image) {
  if (Stop.Signal == SIGSEGV) return MemoryFault(Stop, Image);
  for (const SIGNAL_FAULT& Entry : kSignalFaults) {
    if (Entry.Signal == Stop.Signal) return Entry.What;
  }
  return Text("signal %d", Stop.Signal);
}

// Only addresses below kNullPageEnd are printed: a call through a null pointer shows as "address
// 0x0", while 0x10000 and above get the general wording.
std::string Destination(UINT64 Address) {
  if (Address < kNullPageEnd) return Text("address 0x%llX", (unsigned long long)Address);
  return "an address outside it";
}

// The text begins with a space, so callers append it directly to a word.
std::string AtOffset(const RUN_STOP& Stop) {
  if (!Stop.OffsetKnown) return " at an image offset that is not known";
  return Text(" at image offset 0x%llX", (unsigned long long)Stop.ImageOffset);
}

}  // namespace

std::string DescribeRunStop(const RUN_STOP& Stop, const LOADED_IMAGE& Image) {
  // Each kind reads only its own fields. Where Service or Detail is appended without a test it
  // must not be NULL, since a std::string cannot be built from or joined to a null pointer.
  switch (Stop.Kind) {
    case RUN_STOP_SIGNAL:
      return "the image faulted: " + SignalFault(Stop, Image) + AtOffset(Stop);
    case RUN_STOP_SYSTEM_CALL:
      return Text("the image faulted: a system call (number %llu)", (unsigned long long)Stop.Number) + AtOffset(Stop);
    case RUN_STOP_LEFT_IMAGE:
      // Detail decides first, then the offset: without a known offset the line speaks of a jump or
      // a return, and with one it speaks of a call at that offset.
      if (Stop.Detail != NULL) {
        return std::string("the image faulted: control left the image for efirun's own code, which ") + Stop.Detail +
               "; the instruction is not known";
      }
      if (!Stop.OffsetKnown) {
        return "the image faulted: control left the image by a jump or a return to " + Destination(Stop.Address) +
               "; the instruction is not known";
      }
      return "the image faulted: control left the image by a call to " + Destination(Stop.Address) + AtOffset(Stop);
    case RUN_STOP_TIME_LIMIT:
      // Number 10 with Detail "one call" gives "time limit of 10 s for one call; stopped"; a NULL
      // Detail leaves out " for " as well.
      return Text("the image ran past the time limit of %llu s%s%s; stopped", (unsigned long long)Stop.Number,
                  Stop.Detail != NULL ? " for " : "", Stop.Detail != NULL ? Stop.Detail : "") +
             AtOffset(Stop);
    case RUN_STOP_SERVICE:
      return std::string("the image called boot service ") + Stop.Service + ", which efirun does not provide," +
             AtOffset(Stop);
    case RUN_STOP_BAD_POINTER:
      return std::string("the image faulted: ") + Stop.Service + " was given " + Stop.Detail + AtOffset(Stop);
    case RUN_STOP_MISALIGNED_CALL:
      // A console function's name says whose it is; a bare name is a boot service's.
      return std::string("the image faulted: it called ") +
             (std::strchr(Stop.Service, '>') != NULL ? "" : "boot service ") + Stop.Service +
             " with its stack not 16-byte aligned" + AtOffset(Stop);
    case RUN_STOP_TPL_RULE: {
      // The limit is tested first, so a request for 40 is reported as too high whatever the
      // current level. Otherwise the direction tells which rule broke: 4 asked at level 8 would
      // lower it, 16 asked at level 8 would raise it.
      const char* Why = Stop.Number > TPL_HIGH_LEVEL ? "asks for a level above TPL_HIGH_LEVEL (31)"
                        : Stop.Number < Stop.Tpl     ? "would lower the level"
                                                     : "would raise the level";
      return Text("the image faulted: %s(%llu) at TPL %llu %s", Stop.Service, (unsigned long long)Stop.Number,
                  (unsigned long long)Stop.Tpl, Why) +
             AtOffset(Stop);
    }
    case RUN_STOP_TPL_KEPT:
      return Text("the image faulted: a function returned at TPL %llu, not at TPL %llu where it was called; the "
                  "function is",
                  (unsigned long long)Stop.Tpl, (unsigned long long)Stop.Number) +
             AtOffset(Stop);
    case RUN_STOP_POOL:
      // With no service to name, the offset is that of the returning function and stands in the
      // middle of the sentence.
      if (Stop.Service == NULL) return std::string("the image faulted: ") + Stop.Detail + "; found as the function" + AtOffset(Stop) + " returned";
      return std::string("the image faulted: ") + Stop.Detail + "; found by " + Stop.Service + AtOffset(Stop);
    case RUN_STOP_NOT_KEPT:
      return std::string("the image faulted: a function returned with ") + Stop.Detail +
             " changed, which the calling convention keeps; the function is" + AtOffset(Stop);
  }
  // Reached only when Kind holds none of the enumerators, as each case above returns.
  return "the image stopped";
}
