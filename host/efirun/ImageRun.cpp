#include "host/efirun/ImageRun.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/CmosFlag.h"
#include "host/efirun/Clock.h"
#include "host/efirun/Console.h"
#include "host/efirun/Firmware.h"
#include "host/efirun/ImageMemory.h"
#include "host/efirun/ImageSections.h"
#include "host/efirun/RunGuard.h"
#include "host/efirun/SystemCallFilter.h"
#include "host/efirun/TaskPriority.h"
#include "support/Print.h"

namespace {

struct FLAG_CALL {
  const CMOS_FLAG_PROTOCOL* Protocol;
  FLAG_ACTION Action;
  BOOLEAN Result;
};

// A guarded call that must also return at the level it was called at; the image's
// pointer Function lies in the image.
bool CallImage(const LOADED_IMAGE& Image, const VOID* Function, const UINT64 (&Arguments)[4], UINT64* Result,
               RUN_STOP* Stop) {
  EFI_TPL Called = CurrentTpl();
  if (!GuardedCall(Function, Arguments, Result, Stop)) return false;
  // A line the call left unfinished is shown now, before what efirun reports of the call.
  FlushConsole();
  if (CurrentTpl() == Called) return true;
  *Stop = RUN_STOP{};
  Stop->Kind = RUN_STOP_TPL_KEPT;
  Stop->Number = Called;
  Stop->Tpl = CurrentTpl();
  Stop->OffsetKnown = true;
  Stop->ImageOffset = (UINT64)((const UINT8*)Function - Image.Base);
  return false;
}

// GetFlag or SetFlag for the action; FALSE with Stop when the run stopped.
bool CallFlag(const LOADED_IMAGE& Image, FLAG_CALL* Call, RUN_STOP* Stop) {
  UINT64 Result = 0;
  if (Call->Action.Kind == FLAG_ACTION_GET) {
    if (!CallImage(Image, (const VOID*)Call->Protocol->GetFlag, {Call->Action.Mask, 0, 0, 0}, &Result, Stop)) {
      return false;
    }
    Call->Result = (BOOLEAN)(Result & 0xFF);
    return true;
  }
  UINT64 Set = Call->Action.Kind == FLAG_ACTION_SET ? TRUE : FALSE;
  return CallImage(Image, (const VOID*)Call->Protocol->SetFlag, {Call->Action.Mask, Set, 0, 0}, &Result, Stop);
}

// After a call of the image's Function returned: misuse of the pool that no service found
// (a block written past its guard bytes, or written after FreePool) is found now.
bool PoolIntact(FIRMWARE* Firmware, const LOADED_IMAGE& Image, const VOID* Function, RUN_STOP* Stop) {
  if (PoolArenaCheck(&Firmware->Pool)) return true;
  *Stop = RUN_STOP{};
  Stop->Kind = RUN_STOP_POOL;
  Stop->Detail = Firmware->Pool.Fault.c_str();
  Stop->OffsetKnown = true;
  Stop->ImageOffset = (UINT64)((const UINT8*)Function - Image.Base);
  return false;
}

int ReportStop(const RUN_STOP& Stop, const LOADED_IMAGE& Image) {
  FlushConsole();
  std::fflush(stdout);
  std::fprintf(stderr, "efirun: %s\n", DescribeRunStop(Stop, Image).c_str());
  return Stop.Kind == RUN_STOP_TIME_LIMIT ? EXIT_TIME_LIMIT : EXIT_IMAGE_FAULTED;
}

// The status and GUID texts come from the firmware's own print engine.
std::string StatusText(EFI_STATUS Status) {
  char Text[64] = "";
  FormatWithFlags(Text, sizeof Text, 0, "%r", Status);
  return Text;
}

std::string GuidText(const EFI_GUID* Guid) {
  char Text[64] = "";
  FormatWithFlags(Text, sizeof Text, 0, "%g", Guid);
  return Text;
}

// Only image offsets and the image's own numbers are shown, never a host address, so the
// report is the same in every run.
VOID PrintImage(const char* Name, const LOADED_IMAGE& Image) {
  const PE_LAYOUT& Layout = Image.Layout;
  std::printf("%s: PE32+ x86-64, %s (subsystem %u)\n", Name, EfiSubsystemName(Layout.Subsystem),
              (unsigned)Layout.Subsystem);
  if ((UINT64)(UINTN)Image.Base == Layout.PreferredBase) {
    std::printf("loaded at its preferred base 0x%llX, 0x%X bytes, %zu sections, no relocation data\n",
                (unsigned long long)Layout.PreferredBase, Layout.SizeOfImage, Layout.Sections.size());
    return;
  }
  std::printf("loaded away from its preferred base 0x%llX, 0x%X bytes, %zu sections, %zu relocations applied\n",
              (unsigned long long)Layout.PreferredBase, Layout.SizeOfImage, Layout.Sections.size(),
              (size_t)Image.RelocationsApplied);
}

std::string InterfaceText(const FIRMWARE& Firmware, const LOADED_IMAGE& Image, const VOID* Interface) {
  char Text[96];
  const UINT8* Address = (const UINT8*)Interface;
  if (Interface == NULL) return "no interface";
  if (Address >= Image.Base && (UINTN)(Address - Image.Base) < Image.Layout.SizeOfImage) {
    std::snprintf(Text, sizeof Text, "interface at image offset 0x%zX", (size_t)(Address - Image.Base));
    return Text;
  }
  const POOL_BUFFER* Buffer = PoolBufferAt(Firmware, Interface);
  if (Buffer == NULL) return "interface outside the image";  // refused at installation
  std::snprintf(Text, sizeof Text, "interface in pool buffer %zu at offset 0x%zX", (size_t)Buffer->Number,
                (size_t)(Address - Buffer->Start));
  return Text;
}

VOID PrintProtocols(FIRMWARE* Firmware, const LOADED_IMAGE& Image, EFI_HANDLE ImageHandle) {
  if (Firmware->ProtocolCount == 0) std::printf("no protocols installed\n");
  for (UINTN Index = 0; Index < Firmware->ProtocolCount; ++Index) {
    const PROTOCOL_ENTRY& Entry = Firmware->Protocols[Index];
    std::printf("installed %s on handle %zu (%s), %s\n", GuidText(&Entry.Protocol).c_str(),
                (size_t)Entry.HandleIndex + 1, HandleOf(Firmware, Entry) == ImageHandle ? "the image handle" : "a new handle",
                InterfaceText(*Firmware, Image, Entry.Interface).c_str());
  }
}

// The protocol efirun is about to call must be the image's: its record in the image's
// memory, its functions in the image's code. Otherwise the image published a bad pointer.
bool CheckFlagProtocol(const FIRMWARE& Firmware, const LOADED_IMAGE& Image, const PROTOCOL_ENTRY& Entry,
                       RUN_STOP* Stop) {
  *Stop = RUN_STOP{};
  Stop->Kind = RUN_STOP_BAD_POINTER;
  Stop->Service = "InstallProtocolInterface";
  Stop->OffsetKnown = Entry.InstalledAtKnown;
  Stop->ImageOffset = Entry.InstalledAt;
  IMAGE_CALLER NoStack = {NULL, NULL};
  if (!ImageMayUse(Firmware, NoStack, Entry.Interface, sizeof(CMOS_FLAG_PROTOCOL), MEMORY_READ)) {
    Stop->Detail = "a CMOS_FLAG_PROTOCOL record outside the image's memory";
    return false;
  }
  const CMOS_FLAG_PROTOCOL* Protocol = (const CMOS_FLAG_PROTOCOL*)Entry.Interface;
  const struct {
    const VOID* Function;
    const char* Detail;
  } kFunctions[] = {
      {(const VOID*)Protocol->GetFlag, "a CMOS_FLAG_PROTOCOL whose GetFlag is not in the image's code"},
      {(const VOID*)Protocol->SetFlag, "a CMOS_FLAG_PROTOCOL whose SetFlag is not in the image's code"},
  };
  for (const auto& Function : kFunctions) {
    const UINT8* Code = (const UINT8*)Function.Function;
    bool Inside = Code >= Image.Base && (UINTN)(Code - Image.Base) < Image.Layout.SizeOfImage;
    if (Inside && CodeBytesAt(Image.Layout, (UINT64)(Code - Image.Base)) != 0) continue;
    Stop->Detail = Function.Detail;
    return false;
  }
  return true;
}

// One line per call: the call, the flag byte before and after, and GetFlag's answer.
VOID PrintFlagCall(const FLAG_CALL& Call, UINT8 Before, UINT8 After) {
  UINT8 Mask = Call.Action.Mask;
  switch (Call.Action.Kind) {
    case FLAG_ACTION_GET:
      std::printf("GetFlag(0x%02X): CMOS[0x48] 0x%02X -> 0x%02X, %s\n", Mask, Before, After,
                  Call.Result ? "TRUE" : "FALSE");
      return;
    case FLAG_ACTION_SET:
      std::printf("SetFlag(0x%02X, TRUE): CMOS[0x48] 0x%02X -> 0x%02X\n", Mask, Before, After);
      return;
    case FLAG_ACTION_CLEAR:
      std::printf("SetFlag(0x%02X, FALSE): CMOS[0x48] 0x%02X -> 0x%02X\n", Mask, Before, After);
      return;
  }
}

int RunActions(FIRMWARE* Firmware, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
               CMOS_STORE* Cmos) {
  for (UINTN Done = 0; Done < Actions.size(); ++Done) {
    const FLAG_ACTION& Action = Actions[Done];
    // Looked up for each action: an earlier call may have uninstalled the protocol.
    const PROTOCOL_ENTRY* Entry = FindProtocol(Firmware, &CMOS_FLAG_PROTOCOL_GUID);
    if (Entry == NULL || Entry->Interface == NULL) {
      std::fflush(stdout);
      if (Done == 0) {
        std::fprintf(stderr, "efirun: CMOS_FLAG_PROTOCOL is not installed; no action performed\n");
      } else {
        std::fprintf(stderr, "efirun: CMOS_FLAG_PROTOCOL is not installed any more; %zu of %zu actions performed\n",
                     (size_t)Done, Actions.size());
      }
      return EXIT_ENTRY_FAILED;
    }
    RUN_STOP Stop;
    // The image may have changed the record since the last call.
    if (!CheckFlagProtocol(*Firmware, Image, *Entry, &Stop)) return ReportStop(Stop, Image);
    FLAG_CALL Call = {(const CMOS_FLAG_PROTOCOL*)Entry->Interface, Action, FALSE};
    UINT8 Before = Cmos->Bytes[PC_CMOS_FLAG_BYTE];
    std::fflush(stdout);
    if (!CallFlag(Image, &Call, &Stop)) return ReportStop(Stop, Image);
    const VOID* Function = Action.Kind == FLAG_ACTION_GET ? (const VOID*)Call.Protocol->GetFlag
                                                          : (const VOID*)Call.Protocol->SetFlag;
    if (!PoolIntact(Firmware, Image, Function, &Stop)) return ReportStop(Stop, Image);
    PrintFlagCall(Call, Before, Cmos->Bytes[PC_CMOS_FLAG_BYTE]);
  }
  return EXIT_RUN_OK;
}

int RunStarted(const char* Name, const LOADED_IMAGE& Image, FIRMWARE* Firmware,
               const std::vector<FLAG_ACTION>& Actions, CMOS_STORE* Cmos) {
  EFI_HANDLE ImageHandle = CreateHandle(Firmware);
  PrintImage(Name, Image);
  RUN_STOP Stop;
  // What was reported so far stays visible if a fault outside the image ends the process.
  std::fflush(stdout);
  UINT64 Status = 0;
  const UINT64 Arguments[4] = {(UINT64)(UINTN)ImageHandle, (UINT64)(UINTN)&Firmware->Given->SystemTable, 0, 0};
  const UINT8* Entry = Image.Base + Image.Layout.EntryRva;
  if (!CallImage(Image, Entry, Arguments, &Status, &Stop)) return ReportStop(Stop, Image);
  if (!PoolIntact(Firmware, Image, Entry, &Stop)) return ReportStop(Stop, Image);
  std::printf("entry point returned %s (0x%016llX)\n", StatusText(Status).c_str(), (unsigned long long)Status);
  PrintProtocols(Firmware, Image, ImageHandle);
  if (EFI_ERROR(Status)) {
    if (!Actions.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "efirun: the entry point failed; no action performed\n");
    }
    return EXIT_ENTRY_FAILED;
  }
  if (Actions.empty()) return EXIT_RUN_OK;
  return RunActions(Firmware, Image, Actions, Cmos);
}

}  // namespace

