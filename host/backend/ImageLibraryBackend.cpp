#include "host/backend/ImageLibraryBackend.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/backend/TrackedPool.h"
#include "host/efirun/CmosStore.h"
#include "host/efirun/ExitStatus.h"
#include "host/efirun/Firmware.h"
#include "host/efirun/ImageCall.h"
#include "host/efirun/ImageMemory.h"
#include "host/efirun/ImageSections.h"
#include "host/efirun/PeLoad.h"
#include "host/efirun/RunGuard.h"

namespace {

enum IMAGE_ROUTINE {
  ImageDeviceNodeToText,
  ImageDevicePathToText,
  ImageDevicePathToTextWithError,
  ImageTextToDeviceNode,
  ImageTextToDeviceNodeWithError,
  ImageTextToDevicePath,
  ImageTextToDevicePathWithError,
  ImageFormatUnicode,
  ImageFormatWithFlags,
  ImageNodeToTextTable,
  ImageTextToNodeTable,
  ImageNodeTypeNameTable,
  ImageRoutineCount
};

struct EXPORT_ROW {
  const char* Name;
  bool Code;  // called, so it must lie in executable code
};

// Indexed by IMAGE_ROUTINE.
const EXPORT_ROW kExports[] = {
    {"DeviceNodeToText", true},           {"DevicePathToText", true},
    {"DevicePathToTextWithError", true},  {"TextToDeviceNode", true},
    {"TextToDeviceNodeWithError", true},  {"TextToDevicePath", true},
    {"TextToDevicePathWithError", true},  {"FormatUnicode", true},
    {"FormatWithFlags", true},            {"NodeToTextTable", false},
    {"TextToNodeTable", false},           {"NodeTypeNameTable", false},
};
static_assert(sizeof kExports / sizeof kExports[0] == ImageRoutineCount, "one row per routine");

struct IMAGE_LIBRARY {
  std::string Path;
  UINT32 CallTimeLimitSeconds;
  LOADED_IMAGE Image;
  FIRMWARE Firmware;
  TRACKED_POOL Pool;
  CMOS_STORE Cmos;  // the ports the image's code may touch; the library touches none
  HOST_PORT_DEVICE Ports;
  // Mapped apart from the heap, whose blocks the leak checker reads at exit, guard pages
  // and all.
  IMAGE_STACK* Stack;
  VOID* Address[ImageRoutineCount];
  // The image's tables with every converter replaced by a guarded call of it.
  NODE_TO_TEXT_ROW NodeToText[NODE_TO_TEXT_ROW_COUNT + 1];
  TEXT_TO_NODE_ROW TextToNode[TEXT_TO_NODE_ROW_COUNT + 1];
  LIBRARY_BACKEND Backend;
};

// The one loaded image. The pool services it calls and the entry points the backend
// hands out take no context, so they find the image here.
IMAGE_LIBRARY* Loaded = NULL;

// Every call into the image runs under efirun's guard, installed once for the process. A
// stop ends the process as efirun ends a run: one line, status 3.
UINT64 CallImage(const VOID* Function, const UINT64 (&Arguments)[4], const UINT64* StackArguments = NULL,
                 UINTN StackCount = 0) {
  UINT64 Result = 0;
  RUN_STOP Stop;
  if (GuardedCall(Function, Arguments, &Result, &Stop, StackArguments, StackCount)) return Result;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, DescribeRunStop(Stop, Loaded->Image).c_str());
  std::_Exit(EXIT_IMAGE_FAULTED);
}

template <typename VALUE>
UINT64 Word(VALUE* Value) {
  return (UINT64)(UINTN)Value;
}
template <typename VALUE>
UINT64 Word(VALUE Value) {
  return (UINT64)Value;
}

