// Small x86-64 programs for patched copies of the image: each runs as the entry point,
// (ImageHandle in RCX, SystemTable in RDX), and its RAX is the status efirun reports.
#pragma once
#include <initializer_list>
#include <vector>

#include "uefi/UefiSystemTable.h"

// Frame of the programs that call services: locals at [rsp+0x20] and [rsp+0x28] and a
// GUID at [rsp+0x30], above the shadow space; RBX holds BootServices, RSI ImageHandle.
#define LOCAL_A 0x20
#define LOCAL_B 0x28
#define LOCAL_GUID 0x30

struct CODE {
  std::vector<UINT8> Bytes;
  std::vector<UINTN> ExitFixups;  // rel32 fields that jump to the epilogue
  std::vector<UINTN> Calls;       // where each service call starts
};

CODE& Emit(CODE& Code, std::initializer_list<UINT8> Bytes);
CODE& Emit32(CODE& Code, UINT32 Value);
CODE& Emit64(CODE& Code, UINT64 Value);

CODE ServicePrologue();
// Appends the epilogue and resolves the early exits.
std::vector<UINT8> Finish(CODE Code);

// Service slot offsets, from the boot-services table itself.
#define SERVICE(Name) ((UINT32)__builtin_offsetof(EFI_BOOT_SERVICES, Name))
CODE& CallService(CODE& Code, UINT32 SlotOffset);
CODE& CallSlot(CODE& Code, UINTN Slot);
// Returns RAX at once when it holds an error status.
CODE& ReturnIfError(CODE& Code);

enum REGISTER { REG_ARG_RCX, REG_ARG_RDX, REG_ARG_R8, REG_ARG_R9, REG_RESULT_RAX };
CODE& MoveImmediate(CODE& Code, REGISTER Register, UINT64 Value);
CODE& MoveImageHandle(CODE& Code, REGISTER Register);  // RCX or RDX
CODE& AddressOfLocal(CODE& Code, REGISTER Register, UINT8 Local);
// lea of an address of the image, for code that RunCode puts at the entry point.
CODE& AddressOfRva(CODE& Code, REGISTER Register, UINT32 Rva);
CODE& LoadLocal(CODE& Code, REGISTER Register, UINT8 Local);
CODE& StoreLocal(CODE& Code, UINT8 Local, UINT32 SignExtended);
CODE& StoreGuid(CODE& Code, const EFI_GUID& Guid);  // at LOCAL_GUID

// The image offset of the Index-th service call of Code once it runs at the entry point.
UINT64 CallOffset(const CODE& Code, UINTN Index);

// Entry points that publish a CMOS_FLAG_PROTOCOL of their own. The record lies in a pool
// buffer: GetFlag, SetFlag, then the boot services, the image handle and the protocol's
// GUID (RECORD_*), and its address is left in the first 8 bytes of the writable section
// at WritableRva, where the functions find it. The functions' code follows the entry code
// at FLAG_GET_DELTA and FLAG_SET_DELTA from the entry point.
#define RECORD_BOOT_SERVICES 16
#define RECORD_IMAGE_HANDLE 24
#define RECORD_GUID 32
#define RECORD_SIZE 48
#define FLAG_GET_DELTA 0x200
#define FLAG_SET_DELTA 0x300
// The finished entry code, padded to FLAG_GET_DELTA.
CODE FlagProtocolEntry(UINT32 WritableRva);
// Pads with int3 up to Delta from the entry point.
CODE& PadTo(CODE& Code, UINT32 Delta);
// mov r8, [the record pointer at WritableRva]
CODE& LoadRecordIntoR8(CODE& Code, UINT32 WritableRva);