int RunImage(const char* Name, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
             UINT32 TimeLimitSeconds, CMOS_STORE* Cmos, const TASK_PRIORITY_OPTIONS& Options) {
  HOST_PORT_DEVICE Ports = CmosPortDevice(Cmos);
  IMAGE_STACK* Stack = MapImageStack();
  std::string Error;
  if (Stack == NULL) {
    std::fprintf(stderr, "efirun: cannot map a stack for the image\n");
    return EXIT_USAGE_OR_IMAGE;
  }
  // The services' stack is cut from this one, where the sanitizer expects a stop to leave from.
  SERVICE_STACK ServiceStack;
  if (!InstallRunGuard(&Image, &Ports, Stack, TimeLimitSeconds, &Error, TIME_LIMIT_ALL_CALLS, &ServiceStack)) {
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    UnmapImageStack(Stack);
    return EXIT_USAGE_OR_IMAGE;
  }
  // Loading is over: from here on the process only runs the image and reports.
  if (!RestrictSystemCalls(&Error)) {
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    std::_Exit(EXIT_CHILD_BASE + EXIT_USAGE_OR_IMAGE);
  }
  StartTaskPriority(&Image, &Ports, Options);
  StartClock(&Image, TimeLimitSeconds, Options.Trace);
  FIRMWARE Firmware;
  int Status = EXIT_USAGE_OR_IMAGE;
  if (StartFirmware(&Firmware, &Image)) {
    StartConsole(&Firmware, Name);
    Status = RunStarted(Name, Image, &Firmware, Actions, Cmos);
    StopConsole();
  } else {
    std::fprintf(stderr, "efirun: cannot map the system table\n");
  }
  StopFirmware(&Firmware);
  ReleaseFirmwareTables(&Firmware);
  StopClock();
  StopTaskPriority();
  if (!RemoveRunGuard(&Error)) {
    // The stack cannot be used again: nothing may return through it.
    std::fflush(stdout);
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    std::_Exit(EXIT_CHILD_BASE + EXIT_USAGE_OR_IMAGE);
  }
  UnmapImageStack(Stack);
  std::fflush(stdout);
  return Status;
}