EFI_STATUS EFIAPI ImageAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  if (Buffer != NULL && !ImageMayUse(Loaded->Firmware, Caller, Buffer, sizeof *Buffer, MEMORY_WRITE)) {
    RUN_STOP Stop = {};
    Stop.Kind = RUN_STOP_BAD_POINTER;
    Stop.Service = "AllocatePool";
    Stop.Detail = "a Buffer pointer outside the image's memory";
    StopService(Stop, Caller.ReturnAddress);
  }
  return PoolAllocate(&Loaded->Pool, Type, Size, Buffer);
}

EFI_STATUS EFIAPI ImageFreePool(VOID* Buffer) {
  SERVICE_SCOPE Scope(ServiceCaller().ReturnAddress);
  const char* Who = Loaded->Pool.CallName != NULL ? Loaded->Pool.CallName : "the image";
  return PoolFree(&Loaded->Pool, Buffer, Who);
}

// One call of an allocating routine of the image, checked against the pool afterwards.
template <IMAGE_ROUTINE Routine, typename RESULT, typename... ARGUMENTS>
RESULT* EFIAPI Tracked(ARGUMENTS... Arguments) {
  constexpr UINTN Count = sizeof...(ARGUMENTS);
  UINT64 Words[Count > 4 ? Count : 4] = {Word(Arguments)...};
  PoolBeginCall(&Loaded->Pool, kExports[Routine].Name);
  RESULT* Result = (RESULT*)(UINTN)CallImage(Loaded->Address[Routine], {Words[0], Words[1], Words[2], Words[3]},
                                             Words + 4, Count > 4 ? Count - 4 : 0);
  PoolEndCall(&Loaded->Pool, Result);
  return Result;
}

// The variadic words a print call passes on to the image: as many as a format can take
// with the guard's room for them. The caller's frame above its arguments is read too, and
// left to the image's format to ignore; the sanitizer would take that for an overflow.
#define PRINT_WORDS (IMAGE_STACK_ARGUMENTS + 1)
__attribute__((no_sanitize_address)) VOID CopyArgumentWords(const VOID* First, UINT64 (&Words)[PRINT_WORDS]) {
  const UINT64* Word = (const UINT64*)First;
  for (UINTN Index = 0; Index < PRINT_WORDS; ++Index) Words[Index] = Word[Index];
}

UINTN EFIAPI GuardedFormatUnicode(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, ...) {
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  UINT64 Words[PRINT_WORDS];
  CopyArgumentWords(Arguments, Words);
  VA_END(Arguments);
  return (UINTN)CallImage(Loaded->Address[ImageFormatUnicode], {Word(Buffer), BufferSize, Word(Format), Words[0]},
                          Words + 1, PRINT_WORDS - 1);
}

UINTN EFIAPI GuardedFormatWithFlags(VOID* Buffer, UINTN BufferSize, UINTN Flags, const VOID* Format, ...) {
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  UINT64 Words[PRINT_WORDS];
  CopyArgumentWords(Arguments, Words);
  VA_END(Arguments);
  return (UINTN)CallImage(Loaded->Address[ImageFormatWithFlags], {Word(Buffer), BufferSize, Flags, Word(Format)},
                          Words, PRINT_WORDS - 1);
}

// The converters of the image's table rows, called by row number.
template <std::size_t Row>
VOID EFIAPI GuardedNodeToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                              BOOLEAN AllowShortcuts) {
  const NODE_TO_TEXT_ROW* Table = (const NODE_TO_TEXT_ROW*)Loaded->Address[ImageNodeToTextTable];
  CallImage((const VOID*)Table[Row].Converter, {Word(Buffer), Word(Node), DisplayOnly, AllowShortcuts});
}

template <std::size_t Row>
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GuardedTextToNode(CHAR16* Text) {
  const TEXT_TO_NODE_ROW* Table = (const TEXT_TO_NODE_ROW*)Loaded->Address[ImageTextToNodeTable];
  return (EFI_DEVICE_PATH_PROTOCOL*)(UINTN)CallImage((const VOID*)Table[Row].Converter, {Word(Text), 0, 0, 0});
}

