/*
 * Provides the system table and the boot services for memory pools, handles and protocols that the
 * image runs against. StartFirmware maps the tables, fills them, opens the pool and makes the
 * FIRMWARE the Active one, which the services then work on. Each service first answers plain
 * misuse with a status, then has the image's pointers checked, and only then changes anything.
 * Protocols are kept in one list in order of installation, each entry naming its handle by index.
 * StopFirmware closes the pool but leaves the tables mapped until ReleaseFirmwareTables.
 */
#include "host/efirun/Firmware.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "host/efirun/CallSite.h"
#include "host/efirun/Clock.h"
#include "host/efirun/ImageCall.h"
#include "host/efirun/ImageMemory.h"
#include "host/efirun/RunGuard.h"
#include "host/efirun/ServiceTraps.h"
#include "host/efirun/TaskPriority.h"

namespace {

// UEFI keeps the major version in the upper 16 bits and the minor, times ten, in the lower ones: 2
// and 70 stand for 2.7.
#define EFI_SYSTEM_TABLE_REVISION ((2u << 16) | 70u)

// Boot services take no context argument, so they find their firmware here. Only one can be active
// at a time.
FIRMWARE* Active = NULL;

// The tables' pages, with an inaccessible page on either side.
constexpr UINTN kPage = 4096;
// Rounded up to whole pages, since mprotect works on pages: 5000 bytes would become 9095 / 4096 =
// 2 pages, 8192 bytes.
constexpr UINTN kTablesBytes = (sizeof(FIRMWARE_TABLES) + kPage - 1) / kPage * kPage;
constexpr UINTN kTablesMapping = kTablesBytes + 2 * kPage;

FIRMWARE_TABLES* MapTables() {
  VOID* Memory = mmap(NULL, kTablesMapping, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) return NULL;
  UINT8* Tables = (UINT8*)Memory + kPage;
  // Only the middle is opened; the pages left inaccessible make an access just past either end
  // fault instead of reaching other memory.
  if (mprotect(Tables, kTablesBytes, PROT_READ | PROT_WRITE) != 0) {
    munmap(Memory, kTablesMapping);
    return NULL;
  }
  // The record is built in place and later just unmapped without a destructor call, so
  // FIRMWARE_TABLES must hold nothing that needs one.
  return new (Tables) FIRMWARE_TABLES();
}

// A GUID is 16 bytes without padding, so comparing the bytes compares the values.
bool SameGuid(const EFI_GUID& Left, const EFI_GUID& Right) { return std::memcmp(&Left, &Right, sizeof Left) == 0; }

// UINTN index of a handle of the database, or FIRMWARE_MAX_HANDLES for anything else.
UINTN HandleIndex(const FIRMWARE* Firmware, EFI_HANDLE Handle) {
  // The handle is only compared with the slots' addresses and not followed, so any value the image
  // passes can be looked up.
  for (UINTN Index = 0; Index < Firmware->HandleCount; ++Index) {
    if (Handle == (EFI_HANDLE)&Firmware->Given->Handles[Index]) return Index;
  }
  return FIRMWARE_MAX_HANDLES;
}

// Position of Protocol on the handle, or ProtocolCount when absent.
UINTN EntryOn(const FIRMWARE* Firmware, UINTN Handle, const EFI_GUID* Protocol) {
  for (UINTN Index = 0; Index < Firmware->ProtocolCount; ++Index) {
    const PROTOCOL_ENTRY& Entry = Firmware->Protocols[Index];
    if (Entry.HandleIndex == Handle && SameGuid(Entry.Protocol, *Protocol)) return Index;
  }
  return Firmware->ProtocolCount;
}

// Types the image may allocate from; conventional and persistent memory, and the range
// the standard reserves, are refused.
bool IsPoolType(EFI_MEMORY_TYPE PoolType) {
  UINT32 Type = (UINT32)PoolType;
  // For example, loader data (2) is accepted, while conventional memory (7), type 14 and
  // everything from there up to 0x6FFFFFFF are refused. Being unsigned, types from 0x80000000 up
  // count as large, not negative.
  if (Type == EfiConventionalMemory) return false;
  return Type < 14 || Type >= 0x70000000u;
}

// Returns only when the use is allowed, so callers go on without a test. RefusePointer leaves by a
// jump that runs no destructor, so a caller must not hold an allocation across this call.
VOID Check(const IMAGE_CALLER& Caller, const VOID* Start, UINTN Size, MEMORY_USE Use, const char* Service,
           const char* Detail) {
  if (!ImageMayUse(*Active, Caller, Start, Size, Use)) RefusePointer(Caller, Service, Detail);
}

// Misuse of the pool found by the service: a fault of the image, named after the block.
[[noreturn]] VOID PoolFault(const IMAGE_CALLER& Caller, const char* Service) {
  RUN_STOP Stop = {};
  Stop.Kind = RUN_STOP_POOL;
  Stop.Service = Service;
  // Detail points into the pool's own Fault text, which must stay unchanged until the stop is
  // reported.
  Stop.Detail = Active->Pool.Fault.c_str();
  StopService(Stop, Caller.ReturnAddress);
}

EFI_STATUS EFIAPI SimAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  if (Buffer == NULL || !IsPoolType(PoolType)) return EFI_INVALID_PARAMETER;
  // Checked before the allocation, so that a refused pointer leaves no block behind.
  Check(Caller, Buffer, sizeof *Buffer, MEMORY_WRITE, "AllocatePool", "a Buffer pointer outside the image's memory");
  FIRMWARE* Firmware = Active;
  UINT64 Site = 0;
  // The pool keeps the place of the call with the block. Without an image, or when the address
  // yields no call site, the block is marked as having none.
  bool SiteKnown = Firmware->Image != NULL && CallSiteOf(*Firmware->Image, Caller.ReturnAddress, &Site);
  // A zero-byte request still gets a distinct buffer that FreePool accepts.
  UINT8* Memory = PoolArenaAllocate(&Firmware->Pool, Size, SiteKnown, Site);
  if (Memory == NULL) {
    // NULL has two causes: a Fault text means the pool found misuse, which stops the image; an
    // empty one means there was no room, which the image is told by a status.
    if (!Firmware->Pool.Fault.empty() && Firmware->Image != NULL) PoolFault(Caller, "AllocatePool");
    return EFI_OUT_OF_RESOURCES;
  }
  *Buffer = Memory;
  return EFI_SUCCESS;
}

