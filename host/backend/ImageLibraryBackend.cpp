#include "host/backend/ImageLibraryBackend.h"

#include <emmintrin.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/backend/CallWatchdog.h"
#include "host/backend/ImageApart.h"
#include "host/backend/TrackedPool.h"
#include "host/efirun/CallSite.h"
#include "host/efirun/CmosStore.h"
#include "host/efirun/ExitStatus.h"
#include "host/efirun/Firmware.h"
#include "host/efirun/ImageCall.h"
#include "host/efirun/ImageMemory.h"
#include "host/efirun/ImageSections.h"
#include "host/efirun/OutputGate.h"
#include "host/efirun/PeLoad.h"
#include "host/efirun/RunGuard.h"
#include "host/efirun/SystemCallFilter.h"
#include "support/NumberParse.h"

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

// What a routine's result must be before the tool reads it.
enum RESULT_KIND { RESULT_NONE, RESULT_TEXT, RESULT_NODE, RESULT_PATH };
// What its first argument is: a node, a path of the size its second argument gives, a text.
enum ARGUMENT_KIND { ARGUMENT_NONE, ARGUMENT_NODE, ARGUMENT_PATH, ARGUMENT_TEXT };

struct EXPORT_ROW {
  const char* Name;
  bool Code;  // called, so it must lie in executable code
  RESULT_KIND Result;
  ARGUMENT_KIND Argument;
  INT32 ErrorAt;  // the argument that is its error record, -1 for none
};

// Indexed by IMAGE_ROUTINE.
const EXPORT_ROW kExports[] = {
    {"DeviceNodeToText", true, RESULT_TEXT, ARGUMENT_NODE, -1},
    {"DevicePathToText", true, RESULT_TEXT, ARGUMENT_PATH, -1},
    {"DevicePathToTextWithError", true, RESULT_TEXT, ARGUMENT_PATH, 4},
    {"TextToDeviceNode", true, RESULT_NODE, ARGUMENT_TEXT, -1},
    {"TextToDeviceNodeWithError", true, RESULT_NODE, ARGUMENT_TEXT, 1},
    {"TextToDevicePath", true, RESULT_PATH, ARGUMENT_TEXT, -1},
    {"TextToDevicePathWithError", true, RESULT_PATH, ARGUMENT_TEXT, 1},
    {"FormatUnicode", true, RESULT_NONE, ARGUMENT_NONE, -1},
    {"FormatWithFlags", true, RESULT_NONE, ARGUMENT_NONE, -1},
    {"NodeToTextTable", false, RESULT_NONE, ARGUMENT_NONE, -1},
    {"TextToNodeTable", false, RESULT_NONE, ARGUMENT_NONE, -1},
    {"NodeTypeNameTable", false, RESULT_NONE, ARGUMENT_NONE, -1},
};
static_assert(sizeof kExports / sizeof kExports[0] == ImageRoutineCount, "one row per routine");

#define CALL_SITE_ENTRIES 8
struct CALL_SITE_ENTRY {
  const VOID* ReturnAddress;
  bool Known;
  UINT64 Site;
};

struct IMAGE_LIBRARY {
  std::string Path;
  UINT32 CallTimeLimitSeconds;
  SERVICE_STACK* ServiceStack;  // NULL: the guard maps one
  LOADED_IMAGE Image;
  FIRMWARE Firmware;
  TRACKED_POOL Pool;
  CMOS_STORE Cmos;  // the ports the image's code may touch; the library touches none
  HOST_PORT_DEVICE Ports;
  // Mapped apart from the heap, whose blocks the leak checker reads at exit, guard pages
  // and all.
  IMAGE_STACK* Stack;
  // The arguments of each call are copied here, between inaccessible pages: NULL when it
  // could not be mapped, and they are then passed where they lie.
  UINT8* Arguments;
  VOID* Address[ImageRoutineCount];
  // The AllocatePool calls decoded so far, by the address they return to: the image's code
  // cannot change, and the library allocates from a few places only.
  CALL_SITE_ENTRY Sites[CALL_SITE_ENTRIES];
  UINTN SiteCount;
  // The image's tables with every converter replaced by a guarded call of it.
  // Room for as many rows as a table may have, and its terminating row.
  NODE_TO_TEXT_ROW NodeToText[MAX_TABLE_ROWS + 1];
  TEXT_TO_NODE_ROW TextToNode[MAX_TABLE_ROWS + 1];
  NODE_TYPE_NAME_ROW NodeTypeName[MAX_TABLE_ROWS + 1];
  LIBRARY_BACKEND Backend;
};

