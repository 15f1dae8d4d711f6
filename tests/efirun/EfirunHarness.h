// Runs efirun as a child process and builds image variants from the real CmosFlag.efi.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/efirun/PeFormat.h"

struct RUN_OUTPUT {
  int Status;     // exit status, or -1 when the child died of a signal
  int Signal;     // the signal that ended the child, else 0
  std::string Out;
  std::string Err;
};

std::string ImagePath();
std::string EfirunPath();

// What the child runs under besides its arguments.
struct RUN_SETUP {
  UINT64 FileSizeLimit;  // bytes any file the child writes may reach; 0 for no limit
  // What its standard input reads, opened for reading and writing (a FIFO nobody else
  // writes, so that a read blocks); /dev/null when empty.
  std::string Input;
};

// Runs efirun with Arguments; its output comes through pipes, so that a file size limit
// binds only the files efirun writes itself.
RUN_OUTPUT RunEfirun(const std::vector<std::string>& Arguments, const RUN_SETUP& Setup = {});

std::vector<UINT8> ReadBytes(const std::string& Path);
VOID WriteBytes(const std::string& Path, const std::vector<UINT8>& Bytes);
bool FileExists(const std::string& Path);
// Makes a FIFO at Path, which nobody writes, and returns Path.
std::string MakeFifo(const std::string& Path);
std::vector<std::string> Lines(const std::string& Text);
// The lines of Text that start with Prefix.
std::vector<std::string> LinesStartingWith(const std::string& Text, const std::string& Prefix);
// "entry point returned <name> (0x<16 digits>)" for Status with its name.
std::string EntryLine(const std::string& Name, UINT64 Status);

// The real image with the offsets of its headers, for patching copies of it.
struct PE_FILE {
  std::vector<UINT8> Bytes;
  UINT32 HeaderOffset;    // "PE\0\0"
  UINT32 OptionalOffset;
  UINT32 SectionTableOffset;
  UINT16 SectionCount;
};

PE_FILE LoadRealImage();
// The RVA of the real image's entry point, where RunCode puts its program.
UINT32 EntryRva();

template <typename T>
T GetAt(const std::vector<UINT8>& Bytes, UINTN Offset) {
  T Value;
  EXPECT_LE(Offset + sizeof Value, Bytes.size());
  std::memcpy(&Value, Bytes.data() + Offset, sizeof Value);
  return Value;
}

template <typename T>
VOID PutAt(std::vector<UINT8>* Bytes, UINTN Offset, T Value) {
  ASSERT_LE(Offset + sizeof Value, Bytes->size());
  std::memcpy(Bytes->data() + Offset, &Value, sizeof Value);
}

PE64_OPTIONAL_HEADER OptionalHeader(const PE_FILE& File);
PE_SECTION_HEADER SectionHeader(const PE_FILE& File, UINTN Index);
UINTN SectionHeaderOffset(const PE_FILE& File, UINTN Index);
UINTN DirectoryOffset(const PE_FILE& File, UINTN Index);
// The file offset of Rva; fails the test when no section's file data holds it.
UINTN FileOffsetOfRva(const PE_FILE& File, UINT32 Rva);
// The index of the first section whose flags include Flags.
UINTN FindSection(const PE_FILE& File, UINT32 Flags, UINT32 Without = 0);
// The DIR64 fixups of the relocation directory.
UINTN CountDir64Relocations(const PE_FILE& File);

// Replaces the code at the entry point; the bytes must stay inside the entry's section.
VOID PatchEntryCode(PE_FILE* File, const std::vector<UINT8>& Code);

// A test owning a scratch directory.
class EfirunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& Name) const { return Directory + "/" + Name; }
  // Runs a copy of the image whose entry point is Code, with the arguments after it.
  RUN_OUTPUT RunCode(const std::vector<UINT8>& Code, const std::vector<std::string>& Arguments = {},
                     const RUN_SETUP& Setup = {});
  std::string Directory;
};
