// FormatCore (ASCII format and output, through the EFIAPI variadic FormatWithFlags) against
// the host's vsnprintf (through a variadic wrapper of its own), on formats that print the
// same text. FormatCore's hexadecimal is upper case and its 'l' is 64-bit, hence %X and %llX.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bench/Groups.h"
#include "support/Print.h"

namespace {

// Its 61 characters and terminator fit in kOutputSize; the .4string case prints just PciR.
const char kLongString[] = "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B21ABCDEF,0x1)";

// Arguments are kept as 64-bit values, a string as its address. TwoArguments matters to the host
// side alone, as the engine call passes both values every time.
struct PRINT_CASE {
  const char* Name;
  const char* EngineFormat;
  const char* HostFormat;
  bool TwoArguments;
  UINT64 First;
  UINT64 Second;
};

// Static storage matters here: the registered benchmarks keep pointers to these elements and read
// them after registration has returned.
const PRINT_CASE kPrintCases[] = {
    {"d", "%d", "%d", false, 123456789, 0},
    {"x", "%x", "%X", false, 0xDEADBEEF, 0},
    {"lx", "%lx", "%llX", false, 0x0123456789ABCDEFULL, 0},
    {"016lx", "%016lx", "%016llX", false, 0x1234ABCDULL, 0},
    {"5d", "%5d", "%5d", false, 42, 0},
    {"string", "%a", "%s", false, (UINT64)(UINTN)kLongString, 0},
    {".4string", "%.4a", "%.4s", false, (UINT64)(UINTN)kLongString, 0},
    {"pci", "Pci(0x%x,0x%x)", "Pci(0x%X,0x%X)", true, 0x1C, 0x2},
};

const UINTN kOutputSize = 128;

// Kept out of line so that the host side also pays for a real variadic call. The result is
// vsnprintf's: the full length even if the text was cut, or negative on an error.
__attribute__((noinline)) int HostFormat(char* Buffer, size_t Size, const char* Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  int Length = std::vsnprintf(Buffer, Size, Format, Arguments);
  va_end(Arguments);
  return Length;
}

// The host side gets each argument in the type its directive reads.
int HostPrint(char* Buffer, const PRINT_CASE& Case) {
  const char* Format = Case.HostFormat;
  // Has to come first: the pci format also contains an X, and the test for X below would pass one
  // argument to two directives.
  if (Case.TwoArguments) return HostFormat(Buffer, kOutputSize, Format, (unsigned)Case.First, (unsigned)Case.Second);
  if (std::strchr(Format, 's') != NULL) return HostFormat(Buffer, kOutputSize, Format, (const char*)(UINTN)Case.First);
  // Has to precede the test for X, which %llX would also match; its 64-bit value would then be cut
  // to an unsigned.
  if (std::strstr(Format, "ll") != NULL) return HostFormat(Buffer, kOutputSize, Format, (unsigned long long)Case.First);
  if (std::strchr(Format, 'X') != NULL) return HostFormat(Buffer, kOutputSize, Format, (unsigned)Case.First);
  return HostFormat(Buffer, kOutputSize, Format, (int)Case.First);
}

// Both values go in as full 64-bit arguments, whatever the directive; with a single directive the
// second is left unread.
UINTN EnginePrint(char* Buffer, const PRINT_CASE& Case) {
  return FormatWithFlags(Buffer, kOutputSize, 0, Case.EngineFormat, Case.First, Case.Second);
}

void EngineBenchmark(benchmark::State& State, const PRINT_CASE* Case) {
  char Buffer[kOutputSize];
  for (auto _ : State) {
    // Uses the returned length, and the clobber after it makes the buffer's contents count as
    // read, so the formatting cannot be dropped as dead work.
    benchmark::DoNotOptimize(EnginePrint(Buffer, *Case));
    benchmark::ClobberMemory();
  }
}

void HostBenchmark(benchmark::State& State, const PRINT_CASE* Case) {
  char Buffer[kOutputSize];
  for (auto _ : State) {
    benchmark::DoNotOptimize(HostPrint(Buffer, *Case));
    benchmark::ClobberMemory();
  }
}

}  // namespace

// Checks each case before it registers one, so a mismatch returns false with no benchmark
// registered and Ratios untouched, after all the differing cases have been printed.
bool RegisterPrintBenchmarks(std::vector<RATIO>* Ratios) {
  bool Same = true;
  for (const PRINT_CASE& Case : kPrintCases) {
    char Engine[kOutputSize];
    char Host[kOutputSize];
    UINTN EngineLength = EnginePrint(Engine, Case);
    int HostLength = HostPrint(Host, Case);
    // The sign is tested before the cast, which would turn a negative length into a huge unsigned
    // one.
    if (HostLength < 0 || EngineLength != (UINTN)HostLength || std::strcmp(Engine, Host) != 0) {
      std::fprintf(stderr, "print %s: FormatCore \"%s\" (%llu), vsnprintf \"%s\" (%d)\n", Case.Name, Engine,
                   (unsigned long long)EngineLength, Host, HostLength);
      Same = false;
    }
  }
  if (!Same) return false;

  for (const PRINT_CASE& Case : kPrintCases) {
    // The same two strings name the benchmarks and the ratio's sides, because Evaluate finds times
    // by exact name.
    std::string Engine = std::string("Print/FormatCore/") + Case.Name;
    std::string Host = std::string("Print/vsnprintf/") + Case.Name;
    Repeatable(benchmark::RegisterBenchmark(Engine.c_str(), EngineBenchmark, &Case));
    Repeatable(benchmark::RegisterBenchmark(Host.c_str(), HostBenchmark, &Case));
    // With both scales at 1 and a goal of 1.0, the ratio is met when FormatCore takes no longer
    // than vsnprintf.
    Ratios->push_back({std::string("FormatCore/vsnprintf ") + Case.EngineFormat, Engine, 1, Host, 1, 1.0});
  }
  return true;
}