// The one loaded image. The pool services it calls and the entry points the backend
// hands out take no context, so they find the image here.
IMAGE_LIBRARY* Loaded = NULL;

// Every call into the image runs under efirun's guard, installed once for the process. A
// stop ends the process as efirun ends a run: one line, status 3.
// A call that returns is followed by a check of the pool: the guard bytes of every live
// block and the pattern of each block the call freed, so that a write before a block, past
// it or after FreePool stops the tool at the call that made it.
UINT64 CallImage(const VOID* Function, const UINT64 (&Arguments)[4], const UINT64* StackArguments = NULL,
                 UINTN StackCount = 0) {
  UINT64 Result = 0;
  RUN_STOP Stop;
  POOL_ARENA* Arena = &Loaded->Pool.Arena;
  UINTN FreesBefore = Arena->Frees;
  OUTPUT_MARK Output = MarkOutput();
  WatchdogCallBegins();
  bool Returned = GuardedCall(Function, Arguments, &Result, &Stop, StackArguments, StackCount);
  WatchdogCallEnds();
  bool Wrote = DropOutputSince(Output);
  if (Returned && Wrote) {
    Stop = RUN_STOP{};
    Stop.Kind = RUN_STOP_LEFT_IMAGE;
    Stop.Detail = "wrote output";
  } else if (Returned) {
    if (PoolArenaCheckRecent(Arena, Arena->Frees - FreesBefore)) return Result;
    Stop = RUN_STOP{};
    Stop.Kind = RUN_STOP_POOL;
    Stop.Detail = Arena->Fault.c_str();
    Stop.OffsetKnown = true;
    Stop.ImageOffset = (UINT64)((const UINT8*)Function - Loaded->Image.Base);
  }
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

// The call that returns to ReturnAddress, decoded once per call site: decoding it at every
// allocation cost a text-to-path call through the image 6% of its instructions.
CALL_SITE_ENTRY AllocationSite(const VOID* ReturnAddress) {
  for (UINTN Index = 0; Index < Loaded->SiteCount; ++Index) {
    if (Loaded->Sites[Index].ReturnAddress == ReturnAddress) return Loaded->Sites[Index];
  }
  CALL_SITE_ENTRY Entry = {ReturnAddress, false, 0};
  Entry.Known = CallSiteOf(Loaded->Image, ReturnAddress, &Entry.Site);
  if (Loaded->SiteCount < CALL_SITE_ENTRIES) Loaded->Sites[Loaded->SiteCount++] = Entry;
  return Entry;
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
  CALL_SITE_ENTRY Call = AllocationSite(Caller.ReturnAddress);
  return PoolAllocate(&Loaded->Pool, Type, Size, Buffer, Call.Known, Call.Site);
}

// A block whose guard bytes changed, one freed a second time, or a pointer that is no live
// block stops the call at once, as efirun's FreePool does.
EFI_STATUS EFIAPI ImageFreePool(VOID* Buffer) {
  IMAGE_CALLER Caller = ServiceCaller();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  TRACKED_POOL* Pool = &Loaded->Pool;
  const char* Who = Pool->CallName != NULL ? Pool->CallName : "the image";
  // PoolFree refuses only what is no live block.
  EFI_STATUS Status = PoolFree(Pool, Buffer, Who);
  bool Live = Status == EFI_SUCCESS;
  if (Live && Pool->Arena.Fault.empty()) return Status;
  RUN_STOP Stop = {};
  Stop.Kind = RUN_STOP_POOL;
  Stop.Service = "FreePool";
  if (!Live && PoolArenaFree(&Pool->Arena, Buffer) != POOL_FREED_TWICE) {
    Stop.Kind = RUN_STOP_BAD_POINTER;
    Stop.Detail = "a pointer that is no live pool buffer";
  } else {
    Stop.Detail = Pool->Arena.Fault.c_str();
  }
  StopService(Stop, Caller.ReturnAddress);
}

// A result that is not what the routine claims ends the process before anything reads it,
// as a fault of the image does.
[[noreturn]] VOID RefuseResult(IMAGE_ROUTINE Routine, const std::string& What) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: the image faulted: %s returned %s\n", program_invocation_short_name,
               kExports[Routine].Name, What.c_str());
  std::_Exit(EXIT_IMAGE_FAULTED);
}

