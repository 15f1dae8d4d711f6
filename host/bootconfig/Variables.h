// UEFI variables as files: the Linux efivarfs layout (a 4-byte attribute word before the
// data, names ending in the vendor GUID) and plain files holding just the data.
#pragma once
#include <string>
#include <vector>

#include "host/files/FileRead.h"
#include "uefi/UefiBase.h"

// The file name suffix of the EFI global variables (Boot####, BootOrder) in efivarfs.
#define GLOBAL_VARIABLE_SUFFIX "-8be4df61-93ca-11d2-aa0d-00e098032b8c"
#define EFIVARFS_DIRECTORY "/sys/firmware/efi/efivars"

#define EFI_VARIABLE_NON_VOLATILE 0x00000001
#define EFI_VARIABLE_BOOTSERVICE_ACCESS 0x00000002
#define EFI_VARIABLE_RUNTIME_ACCESS 0x00000004
// What a boot entry is stored with.
#define BOOT_VARIABLE_ATTRIBUTES (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

// Variables are small; anything larger is refused before it is all read, so a device
// file given by mistake cannot make the tool read forever.
#define MAX_VARIABLE_FILE_SIZE (16u * 1024 * 1024)

enum VARIABLE_LAYOUT {
  VariableLayoutByName,  // efivarfs when the name ends in GLOBAL_VARIABLE_SUFFIX
  VariableLayoutEfivarfs,
  VariableLayoutRaw,
};

// The name ends in the suffix (either case); Stem then gets what stands before it.
bool HasGlobalVariableSuffix(const std::string& Name, std::string* Stem);
// Whether the file at Path (its last component decides) carries the attribute word.
bool IsEfivarfsFile(const std::string& Path, VARIABLE_LAYOUT Layout);
// The variable's name a file's path gives: its last component, without the global suffix.
std::string VariableStem(const std::string& Path);

struct VARIABLE {
  bool HasAttributes;  // efivarfs layout
  UINT32 Attributes;
  std::vector<UINT8> Data;
  size_t DataOffset;  // where Data starts in the file
};
// FALSE with the reason for an efivarfs file too short for its attribute word.
bool SplitVariableFile(const std::vector<UINT8>& File, bool Efivarfs, VARIABLE* Variable, std::string* Why);
// ReadWholeFile (at most MAX_VARIABLE_FILE_SIZE bytes), then SplitVariableFile.
bool LoadVariable(const std::string& Path, bool Efivarfs, FILE_KIND Kind, VARIABLE* Variable, std::string* Why);
// The efivarfs form of a variable's data.
std::vector<UINT8> EfivarfsFile(UINT32 Attributes, const std::vector<UINT8>& Data);

// "0x00000007 (non-volatile, boot service, runtime)".
std::string VariableAttributesText(UINT32 Attributes);

// An entry number as the four digits of a load option's name: "0003" (upper case).
std::string EntryNumberText(UINT16 Number);
// Four hexadecimal digits; only upper-case ones when UpperOnly, as a variable's name has them.
bool ParseEntryDigits(const std::string& Digits, bool UpperOnly, UINT16* Number);

// Boot#### with four upper-case hexadecimal digits, plain or with the global suffix.
bool ParseBootEntryName(const std::string& FileName, UINT16* Number, bool* Efivarfs);
std::string BootEntryName(UINT16 Number);

// An order variable (BootOrder, DriverOrder) is a list of UINT16 entry numbers; FALSE with
// the reason, naming the variable by Name, for an odd size.
bool DecodeEntryNumbers(const std::string& Name, const std::vector<UINT8>& Data, std::vector<UINT16>* Numbers,
                        std::string* Why);
// BootCurrent, BootNext and Timeout are one UINT16; FALSE with the reason, naming the
// variable by Name, for any other size.
bool DecodeUint16(const std::string& Name, const std::vector<UINT8>& Data, UINT16* Value, std::string* Why);
