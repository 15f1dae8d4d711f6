// The command line: efirun IMAGE [--cmos FILE] [--timeout SECONDS] [--interrupts]
// [--trace] [ACTION ...], ACTION = get|set|clear MASK.
#pragma once
#include <string>
#include <vector>

#include "host/efirun/TaskPriority.h"
#include "host/options/OptionTable.h"
#include "uefi/UefiBase.h"

enum FLAG_ACTION_KIND { FLAG_ACTION_GET, FLAG_ACTION_SET, FLAG_ACTION_CLEAR };

struct FLAG_ACTION {
  FLAG_ACTION_KIND Kind;
  UINT8 Mask;
};

struct COMMAND_LINE {
  std::string ImagePath;
  std::string CmosPath;  // empty: a zero-filled CMOS that is not kept
  std::vector<FLAG_ACTION> Actions;
  UINT32 TimeoutSeconds;  // the time the image may run in all
  TASK_PRIORITY_OPTIONS Options;  // --interrupts, --trace
  bool Help;
  bool Version;
};

#define EFIRUN_DEFAULT_TIMEOUT 10  // seconds

// What --help prints: the usage lines, each option's lines and the exit statuses.
std::string EfirunUsage();
// The options the command line takes, in the order of the help.
const std::vector<OPTION>& EfirunOptions();

// FALSE with a one-line reason for a usage error.
bool ParseCommandLine(int Count, char** Arguments, COMMAND_LINE* Line, std::string* Error);
