// The boot services efirun provides and its handle and protocol database, driven by
// programs written over the entry point of a copy of the image.
#include "EfirunHarness.h"
#include "ImageCode.h"
#include "driver/CmosFlag.h"

namespace {

const EFI_GUID kOtherGuid = {0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};

// Interfaces are addresses in the image's read-only data.
UINT32 ReadOnlyDataRva() {
  PE_FILE File = LoadRealImage();
  return SectionHeader(File, FindSection(File, PE_SECTION_READ, PE_SECTION_EXECUTE | PE_SECTION_WRITE)).VirtualAddress;
}
UINT32 InterfaceA() { return ReadOnlyDataRva() + 0x100; }
UINT32 InterfaceB() { return ReadOnlyDataRva() + 0x200; }

std::string InterfaceText(UINT32 Rva) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "interface at image offset 0x%X", Rva);
  return Text;
}

// The handle variable in LOCAL_A holds HandleValue, or the image handle when ImageHandle
// is set; RCX and RDX point to it and to the GUID.
CODE& InstallArguments(CODE& Code, bool ImageHandle, UINT32 HandleValue) {
  if (ImageHandle) {
    MoveImageHandle(Code, REG_ARG_RCX);
    Emit(Code, {0x48, 0x89, 0x4C, 0x24, LOCAL_A});  // mov [rsp+LOCAL_A], rcx
  } else {
    StoreLocal(Code, LOCAL_A, HandleValue);
  }
  AddressOfLocal(Code, REG_ARG_RCX, LOCAL_A);
  return AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
}

// InstallProtocolInterface(Handle, &Guid, Type, Interface), Interface at InterfaceRva.
CODE& Install(CODE& Code, bool ImageHandle, UINT32 HandleValue, UINT64 InterfaceType, UINT32 InterfaceRva) {
  InstallArguments(Code, ImageHandle, HandleValue);
  MoveImmediate(Code, REG_ARG_R8, InterfaceType);
  AddressOfRva(Code, REG_ARG_R9, InterfaceRva);
  return CallService(Code, SERVICE(InstallProtocolInterface));
}

// The service prologue, then kOtherGuid in LOCAL_GUID for the protocol services.
CODE ProtocolPrologue() {
  CODE Code = ServicePrologue();
  StoreGuid(Code, kOtherGuid);
  return Code;
}

// HandleProtocol(Handle, &Guid, &LOCAL_B), Handle the image handle or HandleValue.
CODE& HandleProtocol(CODE& Code, bool ImageHandle, UINT64 HandleValue) {
  if (ImageHandle) {
    MoveImageHandle(Code, REG_ARG_RCX);
  } else {
    MoveImmediate(Code, REG_ARG_RCX, HandleValue);
  }
  AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
  AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
  return CallService(Code, SERVICE(HandleProtocol));
}

// LocateProtocol(&Guid, NULL, &LOCAL_B).
CODE& LocateProtocol(CODE& Code) {
  AddressOfLocal(Code, REG_ARG_RCX, LOCAL_GUID);
  MoveImmediate(Code, REG_ARG_RDX, 0);
  AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
  return CallService(Code, SERVICE(LocateProtocol));
}

// UninstallProtocolInterface(ImageHandle, &Guid, Interface), Interface at InterfaceRva.
CODE& UninstallFromImage(CODE& Code, UINT32 InterfaceRva) {
  MoveImageHandle(Code, REG_ARG_RCX);
  AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
  AddressOfRva(Code, REG_ARG_R8, InterfaceRva);
  return CallService(Code, SERVICE(UninstallProtocolInterface));
}

// RAX minus the address of Rva: 0 when RAX holds that address.
CODE& SubtractAddressOf(CODE& Code, UINT32 Rva) {
  AddressOfRva(Code, REG_ARG_RCX, Rva);
  return Emit(Code, {0x48, 0x29, 0xC8});  // sub rax, rcx
}

CODE& AllocatePool(CODE& Code, UINT64 PoolType, UINT64 Size, bool WithBuffer) {
  MoveImmediate(Code, REG_ARG_RCX, PoolType);
  MoveImmediate(Code, REG_ARG_RDX, Size);
  if (WithBuffer) {
    AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
  } else {
    MoveImmediate(Code, REG_ARG_R8, 0);
  }
  return CallService(Code, SERVICE(AllocatePool));
}

