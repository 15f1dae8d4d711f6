// Test-side builders of load option bytes, written from the layout and not through the
// encoder under test, and the node bytes the tests share.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/common/HexText.h"
#include "uefi/UefiBase.h"

namespace load_option_bytes {

// Node bytes as hexadecimal, with the text the library writes for them.
const char kPci[] = "010106000002";   // Pci(0x2,0x0)
const char kFileA[] = "04040A005C0041000000";  // \A
const char kCdrom[] = "040218000100000000010000000000000002000000000000";  // CDROM(0x1,0x100,0x200)
const char kHd[] =
    "04012A0001000000000800000000000000001000000000004433221166558877"
    "99AABBCCDDEEFF000202";  // HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)
const char kHdText[] = "HD(1,GPT,11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x100000)";
const char kInstanceEnd[] = "7F010400";
const char kEnd[] = "7FFF0400";
const char kVenPcAnsi[] = "030A14005347C1E0BEF9D2119A0C0090273FC14D";  // VenPcAnsi()

// What follows the name of a global variable's efivarfs file.
const std::string kSuffix = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

using testkit::Hex;
using testkit::HexOf;
using testkit::PutLittleEndian;

inline std::string Cat(std::initializer_list<std::string> Parts) {
  std::string Text;
  for (const std::string& Part : Parts) Text += Part;
  return Text;
}

// A load option whose FilePathListLength is the list's size, unless Claimed says otherwise.
inline std::vector<UINT8> LoadOptionBytes(UINT32 Attributes, const std::u16string& Description,
                                          const std::string& ListHex, const std::string& DataHex,
                                          long Claimed = -1) {
  std::vector<UINT8> List = Hex(ListHex);
  std::vector<UINT8> Bytes;
  PutLittleEndian(&Bytes, Attributes, 4);
  PutLittleEndian(&Bytes, Claimed < 0 ? List.size() : (UINT64)Claimed, 2);
  for (char16_t Unit : Description) PutLittleEndian(&Bytes, Unit, 2);
  PutLittleEndian(&Bytes, 0, 2);
  Bytes.insert(Bytes.end(), List.begin(), List.end());
  std::vector<UINT8> Data = Hex(DataHex);
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  return Bytes;
}

// The efivarfs file of a variable: the attribute word, then the data.
inline std::vector<UINT8> Efivarfs(const std::vector<UINT8>& Data, UINT32 Attributes = 7) {
  std::vector<UINT8> Bytes;
  PutLittleEndian(&Bytes, Attributes, 4);
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  return Bytes;
}

}  // namespace load_option_bytes