// Copies the rows up to the image's terminating row, at most as many as this build knows.
template <typename ROW, typename CONVERTER>
VOID GuardRows(const ROW* Image, ROW* Guarded, const CONVERTER* Converters, UINTN Count) {
  Guarded[Count] = ROW{};
  for (UINTN Row = 0; Row < Count; ++Row) {
    if (Image[Row].Converter == NULL) {
      Guarded[Row] = ROW{};
      return;
    }
    Guarded[Row] = Image[Row];
    Guarded[Row].Converter = Converters[Row];
  }
}

template <std::size_t... Rows>
VOID GuardNodeToTextRows(IMAGE_LIBRARY* Library, std::index_sequence<Rows...>) {
  static const NODE_TO_TEXT_CONVERTER Converters[] = {GuardedNodeToText<Rows>...};
  GuardRows((const NODE_TO_TEXT_ROW*)Library->Address[ImageNodeToTextTable], Library->NodeToText, Converters,
            sizeof...(Rows));
}

template <std::size_t... Rows>
VOID GuardTextToNodeRows(IMAGE_LIBRARY* Library, std::index_sequence<Rows...>) {
  static const TEXT_TO_NODE_CONVERTER Converters[] = {GuardedTextToNode<Rows>...};
  GuardRows((const TEXT_TO_NODE_ROW*)Library->Address[ImageTextToNodeTable], Library->TextToNode, Converters,
            sizeof...(Rows));
}

VOID ImageFreeResult(VOID* Result) {
  if (Result != NULL) PoolFree(&Loaded->Pool, Result, "FreeResult");
}

VOID ImageFailAllocation(UINTN Nth) { PoolFailAllocation(&Loaded->Pool, Nth); }
BOOLEAN ImageAllocationFailed() { return Loaded->Pool.FailureDelivered ? TRUE : FALSE; }
UINTN ImageLiveAllocations() { return Loaded->Pool.Live.size(); }
const char* ImagePoolFault() { return Loaded->Pool.Fault.empty() ? NULL : Loaded->Pool.Fault.c_str(); }

LIBRARY_BACKEND MakeBackend(IMAGE_LIBRARY* Library) {
  typedef const EFI_DEVICE_PATH_PROTOCOL* PATH;
  GuardNodeToTextRows(Library, std::make_index_sequence<NODE_TO_TEXT_ROW_COUNT>{});
  GuardTextToNodeRows(Library, std::make_index_sequence<TEXT_TO_NODE_ROW_COUNT>{});
  return LIBRARY_BACKEND{
      "image",
      Tracked<ImageDeviceNodeToText, CHAR16, PATH, BOOLEAN, BOOLEAN>,
      Tracked<ImageDevicePathToText, CHAR16, PATH, UINTN, BOOLEAN, BOOLEAN>,
      Tracked<ImageDevicePathToTextWithError, CHAR16, PATH, UINTN, BOOLEAN, BOOLEAN, DEVICE_PATH_ERROR*>,
      Tracked<ImageTextToDeviceNode, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*>,
      Tracked<ImageTextToDeviceNodeWithError, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*, DEVICE_PATH_ERROR*>,
      Tracked<ImageTextToDevicePath, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*>,
      Tracked<ImageTextToDevicePathWithError, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*, DEVICE_PATH_ERROR*>,
      Library->NodeToText,
      Library->TextToNode,
      (const NODE_TYPE_NAME_ROW*)Library->Address[ImageNodeTypeNameTable],
      // The print engine allocates nothing, so its calls are guarded but not tracked.
      GuardedFormatUnicode,
      GuardedFormatWithFlags,
      ImageFreeResult,
      ImageFailAllocation,
      ImageAllocationFailed,
      ImageLiveAllocations,
      ImagePoolFault,
  };
}