CODE& FreeLocalB(CODE& Code) {
  LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
  return CallService(Code, SERVICE(FreePool));
}

struct Case {
  int line;
  const char* What;
  std::vector<UINT8> (*Program)();
  const char* StatusName;
  UINT64 Status;
  std::vector<const char*> Installed;  // per line: "the image handle" or "a new handle"
  std::vector<std::string> Interfaces;  // per line, what it says of the interface
};

const Case kCases[] = {
    {__LINE__, "pool buffer allocated, written and freed",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiBootServicesData, 64, true);
       ReturnIfError(Code);
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       Emit(Code, {0xC6, 0x40, 0x3F, 0x5A});  // mov byte [rax+63], 0x5A: the last byte is ours
       FreeLocalB(Code);
       return Finish(Code);
     },
     "Success", 0, {}},
    {__LINE__, "zero-byte pool buffer is still a buffer FreePool accepts",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiLoaderData, 0, true);
       ReturnIfError(Code);
       FreeLocalB(Code);
       return Finish(Code);
     },
     "Success", 0, {}},
    {__LINE__, "freeing NULL",
     [] {
       CODE Code = ServicePrologue();
       MoveImmediate(Code, REG_ARG_RCX, 0);
       CallService(Code, SERVICE(FreePool));
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "a pool buffer larger than the pool gives",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiBootServicesData, (64u << 20) + 1, true);
       return Finish(Code);
     },
     "Out of Resources", EFI_OUT_OF_RESOURCES, {}},
    {__LINE__, "a pool buffer larger than memory",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiBootServicesData, 1ull << 63, true);
       return Finish(Code);
     },
     "Out of Resources", EFI_OUT_OF_RESOURCES, {}},
    {__LINE__, "pool buffers together larger than the pool gives",
     [] {
       CODE Code = ServicePrologue();
       for (int Buffer = 0; Buffer < 4; ++Buffer) {
         AllocatePool(Code, EfiBootServicesData, 64u << 20, true);
         ReturnIfError(Code);
       }
       AllocatePool(Code, EfiBootServicesData, 1, true);
       return Finish(Code);
     },
     "Out of Resources", EFI_OUT_OF_RESOURCES, {}},
    {__LINE__, "an interface in a pool buffer, and none at all",
     [] {
       CODE Code = ProtocolPrologue();
       AllocatePool(Code, EfiBootServicesData, 16, true);
       ReturnIfError(Code);
       AllocatePool(Code, EfiBootServicesData, 32, true);
       ReturnIfError(Code);
       InstallArguments(Code, true, 0);
       MoveImmediate(Code, REG_ARG_R8, EFI_NATIVE_INTERFACE);
       LoadLocal(Code, REG_ARG_R9, LOCAL_B);
       Emit(Code, {0x49, 0x83, 0xC1, 0x08});  // add r9, 8
       CallService(Code, SERVICE(InstallProtocolInterface));
       ReturnIfError(Code);
       InstallArguments(Code, false, 0);
       MoveImmediate(Code, REG_ARG_R8, EFI_NATIVE_INTERFACE);
       MoveImmediate(Code, REG_ARG_R9, 0);
       CallService(Code, SERVICE(InstallProtocolInterface));
       return Finish(Code);
     },
     "Success", 0, {"the image handle", "a new handle"}, {"interface in pool buffer 2 at offset 0x8", "no interface"}},
    {__LINE__, "pool of conventional memory",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiConventionalMemory, 16, true);
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "pool without a place for the buffer",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiBootServicesData, 16, false);
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "same protocol twice on the image handle",
     [] {
       CODE Code = ProtocolPrologue();
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, InterfaceA());
       ReturnIfError(Code);
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, InterfaceB());
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {"the image handle"}, {InterfaceText(InterfaceA())}},
    {__LINE__, "a NULL handle variable makes a new handle each time",
     [] {
       CODE Code = ProtocolPrologue();
       Install(Code, false, 0, EFI_NATIVE_INTERFACE, InterfaceA());
       ReturnIfError(Code);
       Install(Code, false, 0, EFI_NATIVE_INTERFACE, InterfaceB());
       return Finish(Code);
     },
     "Success", 0, {"a new handle", "a new handle"}, {InterfaceText(InterfaceA()), InterfaceText(InterfaceB())}},
    {__LINE__, "a handle that the database does not know",
     [] {
       CODE Code = ProtocolPrologue();
       Install(Code, false, 0x4321, EFI_NATIVE_INTERFACE, InterfaceA());
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "an interface type other than native",
     [] {
       CODE Code = ProtocolPrologue();
       Install(Code, true, 0, 1, InterfaceA());
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "HandleProtocol finds what was installed",
     [] {
       CODE Code = ProtocolPrologue();
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, InterfaceA());
       ReturnIfError(Code);
       HandleProtocol(Code, true, 0);
       ReturnIfError(Code);
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       SubtractAddressOf(Code, InterfaceA());
       return Finish(Code);
     },
     "Success", 0, {"the image handle"}, {InterfaceText(InterfaceA())}},
    {__LINE__, "HandleProtocol of a protocol the handle lacks",
     [] {
       CODE Code = ProtocolPrologue();
       HandleProtocol(Code, true, 0);
       return Finish(Code);
     },
     "Unsupported", EFI_UNSUPPORTED, {}},
    {__LINE__, "HandleProtocol of an unknown handle",
     [] {
       CODE Code = ProtocolPrologue();
       HandleProtocol(Code, false, 0x4321);
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "LocateProtocol finds the first installation",
     [] {
       CODE Code = ProtocolPrologue();
       Install(Code, false, 0, EFI_NATIVE_INTERFACE, InterfaceB());
       ReturnIfError(Code);
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, InterfaceA());
       ReturnIfError(Code);
       LocateProtocol(Code);
       ReturnIfError(Code);
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       SubtractAddressOf(Code, InterfaceB());
       return Finish(Code);
     },
     "Success", 0, {"a new handle", "the image handle"}, {InterfaceText(InterfaceB()), InterfaceText(InterfaceA())}},
    {__LINE__, "LocateProtocol of a protocol nobody installed",
     [] {
       CODE Code = ProtocolPrologue();
       LocateProtocol(Code);
       return Finish(Code);
     },
     "Not Found", EFI_NOT_FOUND, {}},
    {__LINE__, "LocateProtocol clears the interface when it finds nothing",
     [] {
       CODE Code = ProtocolPrologue();
       StoreLocal(Code, LOCAL_B, 0x7777);
       LocateProtocol(Code);
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       return Finish(Code);
     },
     "Success", 0, {}},
    {__LINE__, "uninstalling with the wrong interface, then the right one",
     [] {
       CODE Code = ProtocolPrologue();
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, InterfaceA());
       ReturnIfError(Code);
       UninstallFromImage(Code, InterfaceB());
       Emit(Code, {0x48, 0x89, 0xC7});  // mov rdi, rax: keep the first status
       UninstallFromImage(Code, InterfaceA());
       ReturnIfError(Code);
       Emit(Code, {0x48, 0x89, 0xF8});  // mov rax, rdi
       return Finish(Code);
     },
     "Not Found", EFI_NOT_FOUND, {}},
};