UINT16 NodeLengthAt(const UINT8* Node) { return (UINT16)(Node[2] | (Node[3] << 8)); }

// The characters before the first 0 in the Limit characters at Text, Limit when there is
// none. Eight characters a test from the first 16-byte boundary on: an aligned load never
// crosses a page, so the one that holds the terminator is readable wherever the text ends,
// though its last characters may lie past the text (which the sanitizer would take for an
// overflow).
__attribute__((no_sanitize_address)) UINTN CharactersBeforeZero(const CHAR16* Text, UINTN Limit) {
  UINTN Index = 0;
  while (Index < Limit && ((UINTN)(Text + Index) & 15) != 0) {
    if (Text[Index] == 0) return Index;
    ++Index;
  }
  if (((UINTN)(Text + Index) & 15) == 0) {
    const __m128i Zero = _mm_setzero_si128();
    for (; Limit - Index >= 8; Index += 8) {
      __m128i Characters = _mm_load_si128((const __m128i*)(const VOID*)(Text + Index));
      unsigned Zeros = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(Characters, Zero));
      if (Zeros != 0) return Index + (UINTN)__builtin_ctz(Zeros) / sizeof(CHAR16);
    }
  }
  while (Index < Limit && Text[Index] != 0) ++Index;
  return Index;
}

// The nodes of a path inside its Size-byte block, up to the end node; "" when they hold,
// else what is wrong. A node result is one node.
std::string PathFault(const UINT8* Bytes, UINTN Size, bool OneNode) {
  for (UINTN Offset = 0; Size - Offset >= 4;) {
    UINT16 Length = NodeLengthAt(Bytes + Offset);
    if (Length < 4 || Length > Size - Offset) {
      return "a node at byte " + std::to_string(Offset) + " that claims " + std::to_string(Length) +
             " bytes, in a block of " + std::to_string(Size);
    }
    if (OneNode || (Bytes[Offset] == 0x7F && Bytes[Offset + 1] == 0xFF)) return "";
    Offset += Length;
  }
  return OneNode ? "a node shorter than its header, in a block of " + std::to_string(Size)
                 : "a path without an end node inside its block of " + std::to_string(Size) + " bytes";
}

// The result of Routine's call under way must be a live block of its pool that the call
// allocated, holding what the routine gives: a text terminated inside it, or nodes whose
// lengths stay inside it. The pool is the tool's own memory, so the checks read it safely.
VOID CheckResult(IMAGE_ROUTINE Routine, const VOID* Result) {
  if (Result == NULL) return;
  const TRACKED_POOL* Pool = &Loaded->Pool;
  const POOL_BUFFER* Block = PoolBlockAt(Pool, Result);
  if (Block == NULL) {
    RefuseResult(Routine, PoolFreedBefore(Pool, Result) ? "a block of its pool it had freed"
                                                        : "a pointer that is no block of its pool");
  }
  if (Block->Tag != Pool->Calls) RefuseResult(Routine, "a block of its pool that an earlier call allocated");
  if (kExports[Routine].Result == RESULT_TEXT) {
    UINTN Characters = Block->Size / sizeof(CHAR16);
    if (CharactersBeforeZero((const CHAR16*)Result, Characters) < Characters) return;
    RefuseResult(Routine, "a text without a terminator inside its block of " + std::to_string(Block->Size) + " bytes");
  }
  std::string Fault = PathFault((const UINT8*)Result, Block->Size, kExports[Routine].Result == RESULT_NODE);
  if (!Fault.empty()) RefuseResult(Routine, Fault);
}

#define ARGUMENT_AREA_BYTES (4u << 20)
#define ARGUMENT_PAGE 4096

UINT8* MapArgumentArea() {
  VOID* Memory = mmap(NULL, ARGUMENT_PAGE + ARGUMENT_AREA_BYTES + ARGUMENT_PAGE, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Memory == MAP_FAILED) return NULL;
  UINT8* Area = (UINT8*)Memory + ARGUMENT_PAGE;
  if (mprotect(Area, ARGUMENT_AREA_BYTES, PROT_READ | PROT_WRITE) != 0) {
    munmap(Memory, ARGUMENT_PAGE + ARGUMENT_AREA_BYTES + ARGUMENT_PAGE);
    return NULL;
  }
  return Area;
}