// Only buffers from AllocatePool are released; returning anything else is a fault of the
// image, as a double free is, and so is a buffer whose guard bytes were written.
EFI_STATUS EFIAPI SimFreePool(VOID* Buffer) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  FIRMWARE* Firmware = Active;
  if (Buffer == NULL) return EFI_INVALID_PARAMETER;
  switch (PoolArenaFree(&Firmware->Pool, Buffer)) {
    case POOL_FREED:
      return EFI_SUCCESS;
    case POOL_NOT_GIVEN:
      if (Firmware->Image == NULL) return EFI_INVALID_PARAMETER;
      // RefusePointer does not return, so control does not run on into the next case.
      RefusePointer(Caller, "FreePool", "a pointer that is no live pool buffer");
    // In both cases the pool has described the misuse in its Fault text, which PoolFault reports
    // after the switch.
    case POOL_FREED_TWICE:
    case POOL_DAMAGED:
      break;
  }
  // With no image to blame, the misuse is returned as a status instead of stopping a run.
  if (Firmware->Image == NULL) return EFI_INVALID_PARAMETER;
  PoolFault(Caller, "FreePool");
}

EFI_STATUS EFIAPI SimInstallProtocolInterface(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                              EFI_INTERFACE_TYPE InterfaceType, VOID* Interface) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  const char* Service = "InstallProtocolInterface";
  if (Handle == NULL || Protocol == NULL || InterfaceType != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  Check(Caller, Handle, sizeof *Handle, MEMORY_WRITE, Service, "a Handle pointer outside the image's memory");
  Check(Caller, Protocol, sizeof *Protocol, MEMORY_READ, Service, "a Protocol pointer outside the image's memory");
  // The interface outlives the call, so the image's stack is no place for it.
  if (Interface != NULL && !ImageMayUse(*Active, IMAGE_CALLER{Caller.ReturnAddress, NULL}, Interface, 0, MEMORY_READ)) {
    RefusePointer(Caller, Service, "an Interface pointer outside the image and its pool buffers");
  }
  FIRMWARE* Firmware = Active;
  UINTN Index = FIRMWARE_MAX_HANDLES;
  if (*Handle != NULL) {
    Index = HandleIndex(Firmware, *Handle);
    if (Index == FIRMWARE_MAX_HANDLES) return EFI_INVALID_PARAMETER;
    // One handle holds a protocol at most once; the same GUID on another handle is accepted.
    if (EntryOn(Firmware, Index, Protocol) != Firmware->ProtocolCount) return EFI_INVALID_PARAMETER;
  }
  // Tested before CreateHandle, so that a full list does not use up a handle that would carry no
  // protocol.
  if (Firmware->ProtocolCount == FIRMWARE_MAX_PROTOCOLS) return EFI_OUT_OF_RESOURCES;
  if (*Handle == NULL) {
    if (CreateHandle(Firmware) == NULL) return EFI_OUT_OF_RESOURCES;
    // CreateHandle hands out the slots in order, so the new one is the last.
    Index = Firmware->HandleCount - 1;
  }
  // The GUID is copied, so the image may reuse its memory after the call. The interface is kept as
  // the bare pointer, and NULL is accepted.
  PROTOCOL_ENTRY Entry = {Index, *Protocol, Interface, false, 0};
  if (Firmware->Image != NULL) Entry.InstalledAtKnown = CallSiteOf(*Firmware->Image, Caller.ReturnAddress, &Entry.InstalledAt);
  Firmware->Protocols[Firmware->ProtocolCount++] = Entry;
  *Handle = (EFI_HANDLE)&Firmware->Given->Handles[Index];
  return EFI_SUCCESS;
}

