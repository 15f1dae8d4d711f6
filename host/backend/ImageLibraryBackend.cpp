#include "host/backend/ImageLibraryBackend.h"

#include "host/backend/TrackedPool.h"
#include "host/efirun/Firmware.h"
#include "host/efirun/PeLoad.h"

namespace {

typedef EFI_STATUS(EFIAPI* IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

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
  LOADED_IMAGE Image;
  FIRMWARE Firmware;
  TRACKED_POOL Pool;
  VOID* Address[ImageRoutineCount];
  LIBRARY_BACKEND Backend;
};

// The one loaded image. The pool services it calls and the entry points the backend
// hands out take no context, so they find the image here.
IMAGE_LIBRARY* Loaded = NULL;

EFI_STATUS EFIAPI ImageAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  return PoolAllocate(&Loaded->Pool, Type, Size, Buffer);
}

EFI_STATUS EFIAPI ImageFreePool(VOID* Buffer) {
  const char* Who = Loaded->Pool.CallName != NULL ? Loaded->Pool.CallName : "the image";
  return PoolFree(&Loaded->Pool, Buffer, Who);
}

// One call of an allocating routine of the image, checked against the pool afterwards.
template <IMAGE_ROUTINE Routine, typename RESULT, typename... ARGUMENTS>
RESULT* EFIAPI Tracked(ARGUMENTS... Arguments) {
  typedef RESULT*(EFIAPI * ROUTINE)(ARGUMENTS...);
  PoolBeginCall(&Loaded->Pool, kExports[Routine].Name);
  RESULT* Result = ((ROUTINE)Loaded->Address[Routine])(Arguments...);
  PoolEndCall(&Loaded->Pool, Result);
  return Result;
}

VOID ImageFreeResult(VOID* Result) {
  if (Result != NULL) PoolFree(&Loaded->Pool, Result, "FreeResult");
}

VOID ImageFailAllocation(UINTN Nth) { PoolFailAllocation(&Loaded->Pool, Nth); }
BOOLEAN ImageAllocationFailed() { return Loaded->Pool.FailureDelivered ? TRUE : FALSE; }
UINTN ImageLiveAllocations() { return Loaded->Pool.Live.size(); }
const char* ImagePoolFault() { return Loaded->Pool.Fault.empty() ? NULL : Loaded->Pool.Fault.c_str(); }

LIBRARY_BACKEND MakeBackend(VOID* const* Address) {
  typedef const EFI_DEVICE_PATH_PROTOCOL* PATH;
  return LIBRARY_BACKEND{
      "image",
      Tracked<ImageDeviceNodeToText, CHAR16, PATH, BOOLEAN, BOOLEAN>,
      Tracked<ImageDevicePathToText, CHAR16, PATH, UINTN, BOOLEAN, BOOLEAN>,
      Tracked<ImageDevicePathToTextWithError, CHAR16, PATH, UINTN, BOOLEAN, BOOLEAN, DEVICE_PATH_ERROR*>,
      Tracked<ImageTextToDeviceNode, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*>,
      Tracked<ImageTextToDeviceNodeWithError, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*, DEVICE_PATH_ERROR*>,
      Tracked<ImageTextToDevicePath, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*>,
      Tracked<ImageTextToDevicePathWithError, EFI_DEVICE_PATH_PROTOCOL, const CHAR16*, DEVICE_PATH_ERROR*>,
      (const NODE_TO_TEXT_ROW*)Address[ImageNodeToTextTable],
      (const TEXT_TO_NODE_ROW*)Address[ImageTextToNodeTable],
      (const NODE_TYPE_NAME_ROW*)Address[ImageNodeTypeNameTable],
      // The print engine allocates nothing, so its calls go to the image directly.
      (decltype(LIBRARY_BACKEND::FormatUnicode))Address[ImageFormatUnicode],
      (decltype(LIBRARY_BACKEND::FormatWithFlags))Address[ImageFormatWithFlags],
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
    bool Executable = (Export->SectionCharacteristics & (PE_SECTION_EXECUTE | PE_SECTION_CODE)) != 0;
    if (kExports[Index].Code && !Executable) {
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
  StartFirmware(Firmware);
  Firmware->BootServices.AllocatePool = ImageAllocatePool;
  Firmware->BootServices.FreePool = ImageFreePool;
  IMAGE_ENTRY_POINT Entry = (IMAGE_ENTRY_POINT)(VOID*)(Library->Image.Base + Library->Image.Layout.EntryRva);
  EFI_STATUS Status = Entry(CreateHandle(Firmware), &Firmware->SystemTable);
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
  if (!FindExports(Library, Exports, Error) || !RunEntryPoint(Library, Error)) {
    UnmapPeImage(&Library->Image);
    return false;
  }
  Library->Backend = MakeBackend(Library->Address);
  return true;
}

}  // namespace

const LIBRARY_BACKEND* LoadImageLibraryBackend(const std::string& ImagePath, std::string* Error) {
  if (Loaded != NULL) {
    if (Loaded->Path == ImagePath) return &Loaded->Backend;
    *Error = "another image (" + Loaded->Path + ") is loaded in this process";
    return NULL;
  }
  IMAGE_LIBRARY* Library = new IMAGE_LIBRARY();
  Library->Path = ImagePath;
  Loaded = Library;
  std::string Why;
  if (!Load(Library, &Why)) {
    Loaded = NULL;
    delete Library;
    *Error = ImagePath + ": " + Why;
    return NULL;
  }
  return &Library->Backend;
}
