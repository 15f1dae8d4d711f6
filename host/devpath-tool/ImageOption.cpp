// --image IMAGE and --image-timeout SECONDS: the tool's global flags that run a command
// through the library inside a CmosFlag.efi instead of the tool's own build, and the
// reports that only it can give.
#include <cstdio>
#include <string>
#include <vector>

#include "host/devpath-tool/Commands.h"
#include "host/options/OptionTable.h"

namespace {

const char kImageFlag[] = "--image";
const char kTimeoutFlag[] = "--image-timeout";

// The flags before the command: "--flag=VALUE" too, and the first other argument is the
// command. Neither takes an empty value.
//                                  Unknown =VALUE "--"   SwitchOnce MissingFirst LeadingOnly NumbersLast
const OPTION_RULES kLeadingRules = {"flag",  true,  false, false,     true,        true,       false};
const std::vector<OPTION> kImageOptions = {
    // The usage's synopsis line names --image.
    {kImageFlag, OptionText, NULL, 0, 0, "an IMAGE", true, NULL},
    {kTimeoutFlag, OptionNumber,
     "    --image-timeout SECONDS  stop a call into the image that runs longer than\n"
     "                             SECONDS (1 to 86400, default 10; each call its own)\n",
     1, 86400, "a number of seconds", true, "bad --image-timeout {value}; give {least} to {most} seconds"},
};

}  // namespace

const std::vector<OPTION>& ImageOptions() { return kImageOptions; }

bool SplitImageOptions(std::vector<std::string>* Arguments, IMAGE_OPTIONS* Options, std::string* Reason) {
  *Options = IMAGE_OPTIONS{};
  Options->CallSeconds = IMAGE_DEFAULT_CALL_SECONDS;
  std::vector<OPTION_VALUE> Values;
  OPTION_READER Reader = {Arguments, 0, false, NULL};
  for (OPTION_STEP Step = StepOption; Step != StepEnd;) {
    size_t Row = 0;
    if (!ReadOptionStep(kLeadingRules, kImageOptions, &Reader, &Values, &Step, &Row, Reason)) return false;
  }
  Arguments->erase(Arguments->begin(), Arguments->begin() + (std::ptrdiff_t)Reader.Next);
  const OPTION_VALUE& Image = Values[FindOption(kImageOptions, kImageFlag)];
  const OPTION_VALUE& Timeout = Values[FindOption(kImageOptions, kTimeoutFlag)];
  if (Timeout.Given && !Image.Given) {
    *Reason = "--image-timeout needs --image";
    return false;
  }
  Options->Path = Image.Text;
  if (Timeout.Given) Options->CallSeconds = Timeout.Number;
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