bool FindExports(IMAGE_LIBRARY* Library, const std::vector<PE_EXPORT>& Exports, std::string* Error) {
  for (UINTN Index = 0; Index < ImageRoutineCount; ++Index) {
    const PE_EXPORT* Export = FindPeExport(Exports, kExports[Index].Name);
    if (Export == NULL) {
      *Error = std::string("the image exports no ") + kExports[Index].Name;
      return false;
    }
    if (kExports[Index].Code && CodeBytesAt(Library->Image.Layout, Export->Rva) == 0) {
      *Error = std::string("the image's ") + kExports[Index].Name + " is not in executable code";
      return false;
    }
    Library->Address[Index] = Library->Image.Base + Export->Rva;
  }
  return true;
}

// The entry point records the boot services it is given; the library then allocates
// through them, and so through the tracked pool.
bool RunEntryPoint(IMAGE_LIBRARY* Library, std::string* Error) {
  FIRMWARE* Firmware = &Library->Firmware;
  if (!StartFirmware(Firmware, &Library->Image)) {
    *Error = "cannot map the system table";
    return false;
  }
  EFI_BOOT_SERVICES* Services = &Firmware->Given->BootServices;
  Services->AllocatePool = ImageAllocatePool;
  Services->FreePool = ImageFreePool;
  RouteServicesThroughThunks(Services);
  EFI_HANDLE Handle = CreateHandle(Firmware);
  EFI_STATUS Status = CallImage(Library->Image.Base + Library->Image.Layout.EntryRva,
                                {Word(Handle), Word(&Firmware->Given->SystemTable), 0, 0});
  StopFirmware(Firmware);
  if (EFI_ERROR(Status)) {
    *Error = "the image's entry point failed with status " + std::to_string((UINT64)Status);
    return false;
  }
  return true;
}

bool Load(IMAGE_LIBRARY* Library, std::string* Error) {
  std::vector<UINT8> File;
  std::vector<PE_EXPORT> Exports;
  if (!ReadPeFile(Library->Path, &File, Error) || !LoadPeImage(File, &Library->Image, &Exports, Error)) return false;
  if (!FindExports(Library, Exports, Error)) {
    UnmapPeImage(&Library->Image);
    return false;
  }
  // The system-call filter stays on the image's range for the process's life, so the
  // guard does too; its time limit is each call's, so that many short calls never add up.
  Library->Ports = CmosPortDevice(&Library->Cmos);
  IMAGE_STACK* Stack = MapImageStack();
  if (Stack == NULL) {
    *Error = std::string("cannot map a stack for the image: ") + std::strerror(errno);
    UnmapPeImage(&Library->Image);
    return false;
  }
  Library->Stack = Stack;
  if (!InstallRunGuard(&Library->Image, &Library->Ports, Library->Stack, Library->CallTimeLimitSeconds, Error,
                       TIME_LIMIT_EACH_CALL)) {
    UnmapImageStack(Stack);
    UnmapPeImage(&Library->Image);
    return false;
  }
  if (!RunEntryPoint(Library, Error)) {
    // The filter stays on the range, which stays mapped so nothing else lands there.
    std::string Ignored;
    if (!RemoveRunGuard(&Ignored)) std::_Exit(EXIT_USAGE_OR_IMAGE);
    UnmapImageStack(Stack);
    return false;
  }
  Library->Backend = MakeBackend(Library);
  return true;
}

}  // namespace

const LIBRARY_BACKEND* LoadImageLibraryBackend(const std::string& ImagePath, std::string* Error,
                                               UINT32 CallTimeLimitSeconds) {
  if (Loaded != NULL) {
    if (Loaded->Path == ImagePath) return &Loaded->Backend;
    *Error = "another image (" + Loaded->Path + ") is loaded in this process";
    return NULL;
  }
  IMAGE_LIBRARY* Library = new IMAGE_LIBRARY();
  Library->Path = ImagePath;
  Library->CallTimeLimitSeconds = CallTimeLimitSeconds;
  Loaded = Library;
  std::string Why;
  if (!Load(Library, &Why)) {
    // What a failed entry point allocated goes with it.
    PoolReleaseAll(&Library->Pool);
    Loaded = NULL;
    delete Library;
    *Error = ImagePath + ": " + Why;
    return NULL;
  }
  return &Library->Backend;
}
