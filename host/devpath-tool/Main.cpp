// devpath: device path binary to text and back, through the firmware library.
#include <cstdio>
#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"
#include "host/platform/HostPlatform.h"

int main(int ArgumentCount, char** ArgumentValues) {
  HostInstallBootServices();
  if (ArgumentCount < 2) return UsageError("no command");
  std::string Name = ArgumentValues[1];
  if (Name == "--help" || Name == "-h" || Name == "help") {
    std::fputs(ToolUsage().c_str(), stdout);
    return EXIT_OK;
  }
  const TOOL_COMMAND* Command = FindToolCommand(Name);
  if (Command == NULL) return UsageError("unknown command " + Name);
  std::vector<std::string> Arguments(ArgumentValues + 2, ArgumentValues + ArgumentCount);
  return Command->Run(HostLibraryBackend(), Arguments);
}
