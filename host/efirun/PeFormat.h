// The on-disk records of a PE32+ image that the loader reads, byte-packed as in the file.
#pragma once
#include "uefi/UefiBase.h"

#define PE_DOS_MAGIC 0x5A4D          // "MZ"
#define PE_SIGNATURE 0x00004550      // "PE\0\0"
#define PE_MACHINE_X64 0x8664
#define PE_OPTIONAL_MAGIC_PE32 0x010B
#define PE_OPTIONAL_MAGIC_PE32_PLUS 0x020B

#define PE_FILE_RELOCS_STRIPPED 0x0001
#define PE_FILE_EXECUTABLE_IMAGE 0x0002

#define PE_SUBSYSTEM_EFI_APPLICATION 10
#define PE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER 11
#define PE_SUBSYSTEM_EFI_RUNTIME_DRIVER 12

#define PE_SECTION_CODE 0x00000020
#define PE_SECTION_EXECUTE 0x20000000
#define PE_SECTION_READ 0x40000000
#define PE_SECTION_WRITE 0x80000000

#define PE_DIRECTORY_EXPORT 0
#define PE_DIRECTORY_IMPORT 1
#define PE_DIRECTORY_SECURITY 4
#define PE_DIRECTORY_BASE_RELOCATION 5
#define PE_DIRECTORY_DEBUG 6
#define PE_DIRECTORY_DELAY_IMPORT 13
#define PE_DIRECTORY_COUNT 16

#define PE_RELOCATION_ABSOLUTE 0
#define PE_RELOCATION_DIR64 10

#define PE_MAX_SECTIONS 96

#pragma pack(push, 1)

struct PE_DOS_HEADER {
  UINT16 Magic;
  UINT8 Unused[58];
  UINT32 NewHeaderOffset;
};
static_assert(sizeof(PE_DOS_HEADER) == 64, "DOS header");
static_assert(__builtin_offsetof(PE_DOS_HEADER, NewHeaderOffset) == 0x3C, "e_lfanew");

struct PE_FILE_HEADER {
  UINT32 Signature;
  UINT16 Machine;
  UINT16 NumberOfSections;
  UINT32 TimeDateStamp;
  UINT32 PointerToSymbolTable;
  UINT32 NumberOfSymbols;
  UINT16 SizeOfOptionalHeader;
  UINT16 Characteristics;
};
static_assert(sizeof(PE_FILE_HEADER) == 24, "signature and COFF header");
static_assert(__builtin_offsetof(PE_FILE_HEADER, SizeOfOptionalHeader) == 20, "optional header size");

struct PE_DATA_DIRECTORY {
  UINT32 VirtualAddress;
  UINT32 Size;
};
static_assert(sizeof(PE_DATA_DIRECTORY) == 8, "data directory");

// The fixed part; NumberOfRvaAndSizes directories follow it.
struct PE64_OPTIONAL_HEADER {
  UINT16 Magic;
  UINT8 MajorLinkerVersion;
  UINT8 MinorLinkerVersion;
  UINT32 SizeOfCode;
  UINT32 SizeOfInitializedData;
  UINT32 SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  UINT64 ImageBase;
  UINT32 SectionAlignment;
  UINT32 FileAlignment;
  UINT16 OsVersion[2];
  UINT16 ImageVersion[2];
  UINT16 SubsystemVersion[2];
  UINT32 Win32VersionValue;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  UINT64 SizeOfStackReserve;
  UINT64 SizeOfStackCommit;
  UINT64 SizeOfHeapReserve;
  UINT64 SizeOfHeapCommit;
  UINT32 LoaderFlags;
  UINT32 NumberOfRvaAndSizes;
};
static_assert(sizeof(PE64_OPTIONAL_HEADER) == 112, "PE32+ optional header before the directories");
static_assert(__builtin_offsetof(PE64_OPTIONAL_HEADER, AddressOfEntryPoint) == 16, "entry point");
static_assert(__builtin_offsetof(PE64_OPTIONAL_HEADER, ImageBase) == 24, "image base");
static_assert(__builtin_offsetof(PE64_OPTIONAL_HEADER, SizeOfImage) == 56, "image size");
static_assert(__builtin_offsetof(PE64_OPTIONAL_HEADER, Subsystem) == 68, "subsystem");
static_assert(__builtin_offsetof(PE64_OPTIONAL_HEADER, NumberOfRvaAndSizes) == 108, "directory count");

struct PE_SECTION_HEADER {
  UINT8 Name[8];
  UINT32 VirtualSize;
  UINT32 VirtualAddress;
  UINT32 SizeOfRawData;
  UINT32 PointerToRawData;
  UINT32 PointerToRelocations;
  UINT32 PointerToLinenumbers;
  UINT16 NumberOfRelocations;
  UINT16 NumberOfLinenumbers;
  UINT32 Characteristics;
};
static_assert(sizeof(PE_SECTION_HEADER) == 40, "section header");
static_assert(__builtin_offsetof(PE_SECTION_HEADER, PointerToRawData) == 20, "raw data pointer");
static_assert(__builtin_offsetof(PE_SECTION_HEADER, Characteristics) == 36, "section flags");

// Each block covers one 4 KiB page; 16-bit entries (type in the top 4 bits) follow it.
struct PE_RELOCATION_BLOCK {
  UINT32 PageRva;
  UINT32 BlockSize;
};
static_assert(sizeof(PE_RELOCATION_BLOCK) == 8, "relocation block header");

// The export directory: three parallel-indexed tables, all addressed by RVA. A name's
// ordinal indexes the address table directly (Base is added only for display).
struct PE_EXPORT_DIRECTORY {
  UINT32 Characteristics;
  UINT32 TimeDateStamp;
  UINT16 MajorVersion;
  UINT16 MinorVersion;
  UINT32 NameRva;
  UINT32 OrdinalBase;
  UINT32 NumberOfFunctions;
  UINT32 NumberOfNames;
  UINT32 AddressOfFunctions;
  UINT32 AddressOfNames;
  UINT32 AddressOfNameOrdinals;
};
static_assert(sizeof(PE_EXPORT_DIRECTORY) == 40, "export directory");
static_assert(__builtin_offsetof(PE_EXPORT_DIRECTORY, NumberOfFunctions) == 20, "function count");
static_assert(__builtin_offsetof(PE_EXPORT_DIRECTORY, AddressOfNameOrdinals) == 36, "ordinal table");

#pragma pack(pop)