// Size bytes at Source copied below the Used bytes at the top of the argument area, so
// that the first argument ends at the inaccessible page and a write past a later one meets
// an earlier copy; Source itself when it does not fit.
UINT64 PassCopy(UINTN* Used, const VOID* Source, UINTN Size) {
  UINTN Span = (Size + 7) & ~(UINTN)7;  // keeps each copy 8-byte aligned
  if (Source == NULL || Loaded->Arguments == NULL || Span > ARGUMENT_AREA_BYTES - *Used) return Word(Source);
  *Used += Span;
  UINT8* Copy = Loaded->Arguments + ARGUMENT_AREA_BYTES - *Used;
  std::memcpy(Copy, Source, Size);
  return Word(Copy);
}

// The bytes of the text at Text with its terminator; of an unterminated text, what the
// library reads of it, MAX_TEXT_LENGTH characters and one more, where its readers stop.
UINTN TextBytes(const CHAR16* Text) { return (CharactersBeforeZero(Text, MAX_TEXT_LENGTH) + 1) * sizeof(CHAR16); }
static_assert((MAX_TEXT_LENGTH + 1) * sizeof(CHAR16) <= ARGUMENT_AREA_BYTES, "a text fits the argument area");

// The path, node or text that Routine reads and the error record it writes are handed to
// the image as copies, so that what it writes through them or past them stays apart from
// the tool's memory; the error record is copied back by ReturnArguments.
VOID PassArguments(IMAGE_ROUTINE Routine, UINT64* Words) {
  UINTN Used = 0;
  const VOID* First = (const VOID*)(UINTN)Words[0];
  if (First != NULL) {
    switch (kExports[Routine].Argument) {
      case ARGUMENT_NODE: {
        UINT16 Length = NodeLengthAt((const UINT8*)First);
        Words[0] = PassCopy(&Used, First, Length < 4 ? 4 : Length);
        break;
      }
      case ARGUMENT_PATH:
        Words[0] = PassCopy(&Used, First, (UINTN)Words[1]);
        break;
      case ARGUMENT_TEXT: {
        Words[0] = PassCopy(&Used, First, TextBytes((const CHAR16*)First));
        break;
      }
      case ARGUMENT_NONE:
        break;
    }
  }
  INT32 ErrorAt = kExports[Routine].ErrorAt;
  if (ErrorAt >= 0) Words[ErrorAt] = PassCopy(&Used, (const VOID*)(UINTN)Words[ErrorAt], sizeof(DEVICE_PATH_ERROR));
}

VOID ReturnArguments(IMAGE_ROUTINE Routine, const UINT64* Given, const UINT64* Passed) {
  INT32 ErrorAt = kExports[Routine].ErrorAt;
  if (ErrorAt < 0 || Given[ErrorAt] == Passed[ErrorAt]) return;
  std::memcpy((VOID*)(UINTN)Given[ErrorAt], (const VOID*)(UINTN)Passed[ErrorAt], sizeof(DEVICE_PATH_ERROR));
}

