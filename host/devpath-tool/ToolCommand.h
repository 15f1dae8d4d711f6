// What every product of the devpath tool builds its commands on: the command record and
// its table, the exit statuses and the one-line reports. Each command parses its own
// arguments, converts through the library it is given (the host build, or the one inside an
// image) and returns the exit status: 0 success; 1 input that is not a device path or device
// path text, or input that could not be read, output that could not be written, memory that
// ran out; 2 usage error.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"
#include "host/options/OptionTable.h"

#define EXIT_OK 0
#define EXIT_BAD_INPUT 1
#define EXIT_USAGE 2

struct TOOL_COMMAND {
  const char* Name;
  const char* Synopsis;  // the arguments after the name, for the usage line
  const char* Help;      // indented lines describing the command, before its flags' lines
  int (*Run)(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
  // Its flags, in the order of its help: the command reads its arguments with these rows,
  // and its help prints their lines.
  std::vector<OPTION> Options;
  const char* After = "";  // lines after the flags' lines
};

// One product's commands, in the order of the usage text; a new command adds its row to
// its product's table.
struct TOOL_COMMAND_TABLE {
  const TOOL_COMMAND* Rows;
  unsigned Count;
};

// The flags of the command of that name in Table, which must hold it.
const std::vector<OPTION>& CommandOptions(const TOOL_COMMAND_TABLE& Table, const char* Name);

// The reason and a pointer to --help on stderr, and EXIT_USAGE.
int UsageError(const std::string& Reason);
// One line on stderr, after what stdout holds so far, and EXIT_BAD_INPUT.
int InputError(const char* Command, const std::string& Message);
// "out of memory" as InputError reports it (Command "" for the tool as a whole).
int OutOfMemory(const char* Command);
