// Base types of the firmware interface, written for both the image and the host build.
#pragma once

typedef unsigned char UINT8;
typedef signed char INT8;
typedef unsigned short UINT16;
typedef short INT16;
typedef unsigned int UINT32;
typedef int INT32;
typedef unsigned long long UINT64;
typedef long long INT64;
typedef UINT64 UINTN;
typedef INT64 INTN;
typedef UINT8 BOOLEAN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID* EFI_HANDLE;
typedef UINTN EFI_TPL;

// Task priority levels: code runs at TPL_APPLICATION, notifications at TPL_CALLBACK and
// TPL_NOTIFY; at TPL_HIGH_LEVEL no interrupt is taken.
#define TPL_APPLICATION ((EFI_TPL)4)
#define TPL_CALLBACK ((EFI_TPL)8)
#define TPL_NOTIFY ((EFI_TPL)16)
#define TPL_HIGH_LEVEL ((EFI_TPL)31)
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef VOID* EFI_EVENT;

#define MAX_UINTN ((UINTN)~(UINTN)0)
// Rows of an array whose size the compiler knows.
#define ARRAY_SIZE(Array) (sizeof(Array) / sizeof((Array)[0]))

#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#ifndef NULL
#define NULL nullptr
#endif

// Every interface the firmware crosses uses the x86-64 UEFI calling convention, in the
// image and on the host alike, so host tests exercise the same argument passing.
#define EFIAPI __attribute__((ms_abi))

// A routine or table the image exports by name (image/LibraryRoots.cpp): with C linkage the
// linker knows it by its declared name, so the export list names it and nothing else.
#define IMAGE_EXPORTED extern "C"

// Variable argument lists of EFIAPI routines: one 64-bit slot per argument.
typedef __builtin_ms_va_list VA_LIST;
#define VA_START(List, Last) __builtin_ms_va_start(List, Last)
#define VA_ARG(List, Type) __builtin_va_arg(List, Type)
#define VA_END(List) __builtin_ms_va_end(List)
#define VA_COPY(Dest, Src) __builtin_ms_va_copy(Dest, Src)

#define EFI_ERROR_BIT 0x8000000000000000ULL
#define EFI_ERROR(Status) (((EFI_STATUS)(Status) & EFI_ERROR_BIT) != 0)
#define EFI_ENCODE_ERROR(Code) ((EFI_STATUS)(EFI_ERROR_BIT | (Code)))

#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_LOAD_ERROR EFI_ENCODE_ERROR(1)
#define EFI_INVALID_PARAMETER EFI_ENCODE_ERROR(2)
#define EFI_UNSUPPORTED EFI_ENCODE_ERROR(3)
#define EFI_BAD_BUFFER_SIZE EFI_ENCODE_ERROR(4)
#define EFI_BUFFER_TOO_SMALL EFI_ENCODE_ERROR(5)
#define EFI_NOT_READY EFI_ENCODE_ERROR(6)
#define EFI_DEVICE_ERROR EFI_ENCODE_ERROR(7)
#define EFI_OUT_OF_RESOURCES EFI_ENCODE_ERROR(9)
#define EFI_NOT_FOUND EFI_ENCODE_ERROR(14)
#define EFI_ACCESS_DENIED EFI_ENCODE_ERROR(15)

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16, "EFI_GUID is 16 bytes");

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16, "EFI_TIME is 16 bytes");

struct EFI_IPv4_ADDRESS {
  UINT8 Addr[4];
};
struct EFI_IPv6_ADDRESS {
  UINT8 Addr[16];
};
struct EFI_MAC_ADDRESS {
  UINT8 Addr[32];
};

enum EFI_INTERFACE_TYPE { EFI_NATIVE_INTERFACE = 0 };

enum EFI_MEMORY_TYPE {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiMaxMemoryType = 16
};
static_assert(EfiBootServicesData == 4, "pool memory type");