// A handle stays valid after its last protocol goes, unlike on firmware; nothing here
// depends on its disappearance.
EFI_STATUS EFIAPI SimUninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  FIRMWARE* Firmware = Active;
  UINTN Index = HandleIndex(Firmware, Handle);
  if (Index == FIRMWARE_MAX_HANDLES || Protocol == NULL) return EFI_INVALID_PARAMETER;
  Check(Caller, Protocol, sizeof *Protocol, MEMORY_READ, "UninstallProtocolInterface",
        "a Protocol pointer outside the image's memory");
  UINTN Entry = EntryOn(Firmware, Index, Protocol);
  // The interface must be the very pointer that was installed; a matching GUID alone does not
  // remove the entry.
  if (Entry == Firmware->ProtocolCount || Firmware->Protocols[Entry].Interface != Interface) return EFI_NOT_FOUND;
  // The later entries move down one place, so the list keeps its order of installation, which
  // decides what FindProtocol returns: removing the second of three leaves the first and the
  // third. Pointers from FindProtocol do not survive this.
  for (UINTN Next = Entry + 1; Next < Firmware->ProtocolCount; ++Next) {
    Firmware->Protocols[Next - 1] = Firmware->Protocols[Next];
  }
  --Firmware->ProtocolCount;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimHandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  const char* Service = "HandleProtocol";
  FIRMWARE* Firmware = Active;
  UINTN Index = HandleIndex(Firmware, Handle);
  if (Index == FIRMWARE_MAX_HANDLES || Protocol == NULL || Interface == NULL) return EFI_INVALID_PARAMETER;
  Check(Caller, Protocol, sizeof *Protocol, MEMORY_READ, Service, "a Protocol pointer outside the image's memory");
  Check(Caller, Interface, sizeof *Interface, MEMORY_WRITE, Service, "an Interface pointer outside the image's memory");
  UINTN Entry = EntryOn(Firmware, Index, Protocol);
  if (Entry == Firmware->ProtocolCount) {
    *Interface = NULL;
    return EFI_UNSUPPORTED;
  }
  *Interface = Firmware->Protocols[Entry].Interface;
  return EFI_SUCCESS;
}

// No notification can be registered here, so a Registration key never matches anything.
EFI_STATUS EFIAPI SimLocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  const char* Service = "LocateProtocol";
  if (Protocol == NULL || Interface == NULL) return EFI_INVALID_PARAMETER;
  Check(Caller, Protocol, sizeof *Protocol, MEMORY_READ, Service, "a Protocol pointer outside the image's memory");
  Check(Caller, Interface, sizeof *Interface, MEMORY_WRITE, Service, "an Interface pointer outside the image's memory");
  const PROTOCOL_ENTRY* Entry = Registration == NULL ? FindProtocol(Active, Protocol) : NULL;
  if (Entry == NULL) {
    *Interface = NULL;
    return EFI_NOT_FOUND;
  }
  *Interface = Entry->Interface;
  return EFI_SUCCESS;
}

}  // namespace

