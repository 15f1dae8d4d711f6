// The UEFI load option (the data of a Boot#### variable): decoded into a plain record with
// every bound checked, and encoded back to its bytes.
#pragma once
#include <string>
#include <vector>

#include "devpath/PathUtil.h"
#include "uefi/UefiBase.h"

#define LOAD_OPTION_ACTIVE 0x00000001
#define LOAD_OPTION_FORCE_RECONNECT 0x00000002
#define LOAD_OPTION_HIDDEN 0x00000008
#define LOAD_OPTION_CATEGORY 0x00001F00
#define LOAD_OPTION_CATEGORY_BOOT 0x00000000
#define LOAD_OPTION_CATEGORY_APP 0x00000100

// The fixed part; the NUL-terminated UTF-16 description follows it, then FilePathListLength
// bytes of device paths, then the optional data up to the end of the variable.
#pragma pack(push, 1)
struct EFI_LOAD_OPTION_HEADER {
  UINT32 Attributes;
  UINT16 FilePathListLength;
};
#pragma pack(pop)
static_assert(sizeof(EFI_LOAD_OPTION_HEADER) == 6, "load option header");
static_assert(__builtin_offsetof(EFI_LOAD_OPTION_HEADER, FilePathListLength) == 4, "FilePathListLength offset");

#define MAX_FILE_PATH_LIST_LENGTH 0xFFFF

struct LOAD_OPTION {
  UINT32 Attributes;
  std::u16string Description;       // without its NUL; it cannot hold one
  std::vector<UINT8> FilePathList;  // one or more whole device paths, each with its end node
  std::vector<UINT8> OptionalData;
};

enum LOAD_OPTION_FAULT {
  LoadOptionNoFault,
  LoadOptionHeaderCut,              // fewer than the 6 bytes of the fixed part
  LoadOptionDescriptionUnterminated,
  LoadOptionPathListPastEnd,        // FilePathListLength runs past the data
  LoadOptionPathListEmpty,
  LoadOptionBadPath,                // PathFault says what is wrong with it
  LoadOptionPathListTooLong,        // more than FilePathListLength can hold
  LoadOptionDescriptionHoldsNul,    // a description the format cannot carry
  LOAD_OPTION_FAULT_COUNT
};

// Offset: bytes from the start of the load option to the fault. Claimed and Available are
// the byte counts that disagree (header or path list against the data, list against 65535).
struct LOAD_OPTION_ERROR {
  LOAD_OPTION_FAULT Fault;
  DEVICE_PATH_FAULT PathFault;
  size_t Offset;
  size_t Claimed;
  size_t Available;
};

// One line, e.g. "description has no terminating NUL at byte offset 6"; Base is added to
// the offset, for a load option that stands behind other bytes in its file.
std::string LoadOptionErrorText(const LOAD_OPTION_ERROR& Error, size_t Base);

// FALSE with Error set, and Option untouched, unless the Size bytes are a whole load option.
bool DecodeLoadOption(const UINT8* Bytes, size_t Size, LOAD_OPTION* Option, LOAD_OPTION_ERROR* Error);

// How far a load option could be read.
enum LOAD_OPTION_STAGE {
  LoadOptionReadNothing,
  LoadOptionReadAttributes,
  LoadOptionReadDescription,
  LoadOptionReadFields,  // every field is in place; the path list may still be bad
};
// Reads what a damaged load option still shows: Option gets every field before the first
// fault, Error says what that fault is (LoadOptionNoFault for a whole load option).
LOAD_OPTION_STAGE DecodeLoadOptionFields(const UINT8* Bytes, size_t Size, LOAD_OPTION* Option,
                                         LOAD_OPTION_ERROR* Error);

// FALSE (LoadOptionPathListTooLong) for a path list that FilePathListLength cannot hold. The
// path list is written as it stands; DecodeLoadOption checks it on the way back.
bool EncodeLoadOption(const LOAD_OPTION& Option, std::vector<UINT8>* Bytes, LOAD_OPTION_ERROR* Error);

// One instance of a path list: its nodes up to an end-of-instance or end-of-entire-path
// node, copied and ended with the end node, so it stands as a path of its own.
struct PATH_INSTANCE {
  size_t Path;    // which device path of the list, from 0
  size_t Offset;  // of its first node in the list
  std::vector<UINT8> Bytes;
};

// FALSE with Error (offsets counted in the list) unless the list is one or more whole
// device paths and nothing else.
bool SplitFilePathList(const std::vector<UINT8>& List, std::vector<PATH_INSTANCE>* Instances,
                       LOAD_OPTION_ERROR* Error);
// The same, but for a list that does not split: FALSE with the reason (LoadOptionErrorText,
// offsets counted in the list), and Instances holding those of the whole device paths before
// the fault (none when there are none).
bool SplitWholePaths(const std::vector<UINT8>& List, std::vector<PATH_INSTANCE>* Instances, std::string* Why);