class FirmwareTest : public EfirunTest {};

TEST_F(FirmwareTest, ServicesAndDatabase) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    RUN_OUTPUT Run = RunCode(c.Program());
    EXPECT_EQ(Run.Status, EFI_ERROR(c.Status) ? 1 : 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(LinesStartingWith(Run.Out, "entry point returned "),
              std::vector<std::string>{EntryLine(c.StatusName, c.Status)})
        << Run.Out;
    std::vector<std::string> Installed = LinesStartingWith(Run.Out, "installed ");
    ASSERT_EQ(Installed.size(), c.Installed.size()) << Run.Out;
    for (UINTN Index = 0; Index < Installed.size(); ++Index) {
      EXPECT_EQ(Installed[Index].rfind("installed 01234567-89AB-CDEF-1032-547698BADCFE on handle ", 0), 0u)
          << Installed[Index];
      EXPECT_NE(Installed[Index].find(std::string("(") + c.Installed[Index] + "), " + c.Interfaces.at(Index)),
                std::string::npos)
          << Installed[Index];
    }
    if (c.Installed.empty()) EXPECT_EQ(LinesStartingWith(Run.Out, "no protocols installed").size(), 1u);
  }
}

// Handles show as their numbers in the database: the image handle is 1, new ones follow.
TEST_F(FirmwareTest, NewHandlesAreNumberedInOrder) {
  CODE Code = ProtocolPrologue();
  Install(Code, false, 0, EFI_NATIVE_INTERFACE, InterfaceA());
  ReturnIfError(Code);
  Install(Code, false, 0, EFI_NATIVE_INTERFACE, InterfaceB());
  RUN_OUTPUT Run = RunCode(Finish(Code));
  EXPECT_EQ(LinesStartingWith(Run.Out, "installed "),
            (std::vector<std::string>{
                "installed 01234567-89AB-CDEF-1032-547698BADCFE on handle 2 (a new handle), " + InterfaceText(InterfaceA()),
                "installed 01234567-89AB-CDEF-1032-547698BADCFE on handle 3 (a new handle), " + InterfaceText(InterfaceB()),
            }))
      << Run.Out;
}

