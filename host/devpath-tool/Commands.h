// The devpath tool's commands. Each command parses its own arguments, converts through the
// library it is given (the host build, or the one inside an image) and returns the exit
// status: 0 success; 1 input that is not a device path or device path text, or input that
// could not be read, output that could not be written, memory that ran out; 2 usage error.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"

#define EXIT_OK 0
#define EXIT_BAD_INPUT 1
#define EXIT_USAGE 2
// Only with --image: the image's library misused the pool it was given.
#define EXIT_POOL_FAULT 3

struct TOOL_COMMAND {
  const char* Name;
  const char* Synopsis;  // the arguments after the name, for the usage line
  const char* Help;      // indented lines describing the command and its flags
  int (*Run)(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
};

// One product's commands, in the order of the usage text; a new command adds its row to
// its product's table.
struct TOOL_COMMAND_TABLE {
  const TOOL_COMMAND* Rows;
  unsigned Count;
};
// The tool core's own: to-text and from-text.
extern const TOOL_COMMAND_TABLE kPathCommands;
// The whole usage text that --help prints: the commands of Tables, in their order.
std::string ToolUsage(const TOOL_COMMAND_TABLE* const* Tables, unsigned TableCount);
// One command's synopsis and help, as "devpath COMMAND --help" prints them.
std::string CommandUsage(const TOOL_COMMAND& Command);
// The command of that name in Tables, or NULL.
const TOOL_COMMAND* FindToolCommand(const TOOL_COMMAND_TABLE* const* Tables, unsigned TableCount,
                                    const std::string& Name);

// The reason and a pointer to --help on stderr, and EXIT_USAGE.
int UsageError(const std::string& Reason);
// One line on stderr, after what stdout holds so far, and EXIT_BAD_INPUT.
int InputError(const char* Command, const std::string& Message);
// "out of memory" as InputError reports it (Command "" for the tool as a whole).
int OutOfMemory(const char* Command);

// The flags before the command that run it through an image's library.
#define IMAGE_DEFAULT_CALL_SECONDS 10
struct IMAGE_OPTIONS {
  std::string Path;     // empty without --image
  UINT32 CallSeconds;   // the most any one call into the image may run
};
// Takes the leading "--image IMAGE" and "--image-timeout SECONDS" (either also as
// "--flag=VALUE", in either order) off Arguments. FALSE with the usage reason for a flag
// without its value, one given twice, SECONDS other than 1 to 86400, or a timeout without
// an image.
bool SplitImageOptions(std::vector<std::string>* Arguments, IMAGE_OPTIONS* Options, std::string* Reason);
// One line on stderr: EXIT_USAGE for an image that does not load, EXIT_POOL_FAULT for a
// misuse of its pool.
int ImageError(const std::string& Reason);
int PoolError(const std::string& Fault);
// Once an image is loaded: the tool's standard output and error leave only through the gated
// write, which lets nothing out while image code runs (the tool's own code that a jump from
// the image reached), and other writes to them are trapped. FALSE with a reason when the
// gate cannot be set up.
bool GateImageOutput(std::string* Reason);

int RunToText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunFromText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
