#include "host/efirun/ImageRun.h"

#include <signal.h>

#include <cstdio>
#include <string>

#include "driver/CmosFlag.h"
#include "host/efirun/Firmware.h"
#include "host/efirun/RunGuard.h"
#include "support/Print.h"

namespace {

typedef EFI_STATUS(EFIAPI* IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

struct ENTRY_CALL {
  IMAGE_ENTRY_POINT Entry;
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_STATUS Status;
};

VOID CallEntry(VOID* Context) {
  ENTRY_CALL* Call = (ENTRY_CALL*)Context;
  Call->Status = Call->Entry(Call->ImageHandle, Call->SystemTable);
}

struct FLAG_CALL {
  const CMOS_FLAG_PROTOCOL* Protocol;
  FLAG_ACTION Action;
  BOOLEAN Result;
};

VOID CallFlag(VOID* Context) {
  FLAG_CALL* Call = (FLAG_CALL*)Context;
  if (Call->Action.Kind == FLAG_ACTION_GET) {
    Call->Result = Call->Protocol->GetFlag(Call->Action.Mask);
    return;
  }
  Call->Protocol->SetFlag(Call->Action.Mask, Call->Action.Kind == FLAG_ACTION_SET ? TRUE : FALSE);
}

struct SIGNAL_NAME {
  int Signal;
  const char* Name;
};
const SIGNAL_NAME kSignalNames[] = {
    {SIGSEGV, "SIGSEGV (invalid memory access)"},
    {SIGBUS, "SIGBUS (bus error)"},
    {SIGILL, "SIGILL (invalid instruction)"},
    {SIGFPE, "SIGFPE (arithmetic fault)"},
    {SIGTRAP, "SIGTRAP (breakpoint)"},
};

const char* SignalName(int Signal) {
  for (const SIGNAL_NAME& Entry : kSignalNames) {
    if (Entry.Signal == Signal) return Entry.Name;
  }
  return "an unexpected signal";
}

int ReportStop(const RUN_STOP& Stop) {
  std::fflush(stdout);
  if (Stop.Kind == RUN_STOP_SERVICE) {
    std::fprintf(stderr, "efirun: the image called boot service %s, which efirun does not provide\n", Stop.Service);
  } else {
    std::fprintf(stderr, "efirun: the image crashed: %s at image offset 0x%llX\n", SignalName(Stop.Signal),
                 (unsigned long long)Stop.ImageOffset);
  }
  return EXIT_IMAGE_STOPPED;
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

VOID PrintImage(const char* Name, const LOADED_IMAGE& Image) {
  const PE_LAYOUT& Layout = Image.Layout;
  std::printf("%s: PE32+ x86-64, %s (subsystem %u)\n", Name, EfiSubsystemName(Layout.Subsystem),
              (unsigned)Layout.Subsystem);
  std::printf("mapped at %p (preferred base 0x%llX), 0x%X bytes, %zu sections, %zu relocations applied\n",
              (VOID*)Image.Base, (unsigned long long)Layout.PreferredBase, Layout.SizeOfImage,
              Layout.Sections.size(), (size_t)Image.RelocationsApplied);
}

VOID PrintProtocols(FIRMWARE* Firmware, EFI_HANDLE ImageHandle) {
  if (Firmware->ProtocolCount == 0) std::printf("no protocols installed\n");
  for (UINTN Index = 0; Index < Firmware->ProtocolCount; ++Index) {
    const PROTOCOL_ENTRY& Entry = Firmware->Protocols[Index];
    EFI_HANDLE Handle = HandleOf(Firmware, Entry);
    std::printf("installed %s on handle %p (%s), interface %p\n", GuidText(&Entry.Protocol).c_str(), Handle,
                Handle == ImageHandle ? "the image handle" : "a new handle", Entry.Interface);
  }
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

int RunActions(FIRMWARE* Firmware, const std::vector<FLAG_ACTION>& Actions, CMOS_STORE* Cmos) {
  const PROTOCOL_ENTRY* Entry = FindProtocol(Firmware, &CMOS_FLAG_PROTOCOL_GUID);
  if (Entry == NULL || Entry->Interface == NULL) {
    std::fflush(stdout);
    std::fprintf(stderr, "efirun: CMOS_FLAG_PROTOCOL is not installed; no action performed\n");
    return EXIT_ENTRY_FAILED;
  }
  for (const FLAG_ACTION& Action : Actions) {
    FLAG_CALL Call = {(const CMOS_FLAG_PROTOCOL*)Entry->Interface, Action, FALSE};
    UINT8 Before = Cmos->Bytes[PC_CMOS_FLAG_BYTE];
    RUN_STOP Stop;
    std::fflush(stdout);
    if (!GuardedCall(CallFlag, &Call, &Stop)) return ReportStop(Stop);
    PrintFlagCall(Call, Before, Cmos->Bytes[PC_CMOS_FLAG_BYTE]);
  }
  return EXIT_RUN_OK;
}

int RunStarted(const char* Name, const LOADED_IMAGE& Image, FIRMWARE* Firmware,
               const std::vector<FLAG_ACTION>& Actions, CMOS_STORE* Cmos) {
  EFI_HANDLE ImageHandle = CreateHandle(Firmware);
  ENTRY_CALL Call = {(IMAGE_ENTRY_POINT)(VOID*)(Image.Base + Image.Layout.EntryRva), ImageHandle,
                     &Firmware->SystemTable, EFI_SUCCESS};
  PrintImage(Name, Image);
  RUN_STOP Stop;
  // What was reported so far stays visible if a fault outside the image ends the process.
  std::fflush(stdout);
  if (!GuardedCall(CallEntry, &Call, &Stop)) return ReportStop(Stop);
  std::printf("entry point returned %s (0x%016llX)\n", StatusText(Call.Status).c_str(),
              (unsigned long long)Call.Status);
  PrintProtocols(Firmware, ImageHandle);
  if (EFI_ERROR(Call.Status)) {
    if (!Actions.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "efirun: the entry point failed; no action performed\n");
    }
    return EXIT_ENTRY_FAILED;
  }
  if (Actions.empty()) return EXIT_RUN_OK;
  return RunActions(Firmware, Actions, Cmos);
}

}  // namespace

int RunImage(const char* Name, const LOADED_IMAGE& Image, const std::vector<FLAG_ACTION>& Actions,
             CMOS_STORE* Cmos) {
  HOST_PORT_DEVICE Ports = CmosPortDevice(Cmos);
  std::string Error;
  if (!InstallRunGuard(&Image, &Ports, &Error)) {
    std::fprintf(stderr, "efirun: %s\n", Error.c_str());
    return EXIT_USAGE_OR_IMAGE;
  }
  FIRMWARE Firmware;
  StartFirmware(&Firmware);
  int Status = RunStarted(Name, Image, &Firmware, Actions, Cmos);
  StopFirmware(&Firmware);
  RemoveRunGuard();
  std::fflush(stdout);
  return Status;
}
