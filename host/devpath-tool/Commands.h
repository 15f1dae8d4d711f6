// The devpath tool core's commands and global flags: the path conversions, the usage
// text over every product's command table, and --image.
#pragma once
#include <string>
#include <vector>

#include "host/devpath-tool/ToolCommand.h"

// Only with --image: the image's library misused the pool it was given.
#define EXIT_POOL_FAULT 3

// The tool core's own: to-text and from-text.
extern const TOOL_COMMAND_TABLE kPathCommands;
// The whole usage text that --help prints: the commands of Tables, in their order.
std::string ToolUsage(const TOOL_COMMAND_TABLE* const* Tables, unsigned TableCount);
// One command's synopsis and help, as "devpath COMMAND --help" prints them.
std::string CommandUsage(const TOOL_COMMAND& Command);
// The command of that name in Tables, or NULL.
const TOOL_COMMAND* FindToolCommand(const TOOL_COMMAND_TABLE* const* Tables, unsigned TableCount,
                                    const std::string& Name);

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
// The rows of those flags, in the order of the usage.
const std::vector<OPTION>& ImageOptions();
// One line on stderr: EXIT_USAGE for an image that does not load, EXIT_POOL_FAULT for a
// misuse of its pool.
int ImageError(const std::string& Reason);
int PoolError(const std::string& Fault);

int RunToText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
int RunFromText(const LIBRARY_BACKEND* Library, const std::vector<std::string>& Arguments);
