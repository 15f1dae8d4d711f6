// Small x86-64 programs for patched copies of the image: each runs as the entry point,
// (ImageHandle in RCX, SystemTable in RDX), and its RAX is the status efirun reports.
#pragma once
#include <initializer_list>
#include <string>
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

// AllocatePool(EfiBootServicesData, Size, &[rsp+Local]).
CODE& AllocateInto(CODE& Code, UINT32 Size, UINT8 Local);
// AllocateInto LOCAL_B, returning at once on an error.
CODE& Allocate(CODE& Code, UINT32 Size);
// FreePool(the buffer at LOCAL_B).
CODE& FreeBuffer(CODE& Code);
// Count bytes of 0x41 from Offset bytes after the start of the buffer at LOCAL_B.
CODE& Fill(CODE& Code, INT32 Offset, UINT32 Count);

UINT32 EntryRva();  // of the real image, where RunCode puts its program

// Programs of an image that misbehaves, each the whole entry point (Finish applied), with
// the offsets from the entry point that their report names.
struct PROGRAM {
  std::vector<UINT8> Bytes;
  std::vector<UINT64> Offsets;  // image offsets, as each program says
};
// The prologue of a routine of the image at Rva that finds the boot services in the
// variable at ServicesRva, where the image's entry point recorded them: RBX holds them,
// and the frame is that of ServicePrologue.
CODE RoutinePrologue(UINT32 Rva, UINT32 ServicesRva);
// A recursion that allocates 16 bytes at every level, after Prologue, placed at Rva:
// Offsets holds the AllocatePool call of a level and the recursive call, either of which
// may meet the guard page.
PROGRAM AllocatingRecursion(CODE Prologue = ServicePrologue(), UINT32 Rva = EntryRva());
// AllocatePool and FreePool called with Left bytes of the image's 256 KiB stack left; the
// entry point returns Status.
PROGRAM ServiceShortOfStack(UINT32 Left, UINT64 Status);
// Fills what follows the boot-services table on the tables' page and 256 bytes of the
// image handle, then returns EFI_SUCCESS; with PastThePage it first writes one byte past
// the page, at Offsets[0].
PROGRAM WritesAroundTheTables(bool PastThePage);
// Writes one byte at FromRsp bytes from the stack pointer after the prologue (128 bytes
// below the top of the image's stack), at Offsets[0].
PROGRAM WriteFromStackPointer(INT64 FromRsp);
// AllocatePool of Size bytes in a loop, never freeing, until it fails: the entry point
// returns its status.
PROGRAM SmallAllocationsInALoop(UINT32 Size);

// Misuse of one pool buffer of Size bytes, allocated by the program's first service call
// and found by its service call FoundBy (-1: as the function returns). The program goes on
// from the prologue it is given.
struct POOL_MISUSE {
  int line;
  const char* What;
  UINT32 Size;
  CODE (*Program)(CODE Prologue);
  const char* Misuse;  // as the report says it
  int FoundBy;
};
extern const POOL_MISUSE kPoolMisuses[];
extern const UINTN kPoolMisuseCount;

// The address of Symbol in the symbol table of Program, a file of this build; 0 if none.
UINT64 SymbolOf(const std::string& Program, const std::string& Symbol);
// The address of the C library function Name's entry in Program's procedure linkage table.
UINT64 PltEntryOf(const std::string& Program, const std::string& Name);
// The entry code of an image that calls the host program's code at Target (an address of
// Program's file) with RDI, RSI and RDX as given, RSI pointing to Word on the image's
// stack, and then spins. It finds Target from the thunk that its AllocatePool slot holds,
// at EfirunServiceThunks in Program.
std::vector<UINT8> CallIntoHost(const std::string& Program, UINT64 Target, UINT32 Rdi, UINT64 Word, UINT32 Rdx);
// The entry code of an image that finds Program's main as CallIntoHost finds its target and
// calls it as main(2, {"efirun", Argument}), Argument being up to seven characters in a
// word, little-endian; then it returns what main returned.
std::vector<UINT8> CallMainOfHost(const std::string& Program, UINT64 Argument);
