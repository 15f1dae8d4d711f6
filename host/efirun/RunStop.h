// Why a run of image code ended early: the facts the guard gathers where the run stopped,
// and the one line efirun reports for them.
#pragma once
#include <string>

#include "host/efirun/PeImage.h"

enum RUN_STOP_KIND {
  RUN_STOP_SIGNAL,        // an image instruction faulted: Signal, Code, Address, Access
  RUN_STOP_SYSTEM_CALL,   // the image made a system call: Number
  RUN_STOP_LEFT_IMAGE,    // control went outside the image, to Address; Detail what it did
                          // there when efirun's own code saw it, else NULL
  RUN_STOP_TIME_LIMIT,    // the time limit passed: Number seconds, Detail "one call" or NULL for all
  RUN_STOP_SERVICE,       // the image called a boot service efirun does not provide: Service
  RUN_STOP_BAD_POINTER,   // Service was given or returned a pointer it refuses: Detail
  RUN_STOP_NOT_KEPT,      // a function of the image returned without keeping Detail
  RUN_STOP_MISALIGNED_CALL,  // the image called Service with its stack misaligned
  RUN_STOP_TPL_RULE,      // Service (RaiseTPL or RestoreTPL) was asked for level Number at level Tpl
  RUN_STOP_TPL_KEPT,      // a function of the image returned at level Tpl, called at level Number
  RUN_STOP_POOL,          // misuse of the pool (Detail) found by Service, or as the function
                          // at ImageOffset returned when Service is NULL
};

// Where a memory fault hit the guard pages of the image's stack.
enum STACK_GUARD { STACK_GUARD_NONE, STACK_GUARD_BELOW, STACK_GUARD_ABOVE };

// Bits of the page-fault error code the kernel reports with SIGSEGV.
#define RUN_ACCESS_WRITE 0x02
#define RUN_ACCESS_FETCH 0x10

struct RUN_STOP {
  RUN_STOP_KIND Kind;
  bool OffsetKnown;
  UINT64 ImageOffset;   // the instruction that faulted, the call that led to the stop, or
                        // the function that returned
  int Signal;
  int Code;             // si_code of the signal
  UINT64 Address;       // the data address of a memory fault, or where control went
  UINT64 Access;        // RUN_ACCESS_* of a memory fault
  STACK_GUARD Guard;
  UINT64 Number;        // the system call, the seconds of the time limit, or a task priority level
  UINT64 Tpl;           // the task priority level at the stop
  const char* Service;
  const char* Detail;
};

// The report line, without the "efirun: " prefix. Addresses show as image offsets, or
// not at all when they lie outside the image, so that the line is the same in every run.
std::string DescribeRunStop(const RUN_STOP& Stop, const LOADED_IMAGE& Image);
