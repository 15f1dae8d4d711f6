// devpath: device path binary to text and back, through the firmware library.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/backend/ImageApart.h"
#include "host/backend/ImageLibraryBackend.h"
#include "host/bootconfig/BootCommandTable.h"
#include "host/devpath-tool/Commands.h"
#include "host/platform/HostPlatform.h"

namespace {

// devpath is the tool core and the boot configuration: their commands, in usage order.
const TOOL_COMMAND_TABLE* const kCommandTables[] = {&kPathCommands, &kBootCommands};
const unsigned kCommandTableCount = sizeof(kCommandTables) / sizeof(kCommandTables[0]);

// "--help" or "-h" among a command's flags, before a lone "--".
bool AsksForHelp(const std::vector<std::string>& Arguments) {
  for (const std::string& Argument : Arguments) {
    if (Argument == "--") return false;
    if (Argument == "--help" || Argument == "-h") return true;
  }
  return false;
}

int RunCommand(std::vector<std::string> Arguments, SERVICE_STACK_ROOM* ServiceStack) {
  const LIBRARY_BACKEND* Library = HostLibraryBackend();
  IMAGE_OPTIONS Image;
  std::string Why;
  if (!SplitImageOptions(&Arguments, &Image, &Why)) return UsageError(Why);
  if (!Image.Path.empty()) {
    // The gate is up before the image's entry point runs.
    if (!GateStandardOutput(&Why)) return ImageError(Why);
    Library = LoadImageLibraryBackend(Image.Path, &Why, Image.CallSeconds, ServiceStack);
    if (Library == NULL) return ImageError(Why);
  }
  if (Arguments.empty()) return UsageError("no command");
  std::string Name = Arguments[0];
  if (Name == "--help" || Name == "-h" || Name == "help") {
    std::fputs(ToolUsage(kCommandTables, kCommandTableCount).c_str(), stdout);
    return EXIT_OK;
  }
  if (Name == "--version") {
    std::printf("devpath %s\n", DEVPATH_VERSION);
    return EXIT_OK;
  }
  const TOOL_COMMAND* Command = FindToolCommand(kCommandTables, kCommandTableCount, Name);
  if (Command == NULL) return UsageError("unknown command " + Name);
  Arguments.erase(Arguments.begin());
  if (AsksForHelp(Arguments)) {
    std::fputs(("usage:\n" + CommandUsage(*Command)).c_str(), stdout);
    return EXIT_OK;
  }
  int Status = Command->Run(Library, Arguments);
  const char* Fault = Library->PoolFault();
  if (Fault == NULL) return Status;
  std::fflush(stdout);
  return PoolError(Fault);
}

// Output that no terminal shows as it comes goes out in blocks larger than the C
// library's 4 KiB: --lines writes a result a line. A message on stderr flushes it first,
// so where the two streams meet (2>&1) they keep their order.
void BufferStandardOutput() {
  static char Block[64 * 1024];
  if (isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, Block, _IOFBF, sizeof Block);
}

// Whether standard output is a pipe or a socket whose reader has closed its end, as
// "| head -n 1" does once it has its line: such a pipe polls as an error.
bool ReaderLeft() {
  struct pollfd Output = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&Output, 1, 0) == 1 && (Output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

int main(int ArgumentCount, char** ArgumentValues) {
  HostInstallBootServices();
  BufferStandardOutput();
  // A closed pipe is a failed write that the tool sees and stops at, not a signal that
  // kills it wherever it stands.
  std::signal(SIGPIPE, SIG_IGN);
  // The services an image's library calls run on a stack cut from this one, which lasts as
  // long as the process, so that a stop inside one leaves from a stack the sanitizer knows.
  SERVICE_STACK_ROOM ServiceStack;
  int Status;
  try {
    Status = RunCommand(std::vector<std::string>(ArgumentValues + 1, ArgumentValues + ArgumentCount), &ServiceStack);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    return OutOfMemory("");
  }
  // A write that failed earlier, while a long text filled the buffer, left its errno.
  int Reason = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? errno : 0;
  // A reader that has what it wanted and left is no fault: the output ends quietly, as
  // other tools' output does under "| head", with the status of the work done until then.
  if ((Reason != 0 || std::ferror(stdout) != 0) && ReaderLeft()) return Status;
  if (Reason != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "devpath: cannot write standard output: %s\n",
                 Reason != 0 ? std::strerror(Reason) : "write error");
    return EXIT_BAD_INPUT;
  }
  return Status;
}
