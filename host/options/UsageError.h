// A usage error as the tools report it: one line naming it and a pointer to the help.
#pragma once
#include <string>

#define EXIT_USAGE_ERROR 2

// "TOOL: REASON" and "see 'TOOL --help'" on stderr; EXIT_USAGE_ERROR.
int ReportUsageError(const char* Tool, const std::string& Reason);
