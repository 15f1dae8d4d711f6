/*
 * Finds a command's flag rows by name in a product's table, and writes usage and input errors to
 * stderr, returning the exit status that goes with each.
 */
#include "host/devpath-tool/ToolCommand.h"

#include <cstdio>
#include <cstdlib>

#include "host/options/UsageError.h"

static_assert(EXIT_USAGE == EXIT_USAGE_ERROR, "devpath reports usage errors with the shared status");

// The reference points into Table's own row, so it must not outlive that row.
const std::vector<OPTION>& CommandOptions(const TOOL_COMMAND_TABLE& Table, const char* Name) {
  for (unsigned Row = 0; Row < Table.Count; ++Row) {
    if (std::string(Name) == Table.Rows[Row].Name) return Table.Rows[Row].Options;
  }
  std::fprintf(stderr, "devpath: no command %s in its table\n", Name);
  std::abort();
}

int UsageError(const std::string& Reason) { return ReportUsageError("devpath", Reason); }

int InputError(const char* Command, const std::string& Message) {
  std::fflush(stdout);
  // An empty Command drops its leading space too, giving "devpath: out of memory".
  std::fprintf(stderr, "devpath%s%s: %s\n", *Command != 0 ? " " : "", Command, Message.c_str());
  return EXIT_BAD_INPUT;
}

int OutOfMemory(const char* Command) { return InputError(Command, "out of memory"); }