struct FaultCase {
  int line;
  const char* What;
  CODE (*Program)();  // the last service call is the one refused
  const char* Fault;  // the report after "the image faulted: "
};

typedef CODE& (*ARGUMENT)(CODE& Code);

// InstallProtocolInterface on the image handle with a NULL interface, one argument then
// replaced by Replace.
CODE InstallWith(ARGUMENT Replace) {
  CODE Code = ProtocolPrologue();
  InstallArguments(Code, true, 0);
  MoveImmediate(Code, REG_ARG_R8, EFI_NATIVE_INTERFACE);
  MoveImmediate(Code, REG_ARG_R9, 0);
  Replace(Code);
  CallService(Code, SERVICE(InstallProtocolInterface));
  return Code;
}

// AllocatePool(EfiBootServicesData, 16, Buffer), the Buffer pointer set by Place.
CODE AllocateInto(ARGUMENT Place) {
  CODE Code = ServicePrologue();
  MoveImmediate(Code, REG_ARG_RCX, EfiBootServicesData);
  MoveImmediate(Code, REG_ARG_RDX, 16);
  Place(Code);
  CallService(Code, SERVICE(AllocatePool));
  return Code;
}

const FaultCase kFaults[] = {
    {__LINE__, "a handle pointer in the null page",
     [] { return InstallWith([](CODE& C) -> CODE& { return MoveImmediate(C, REG_ARG_RCX, 0x10); }); },
     "InstallProtocolInterface was given a Handle pointer outside the image's memory"},
    {__LINE__, "a handle pointer into read-only data",
     [] { return InstallWith([](CODE& C) -> CODE& { return AddressOfRva(C, REG_ARG_RCX, ReadOnlyDataRva()); }); },
     "InstallProtocolInterface was given a Handle pointer outside the image's memory"},
    {__LINE__, "a protocol pointer in the null page",
     [] { return InstallWith([](CODE& C) -> CODE& { return MoveImmediate(C, REG_ARG_RDX, 0x1000); }); },
     "InstallProtocolInterface was given a Protocol pointer outside the image's memory"},
    {__LINE__, "an interface pointer outside the image",
     [] { return InstallWith([](CODE& C) -> CODE& { return MoveImmediate(C, REG_ARG_R9, 0x1234); }); },
     "InstallProtocolInterface was given an Interface pointer outside the image and its pool buffers"},
    {__LINE__, "an interface on the image's stack",
     [] { return InstallWith([](CODE& C) -> CODE& { return AddressOfLocal(C, REG_ARG_R9, LOCAL_B); }); },
     "InstallProtocolInterface was given an Interface pointer outside the image and its pool buffers"},
    {__LINE__, "a pool buffer pointer into code",
     [] { return AllocateInto([](CODE& C) -> CODE& { return AddressOfRva(C, REG_ARG_R8, EntryRva()); }); },
     "AllocatePool was given a Buffer pointer outside the image's memory"},
    {__LINE__, "a pool buffer pointer below the caller's stack, into the service's own frame",
     [] {
       return AllocateInto([](CODE& C) -> CODE& { return Emit(C, {0x4C, 0x8D, 0x44, 0x24, 0xE0}); });  // lea r8, [rsp-0x20]
     },
     "AllocatePool was given a Buffer pointer outside the image's memory"},
    {__LINE__, "a pool buffer pointer into the home area the caller gives the service",
     [] { return AllocateInto([](CODE& C) -> CODE& { return AddressOfLocal(C, REG_ARG_R8, 0x18); }); },
     "AllocatePool was given a Buffer pointer outside the image's memory"},
    {__LINE__, "a service called with the stack 8 bytes off its alignment",
     [] {
       return AllocateInto([](CODE& C) -> CODE& {
         AddressOfLocal(C, REG_ARG_R8, LOCAL_B);
         return Emit(C, {0x50});  // push rax
       });
     },
     "it called boot service AllocatePool with its stack not 16-byte aligned"},
    {__LINE__, "a service efirun does not provide, called with the stack misaligned",
     [] {
       CODE Code = ServicePrologue();
       Emit(Code, {0x48, 0x83, 0xEC, 0x04});  // sub rsp, 4
       return CallService(Code, SERVICE(Stall));
     },
     "it called boot service Stall with its stack not 16-byte aligned"},
    {__LINE__, "freeing memory that is no pool buffer",
     [] {
       CODE Code = ServicePrologue();
       MoveImmediate(Code, REG_ARG_RCX, 0x1000);
       CallService(Code, SERVICE(FreePool));
       return Code;
     },
     "FreePool was given a pointer that is no live pool buffer"},
    {__LINE__, "freeing the inside of a buffer",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiBootServicesData, 16, true);
       ReturnIfError(Code);
       LoadLocal(Code, REG_ARG_RCX, LOCAL_B);
       Emit(Code, {0x48, 0x83, 0xC1, 0x08});  // add rcx, 8
       CallService(Code, SERVICE(FreePool));
       return Code;
     },
     "FreePool was given a pointer that is no live pool buffer"},
    {__LINE__, "HandleProtocol writing its answer outside the image",
     [] {
       CODE Code = ProtocolPrologue();
       MoveImageHandle(Code, REG_ARG_RCX);
       AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
       MoveImmediate(Code, REG_ARG_R8, 0x20);
       CallService(Code, SERVICE(HandleProtocol));
       return Code;
     },
     "HandleProtocol was given an Interface pointer outside the image's memory"},
    {__LINE__, "LocateProtocol reading its GUID outside the image",
     [] {
       CODE Code = ServicePrologue();
       MoveImmediate(Code, REG_ARG_RCX, 0x30);
       MoveImmediate(Code, REG_ARG_RDX, 0);
       AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
       CallService(Code, SERVICE(LocateProtocol));
       return Code;
     },
     "LocateProtocol was given a Protocol pointer outside the image's memory"},
    {__LINE__, "UninstallProtocolInterface reading its GUID outside the image",
     [] {
       CODE Code = ServicePrologue();
       MoveImageHandle(Code, REG_ARG_RCX);
       MoveImmediate(Code, REG_ARG_RDX, 0x40);
       MoveImmediate(Code, REG_ARG_R8, 0);
       CallService(Code, SERVICE(UninstallProtocolInterface));
       return Code;
     },
     "UninstallProtocolInterface was given a Protocol pointer outside the image's memory"},
};

// A pointer a service may not use stops the run at the call that handed it over.
TEST_F(FirmwareTest, PointersOutsideTheImageAreFaults) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.line);
    SCOPED_TRACE(c.What);
    CODE Code = c.Program();
    UINT64 Offset = CallOffset(Code, Code.Calls.size() - 1);
    RUN_OUTPUT Run = RunCode(Finish(Code), {"get", "1"});
    EXPECT_EQ(Run.Status, 3);
    EXPECT_EQ(Run.Signal, 0);
    char Expected[200];
    std::snprintf(Expected, sizeof Expected, "efirun: the image faulted: %s at image offset 0x%llX\n", c.Fault,
                  (unsigned long long)Offset);
    EXPECT_EQ(Run.Err, Expected);
    EXPECT_TRUE(LinesStartingWith(Run.Out, "entry point returned").empty()) << Run.Out;
  }
}

}  // namespace
