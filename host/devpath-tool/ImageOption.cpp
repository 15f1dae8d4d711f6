// --image IMAGE and --image-timeout SECONDS: the tool's global flags that run a command
// through the library inside a CmosFlag.efi instead of the tool's own build, and the
// reports that only it can give.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"
#include "host/devpath-tool/ToolOptions.h"
#include "host/efirun/OutputGate.h"
#include "host/efirun/SystemCallFilter.h"

namespace {

const char kImageFlag[] = "--image";
const char kTimeoutFlag[] = "--image-timeout";
constexpr UINTN kMaxCallSeconds = 86400;
bool ParseSeconds(const std::string& Text, UINT32* Seconds) { return ParseDecimalWithin(Text, 1, kMaxCallSeconds, Seconds); }

// The value of Flag when it leads Arguments ("--flag VALUE" or "--flag=VALUE"), taken off
// them; FALSE when Flag is not first. *Missing when it has no value.
bool TakeFlag(std::vector<std::string>* Arguments, const char* Flag, std::string* Value, bool* Missing) {
  const std::string& First = (*Arguments)[0];
  std::string Prefix = std::string(Flag) + "=";
  if (First.compare(0, Prefix.size(), Prefix) == 0) {
    *Value = First.substr(Prefix.size());
    *Missing = Value->empty();
    Arguments->erase(Arguments->begin());
    return true;
  }
  if (First != Flag) return false;
  *Missing = Arguments->size() < 2 || (*Arguments)[1].empty();
  if (*Missing) return true;
  *Value = (*Arguments)[1];
  Arguments->erase(Arguments->begin(), Arguments->begin() + 2);
  return true;
}

}  // namespace

bool SplitImageOptions(std::vector<std::string>* Arguments, IMAGE_OPTIONS* Options, std::string* Reason) {
  *Options = IMAGE_OPTIONS{};
  Options->CallSeconds = IMAGE_DEFAULT_CALL_SECONDS;
  bool TimeoutGiven = false;
  while (!Arguments->empty()) {
    std::string Value;
    bool Missing = false;
    if (TakeFlag(Arguments, kImageFlag, &Value, &Missing)) {
      if (!Options->Path.empty()) *Reason = "--image given twice";
      if (Missing) *Reason = "--image needs an IMAGE";
      if (!Reason->empty()) return false;
      Options->Path = Value;
    } else if (TakeFlag(Arguments, kTimeoutFlag, &Value, &Missing)) {
      if (TimeoutGiven) *Reason = "--image-timeout given twice";
      if (Missing) *Reason = "--image-timeout needs a number of seconds";
      if (!Reason->empty()) return false;
      if (!ParseSeconds(Value, &Options->CallSeconds)) {
        *Reason = "bad --image-timeout " + Value + "; give 1 to 86400 seconds";
        return false;
      }
      TimeoutGiven = true;
    } else {
      break;
    }
  }
  if (TimeoutGiven && Options->Path.empty()) {
    *Reason = "--image-timeout needs --image";
    return false;
  }
  return true;
}

int ImageError(const std::string& Reason) {
  std::fprintf(stderr, "devpath: --image: %s\n", Reason.c_str());
  return EXIT_USAGE;
}

int PoolError(const std::string& Fault) {
  std::fprintf(stderr, "devpath: %s\n", Fault.c_str());
  return EXIT_POOL_FAULT;
}

// Standard output keeps a block of its own, as the tool's output does before the gate.
bool GateImageOutput(std::string* Reason) {
  static char Block[64 * 1024];
  if (!GateOutput()) {
    *Reason = "cannot gate the standard output";
    return false;
  }
  if (isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, Block, _IOFBF, sizeof Block);
  return GateStandardWrites(Reason);
}
