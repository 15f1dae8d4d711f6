// The boot services efirun provides and its handle and protocol database, driven by
// programs written over the entry point of a copy of the image.
#include "EfirunHarness.h"
#include "ImageCode.h"
#include "driver/CmosFlag.h"

namespace {

const EFI_GUID kOtherGuid = {0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
constexpr UINT64 kInterfaceA = 0x1234;
constexpr UINT64 kInterfaceB = 0x5678;

// InstallProtocolInterface(Handle, &Guid, Type, Interface) with the handle variable in
// LOCAL_A holding HandleValue, or the image handle when ImageHandle is set.
CODE& Install(CODE& Code, bool ImageHandle, UINT32 HandleValue, UINT64 InterfaceType, UINT64 Interface) {
  if (ImageHandle) {
    MoveImageHandle(Code, REG_ARG_RCX);
    Emit(Code, {0x48, 0x89, 0x4C, 0x24, LOCAL_A});  // mov [rsp+LOCAL_A], rcx
  } else {
    StoreLocal(Code, LOCAL_A, HandleValue);
  }
  AddressOfLocal(Code, REG_ARG_RCX, LOCAL_A);
  AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
  MoveImmediate(Code, REG_ARG_R8, InterfaceType);
  MoveImmediate(Code, REG_ARG_R9, Interface);
  return CallService(Code, SERVICE(InstallProtocolInterface));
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
    {__LINE__, "freeing a buffer twice",
     [] {
       CODE Code = ServicePrologue();
       AllocatePool(Code, EfiBootServicesData, 16, true);
       ReturnIfError(Code);
       FreeLocalB(Code);
       ReturnIfError(Code);
       FreeLocalB(Code);
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "freeing memory that is no pool buffer",
     [] {
       CODE Code = ServicePrologue();
       MoveImmediate(Code, REG_ARG_RCX, 0x1000);
       CallService(Code, SERVICE(FreePool));
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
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
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, kInterfaceA);
       ReturnIfError(Code);
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, kInterfaceB);
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {"the image handle"}},
    {__LINE__, "a NULL handle variable makes a new handle each time",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       Install(Code, false, 0, EFI_NATIVE_INTERFACE, kInterfaceA);
       ReturnIfError(Code);
       Install(Code, false, 0, EFI_NATIVE_INTERFACE, kInterfaceB);
       return Finish(Code);
     },
     "Success", 0, {"a new handle", "a new handle"}},
    {__LINE__, "a handle that the database does not know",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       Install(Code, false, 0x4321, EFI_NATIVE_INTERFACE, kInterfaceA);
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "an interface type other than native",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       Install(Code, true, 0, 1, kInterfaceA);
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "HandleProtocol finds what was installed",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, kInterfaceA);
       ReturnIfError(Code);
       MoveImageHandle(Code, REG_ARG_RCX);
       AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
       AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
       CallService(Code, SERVICE(HandleProtocol));
       ReturnIfError(Code);
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       return Finish(Code);
     },
     "00001234", kInterfaceA, {"the image handle"}},
    {__LINE__, "HandleProtocol of a protocol the handle lacks",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       MoveImageHandle(Code, REG_ARG_RCX);
       AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
       AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
       CallService(Code, SERVICE(HandleProtocol));
       return Finish(Code);
     },
     "Unsupported", EFI_UNSUPPORTED, {}},
    {__LINE__, "HandleProtocol of an unknown handle",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       MoveImmediate(Code, REG_ARG_RCX, 0x4321);
       AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
       AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
       CallService(Code, SERVICE(HandleProtocol));
       return Finish(Code);
     },
     "Invalid Parameter", EFI_INVALID_PARAMETER, {}},
    {__LINE__, "LocateProtocol finds the first installation",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       Install(Code, false, 0, EFI_NATIVE_INTERFACE, kInterfaceB);
       ReturnIfError(Code);
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, kInterfaceA);
       ReturnIfError(Code);
       AddressOfLocal(Code, REG_ARG_RCX, LOCAL_GUID);
       MoveImmediate(Code, REG_ARG_RDX, 0);
       AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
       CallService(Code, SERVICE(LocateProtocol));
       ReturnIfError(Code);
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       return Finish(Code);
     },
     "00005678", kInterfaceB, {"a new handle", "the image handle"}},
    {__LINE__, "LocateProtocol of a protocol nobody installed",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       AddressOfLocal(Code, REG_ARG_RCX, LOCAL_GUID);
       MoveImmediate(Code, REG_ARG_RDX, 0);
       AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
       CallService(Code, SERVICE(LocateProtocol));
       return Finish(Code);
     },
     "Not Found", EFI_NOT_FOUND, {}},
    {__LINE__, "LocateProtocol clears the interface when it finds nothing",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       StoreLocal(Code, LOCAL_B, 0x7777);
       AddressOfLocal(Code, REG_ARG_RCX, LOCAL_GUID);
       MoveImmediate(Code, REG_ARG_RDX, 0);
       AddressOfLocal(Code, REG_ARG_R8, LOCAL_B);
       CallService(Code, SERVICE(LocateProtocol));
       LoadLocal(Code, REG_RESULT_RAX, LOCAL_B);
       return Finish(Code);
     },
     "Success", 0, {}},
    {__LINE__, "uninstalling with the wrong interface, then the right one",
     [] {
       CODE Code = ServicePrologue();
       StoreGuid(Code, kOtherGuid);
       Install(Code, true, 0, EFI_NATIVE_INTERFACE, kInterfaceA);
       ReturnIfError(Code);
       MoveImageHandle(Code, REG_ARG_RCX);
       AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
       MoveImmediate(Code, REG_ARG_R8, kInterfaceB);
       CallService(Code, SERVICE(UninstallProtocolInterface));
       Emit(Code, {0x48, 0x89, 0xC7});  // mov rdi, rax: keep the first status
       MoveImageHandle(Code, REG_ARG_RCX);
       AddressOfLocal(Code, REG_ARG_RDX, LOCAL_GUID);
       MoveImmediate(Code, REG_ARG_R8, kInterfaceA);
       CallService(Code, SERVICE(UninstallProtocolInterface));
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
      EXPECT_NE(Installed[Index].find(std::string("(") + c.Installed[Index] + ")"), std::string::npos)
          << Installed[Index];
    }
    if (c.Installed.empty()) EXPECT_EQ(LinesStartingWith(Run.Out, "no protocols installed").size(), 1u);
  }
}

TEST_F(FirmwareTest, TwoNewHandlesAreDistinct) {
  CODE Code = ServicePrologue();
  StoreGuid(Code, kOtherGuid);
  Install(Code, false, 0, EFI_NATIVE_INTERFACE, kInterfaceA);
  ReturnIfError(Code);
  Install(Code, false, 0, EFI_NATIVE_INTERFACE, kInterfaceB);
  RUN_OUTPUT Run = RunCode(Finish(Code));
  std::vector<std::string> Installed = LinesStartingWith(Run.Out, "installed ");
  ASSERT_EQ(Installed.size(), 2u) << Run.Out;
  auto HandleOf = [](const std::string& Line) { return Line.substr(Line.find(" on handle "), Line.find(" (") - Line.find(" on handle ")); };
  EXPECT_NE(HandleOf(Installed[0]), HandleOf(Installed[1]));
  EXPECT_NE(Installed[0].find("interface 0x1234"), std::string::npos) << Installed[0];
  EXPECT_NE(Installed[1].find("interface 0x5678"), std::string::npos) << Installed[1];
}

}  // namespace