// One call of an allocating routine of the image, checked against the pool afterwards.
template <IMAGE_ROUTINE Routine, typename RESULT, typename... ARGUMENTS>
RESULT* EFIAPI Tracked(ARGUMENTS... Arguments) {
  constexpr UINTN Count = sizeof...(ARGUMENTS);
  const UINT64 Given[Count > 4 ? Count : 4] = {Word(Arguments)...};
  UINT64 Words[Count > 4 ? Count : 4] = {Word(Arguments)...};
  PassArguments(Routine, Words);
  PoolBeginCall(&Loaded->Pool, kExports[Routine].Name);
  RESULT* Result = (RESULT*)(UINTN)CallImage(Loaded->Address[Routine], {Words[0], Words[1], Words[2], Words[3]},
                                             Words + 4, Count > 4 ? Count - 4 : 0);
  ReturnArguments(Routine, Given, Words);
  CheckResult(Routine, Result);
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

// Copies the rows up to the image's terminating row, at most as many as a table may have.
// The rows were checked by CheckTables.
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

// A text of the image's table rows: terminated inside the image's readable sections.
bool TextInImage(const LOADED_IMAGE& Image, const CHAR16* Text) {
  for (;; ++Text) {
    if (!InImageSections(Image, Text, sizeof *Text, MEMORY_READ)) return false;
    if (*Text == 0) return true;
  }
}

bool ConverterInCode(const LOADED_IMAGE& Image, const VOID* Converter) {
  const UINT8* Code = (const UINT8*)Converter;
  return Code >= Image.Base && (UINTN)(Code - Image.Base) < Image.Layout.SizeOfImage &&
         CodeBytesAt(Image.Layout, (UINT64)(Code - Image.Base)) != 0;
}

std::string RowFault(const char* Table, UINTN Row, const char* What) {
  return std::string("the image's ") + Table + " row " + std::to_string(Row) + " " + What;
}

// Every row the tool will read, up to the terminating row or as many as a table may have,
// lies in the image's readable sections; its converter in executable code; its text
// terminated in readable sections. Checked once, before any row is read outside the guard.
bool CheckTables(IMAGE_LIBRARY* Library, std::string* Error) {
  const LOADED_IMAGE& Image = Library->Image;
  const NODE_TO_TEXT_ROW* ToText = (const NODE_TO_TEXT_ROW*)Library->Address[ImageNodeToTextTable];
  for (UINTN Row = 0; Row < MAX_TABLE_ROWS; ++Row) {
    const char* Table = kExports[ImageNodeToTextTable].Name;
    if (!InImageSections(Image, ToText + Row, sizeof *ToText, MEMORY_READ)) {
      *Error = RowFault(Table, Row, "lies outside the image's readable sections");
      return false;
    }
    if (ToText[Row].Converter == NULL) break;
    if (!ConverterInCode(Image, (const VOID*)ToText[Row].Converter)) {
      *Error = RowFault(Table, Row, "has a converter that is not in executable code");
      return false;
    }
  }
  const TEXT_TO_NODE_ROW* ToNode = (const TEXT_TO_NODE_ROW*)Library->Address[ImageTextToNodeTable];
  for (UINTN Row = 0; Row < MAX_TABLE_ROWS; ++Row) {
    const char* Table = kExports[ImageTextToNodeTable].Name;
    if (!InImageSections(Image, ToNode + Row, sizeof *ToNode, MEMORY_READ)) {
      *Error = RowFault(Table, Row, "lies outside the image's readable sections");
      return false;
    }
    if (ToNode[Row].Converter == NULL) break;
    if (!ConverterInCode(Image, (const VOID*)ToNode[Row].Converter)) {
      *Error = RowFault(Table, Row, "has a converter that is not in executable code");
      return false;
    }
    if (ToNode[Row].Keyword == NULL || !TextInImage(Image, ToNode[Row].Keyword)) {
      *Error = RowFault(Table, Row, "has a keyword that is not a text of the image");
      return false;
    }
  }
  const NODE_TYPE_NAME_ROW* Names = (const NODE_TYPE_NAME_ROW*)Library->Address[ImageNodeTypeNameTable];
  for (UINTN Row = 0; Row < MAX_TABLE_ROWS; ++Row) {
    const char* Table = kExports[ImageNodeTypeNameTable].Name;
    if (!InImageSections(Image, Names + Row, sizeof *Names, MEMORY_READ)) {
      *Error = RowFault(Table, Row, "lies outside the image's readable sections");
      return false;
    }
    if (Names[Row].Name == NULL) break;
    if (!TextInImage(Image, Names[Row].Name)) {
      *Error = RowFault(Table, Row, "has a name that is not a text of the image");
      return false;
    }
  }
  return true;
}

// The image's type names, up to its terminating row, copied as the tables are.
VOID CopyTypeNames(IMAGE_LIBRARY* Library) {
  const NODE_TYPE_NAME_ROW* Names = (const NODE_TYPE_NAME_ROW*)Library->Address[ImageNodeTypeNameTable];
  Library->NodeTypeName[MAX_TABLE_ROWS] = NODE_TYPE_NAME_ROW{};
  for (UINTN Row = 0; Row < MAX_TABLE_ROWS; ++Row) {
    Library->NodeTypeName[Row] = Names[Row].Name == NULL ? NODE_TYPE_NAME_ROW{} : Names[Row];
    if (Names[Row].Name == NULL) return;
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
UINTN ImageLiveAllocations() { return PoolLiveBlocks(&Loaded->Pool); }
// Blocks freed by earlier calls are checked once more at the end.
const char* ImagePoolFault() {
  PoolCheckAll(&Loaded->Pool);
  return Loaded->Pool.Fault.empty() ? NULL : Loaded->Pool.Fault.c_str();
}

LIBRARY_BACKEND MakeBackend(IMAGE_LIBRARY* Library) {
  typedef const EFI_DEVICE_PATH_PROTOCOL* PATH;
  GuardNodeToTextRows(Library, std::make_index_sequence<MAX_TABLE_ROWS>{});
  GuardTextToNodeRows(Library, std::make_index_sequence<MAX_TABLE_ROWS>{});
  CopyTypeNames(Library);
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
      Library->NodeTypeName,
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

// The handler of SIGABRT before the backend's, which an abort of the process's own goes on
// to (a fuzzer's, which saves the input that crashed).
struct sigaction PreviousAbort;

// The tool's own abort() reached by a jump from the image ends the tool as a fault of the
// image, not by the signal; an abort of the tool's own goes on as one.
VOID OnAbort(int Signal) {
  if (!ImageCodeRunning()) {
    sigaction(Signal, &PreviousAbort, NULL);
    raise(Signal);
    return;
  }
  char Line[256];
  int Length = std::snprintf(Line, sizeof Line,
                             "%s: the image faulted: control left the image for the tool's own code, which aborted; "
                             "the instruction is not known\n",
                             program_invocation_short_name);
  EfirunWrite(STDERR_FILENO, Line, (UINTN)Length);
  _exit(EXIT_IMAGE_FAULTED);
}

// What the guard cannot stop in the tool's own process: an abort, and a call that the guard's
// timer cannot reach.
bool WatchTheCalls(const IMAGE_LIBRARY* Library, std::string* Error) {
  // On the guard's signal stack: the image's stack is none that a sanitizer knows.
  struct sigaction Action = {};
  Action.sa_handler = OnAbort;
  Action.sa_flags = SA_ONSTACK;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGABRT, &Action, &PreviousAbort);
  if (Library->CallTimeLimitSeconds == 0) return true;
  RUN_STOP Late = {};
  Late.Kind = RUN_STOP_TIME_LIMIT;
  Late.Number = Library->CallTimeLimitSeconds;
  Late.Detail = "one call";
  std::string Line = std::string(program_invocation_short_name) + ": " + DescribeRunStop(Late, Library->Image) + "\n";
  return StartCallWatchdog(Library->CallTimeLimitSeconds, Line, EXIT_IMAGE_FAULTED, Error);
}

bool Load(IMAGE_LIBRARY* Library, std::string* Error) {
  std::vector<UINT8> File;
  std::vector<PE_EXPORT> Exports;
  if (!ReadPeFile(Library->Path, &File, Error) || !LoadPeImage(File, &Library->Image, &Exports, Error)) return false;
  if (!FindExports(Library, Exports, Error) || !CheckTables(Library, Error)) {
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
  Library->Arguments = MapArgumentArea();
  if (!InstallRunGuard(&Library->Image, &Library->Ports, Library->Stack, Library->CallTimeLimitSeconds, Error,
                       TIME_LIMIT_EACH_CALL, Library->ServiceStack)) {
    UnmapImageStack(Stack);
    UnmapPeImage(&Library->Image);
    return false;
  }
  if (!WatchTheCalls(Library, Error) || !RunEntryPoint(Library, Error)) {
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
                                               UINT32 CallTimeLimitSeconds, SERVICE_STACK_ROOM* ServiceStack) {
  if (Loaded != NULL) {
    if (Loaded->Path == ImagePath) return &Loaded->Backend;
    *Error = "another image (" + Loaded->Path + ") is loaded in this process";
    return NULL;
  }
  IMAGE_LIBRARY* Library = new IMAGE_LIBRARY();
  Library->Path = ImagePath;
  Library->CallTimeLimitSeconds = CallTimeLimitSeconds;
  // The room is the stack's size and alignment (ImageApart.cpp).
  Library->ServiceStack = reinterpret_cast<SERVICE_STACK*>(ServiceStack);
  Loaded = Library;
  std::string Why;
  if (!Load(Library, &Why)) {
    // What a failed entry point allocated goes with it.
    PoolReleaseAll(&Library->Pool);
    if (Library->Arguments != NULL) {
      munmap(Library->Arguments - ARGUMENT_PAGE, ARGUMENT_PAGE + ARGUMENT_AREA_BYTES + ARGUMENT_PAGE);
    }
    Loaded = NULL;
    delete Library;
    *Error = ImagePath + ": " + Why;
    return NULL;
  }
  return &Library->Backend;
}
