/*
 * Reports on stderr and returns the exit status; ending the program is left to the caller.
 */
#include "host/options/UsageError.h"

#include <cstdio>

int ReportUsageError(const char* Tool, const std::string& Reason) {
  std::fprintf(stderr, "%s: %s\nsee '%s --help'\n", Tool, Reason.c_str(), Tool);
  return EXIT_USAGE_ERROR;
}