bool StartFirmware(FIRMWARE* Firmware, const LOADED_IMAGE* Image) {
  // Lets a FIRMWARE be started again without leaking its old tables. Given must therefore be NULL
  // or a mapping from MapTables, even on the first start.
  ReleaseFirmwareTables(Firmware);
  Firmware->Given = MapTables();
  if (Firmware->Given == NULL) return false;
  EFI_BOOT_SERVICES* Services = &Firmware->Given->BootServices;
  Services->Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  Services->Hdr.Revision = EFI_SYSTEM_TABLE_REVISION;
  Services->Hdr.HeaderSize = sizeof *Services;
  // The traps go in first, so the services assigned below replace them and the remaining entries
  // keep theirs; in the other order the traps would overwrite the services.
  FillServiceTraps(Services);
  FillTaskPriorityServices(Services);
  FillClockServices(Services);
  Services->AllocatePool = SimAllocatePool;
  Services->FreePool = SimFreePool;
  Services->InstallProtocolInterface = SimInstallProtocolInterface;
  Services->UninstallProtocolInterface = SimUninstallProtocolInterface;
  Services->HandleProtocol = SimHandleProtocol;
  Services->LocateProtocol = SimLocateProtocol;
  // Comes after all the assignments, as an entry set later would bypass the thunk.
  RouteServicesThroughThunks(Services);

  const CHAR16 Vendor[] = u"efirun";
  static_assert(sizeof Vendor <= sizeof Firmware->Given->Vendor, "vendor text fits");
  // The size includes the NUL: 7 characters of 2 bytes, 14 in all. The text is copied because the
  // system table keeps a pointer to it, and the local array ends with this function.
  std::memcpy(Firmware->Given->Vendor, Vendor, sizeof Vendor);
  EFI_SYSTEM_TABLE* Table = &Firmware->Given->SystemTable;
  Table->Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  Table->Hdr.Revision = EFI_SYSTEM_TABLE_REVISION;
  Table->Hdr.HeaderSize = sizeof *Table;
  Table->FirmwareVendor = Firmware->Given->Vendor;
  Table->BootServices = Services;

  Firmware->HandleCount = 0;
  Firmware->ProtocolCount = 0;
  Firmware->Image = Image;
  ClosePoolArena(&Firmware->Pool);
  // On failure the tables stay mapped and Active is unchanged; ReleaseFirmwareTables or another
  // start gives the tables back.
  if (!OpenPoolArena(&Firmware->Pool)) return false;
  Active = Firmware;
  return true;
}

// The handles and the table pointers stay readable after this, since the tables are not unmapped
// here.
VOID StopFirmware(FIRMWARE* Firmware) {
  ClosePoolArena(&Firmware->Pool);
  if (Active == Firmware) Active = NULL;
}

VOID ReleaseFirmwareTables(FIRMWARE* Firmware) {
  // Given lies one page into the mapping, so the start is found by stepping back over the guard
  // page. Setting it to NULL makes a second call do nothing.
  if (Firmware->Given != NULL) munmap((UINT8*)Firmware->Given - kPage, kTablesMapping);
  Firmware->Given = NULL;
}

// A handle is just the address of a slot. Slots are not reused until StartFirmware resets the
// count, and NULL means that they have run out.
EFI_HANDLE CreateHandle(FIRMWARE* Firmware) {
  if (Firmware->HandleCount == FIRMWARE_MAX_HANDLES) return NULL;
  return (EFI_HANDLE)&Firmware->Given->Handles[Firmware->HandleCount++];
}

// The reverse of HandleIndex; Entry must belong to this Firmware.
EFI_HANDLE HandleOf(FIRMWARE* Firmware, const PROTOCOL_ENTRY& Entry) {
  return (EFI_HANDLE)&Firmware->Given->Handles[Entry.HandleIndex];
}

// Gives the earliest installed match on any handle. The result points into the list, so use it
// before a protocol is uninstalled.
const PROTOCOL_ENTRY* FindProtocol(const FIRMWARE* Firmware, const EFI_GUID* Protocol) {
  for (UINTN Index = 0; Index < Firmware->ProtocolCount; ++Index) {
    if (SameGuid(Firmware->Protocols[Index].Protocol, *Protocol)) return &Firmware->Protocols[Index];
  }
  return NULL;
}
