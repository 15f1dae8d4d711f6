// The input and output of the two conversion commands: one text from the argument or
// all of standard input, or one per line of a file or standard input.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Converts one input text to its result line (without '\n'), which replaces whatever Result
// held; FALSE with the one-line reason. A line it writes to stderr itself (a warning)
// starts with Where: "line 3: " for a line of --lines, "" otherwise.
typedef std::function<bool(const std::string& Input, const std::string& Where, std::string* Result, std::string* Why)>
    CONVERT_ONE;

// Without Lines, Positional is the one INPUT ('-': all of standard input, one final line
// end dropped). With Lines, it is at most one FILE (default '-'); each line gives one line
// of output, a bad line an empty one and its reason on stderr with its line number, and
// the run goes on (exit 1 at the end). Argument names INPUT in the usage errors.
int RunConversion(const char* Command, const char* Argument, bool Lines, const std::vector<std::string>& Positional,
                  const CONVERT_ONE& Convert);
