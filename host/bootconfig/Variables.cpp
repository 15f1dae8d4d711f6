/*
 * Reads and builds the bytes of UEFI variables kept as files. A file name says through its suffix
 * which of two layouts it has; SplitVariableFile then turns the bytes into attributes and data,
 * and EfivarfsFile puts them together again. The decoders take the data alone, without the
 * attribute word, and the name parsers tell a Boot#### entry from other variables. Functions that
 * can fail return FALSE and hand back a reason where they have a Why.
 */
#include "host/bootconfig/Variables.h"

#include <cstdio>
#include <cstring>

#include "host/devpath-tool/ToolText.h"
#include "support/NumberParse.h"

namespace {

const size_t kAttributeWord = sizeof(UINT32);

char Lower(char Character) { return Character >= 'A' && Character <= 'Z' ? (char)(Character - 'A' + 'a') : Character; }

std::string BaseName(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

const BIT_NAME kVariableBits[] = {
    {EFI_VARIABLE_NON_VOLATILE, "non-volatile"},
    {EFI_VARIABLE_BOOTSERVICE_ACCESS, "boot service"},
    {EFI_VARIABLE_RUNTIME_ACCESS, "runtime"},
};

}  // namespace

// Only the characters of Name are lowered, so GLOBAL_VARIABLE_SUFFIX itself must stay in lower
// case or nothing matches. Stem may be NULL, and keeps its old value on FALSE.
bool HasGlobalVariableSuffix(const std::string& Name, std::string* Stem) {
  const size_t Length = sizeof(GLOBAL_VARIABLE_SUFFIX) - 1;
  if (Name.size() < Length) return false;
  size_t Start = Name.size() - Length;
  for (size_t Index = 0; Index < Length; ++Index) {
    if (Lower(Name[Start + Index]) != GLOBAL_VARIABLE_SUFFIX[Index]) return false;
  }
  if (Stem != NULL) *Stem = Name.substr(0, Start);
  return true;
}

bool IsEfivarfsFile(const std::string& Path, VARIABLE_LAYOUT Layout) {
  if (Layout != VariableLayoutByName) return Layout == VariableLayoutEfivarfs;
  return HasGlobalVariableSuffix(BaseName(Path), NULL);
}

std::string VariableStem(const std::string& Path) {
  std::string Stem = BaseName(Path);
  // Input and output are the same string, which works because substr builds a new one before the
  // assignment. Without the suffix Stem stays the whole file name.
  HasGlobalVariableSuffix(Stem, &Stem);
  return Stem;
}

bool SplitVariableFile(const std::vector<UINT8>& File, bool Efivarfs, VARIABLE* Variable, std::string* Why) {
  if (!Efivarfs) {
    *Variable = VARIABLE{false, 0, File, 0};
    return true;
  }
  // A file of exactly four bytes passes and gives empty Data.
  if (File.size() < kAttributeWord) {
    *Why = "variable cut short: " + std::to_string(File.size()) + (File.size() == 1 ? " byte" : " bytes") +
           ", its attribute word needs " +
           std::to_string(kAttributeWord);
    return false;
  }
  UINT32 Attributes;
  // Copied rather than cast, since the bytes need not be aligned for a UINT32. The word is taken
  // in the host's byte order, as EfivarfsFile writes it.
  std::memcpy(&Attributes, File.data(), kAttributeWord);
  *Variable = VARIABLE{true, Attributes, std::vector<UINT8>(File.begin() + kAttributeWord, File.end()), kAttributeWord};
  return true;
}

bool LoadVariable(const std::string& Path, bool Efivarfs, FILE_KIND Kind, VARIABLE* Variable, std::string* Why) {
  std::vector<UINT8> Bytes;
  return ReadWholeFile(Path, MAX_VARIABLE_FILE_SIZE, Kind, &Bytes, Why) &&
         SplitVariableFile(Bytes, Efivarfs, Variable, Why);
}

std::vector<UINT8> EfivarfsFile(UINT32 Attributes, const std::vector<UINT8>& Data) {
  std::vector<UINT8> Out(kAttributeWord + Data.size());
  std::memcpy(Out.data(), &Attributes, kAttributeWord);
  // With no data, data() may be a null pointer, which memcpy must not get even for zero bytes.
  if (!Data.empty()) std::memcpy(Out.data() + kAttributeWord, Data.data(), Data.size());
  return Out;
}

std::string VariableAttributesText(UINT32 Attributes) {
  std::string Names;
  UINT32 Rest = AddBitNames(&Names, Attributes, kVariableBits, sizeof(kVariableBits) / sizeof(kVariableBits[0]));
  if (Rest != 0) AddName(&Names, "other " + Hex32(Rest));
  return Names.empty() ? Hex32(Attributes) : Hex32(Attributes) + " (" + Names + ")";
}

std::string EntryNumberText(UINT16 Number) {
  char Text[8];
  std::snprintf(Text, sizeof(Text), "%04X", Number);
  return Text;
}

bool ParseEntryDigits(const std::string& Digits, bool UpperOnly, UINT16* Number) {
  if (Digits.size() != 4) return false;
  UINT16 Value = 0;
  for (char Digit : Digits) {
    // Through unsigned char, so that a byte above 0x7F does not become a negative number and then
    // a different CHAR16.
    CHAR16 Character = (CHAR16)(unsigned char)Digit;
    // Lower-case letters come after the digits and upper-case letters in ASCII, so among
    // hexadecimal characters this test catches just 'a' to 'f'.
    if (!IsHexCharacter(Character) || (UpperOnly && Digit >= 'a')) return false;
    // Four digits cannot overflow a UINT16: "001A" goes 0, 0, 1, 1 * 16 + 10 = 26.
    Value = (UINT16)(Value * 16 + HexDigitValue(Character));
  }
  *Number = Value;
  return true;
}

bool ParseBootEntryName(const std::string& FileName, UINT16* Number, bool* Efivarfs) {
  std::string Stem = FileName;
  bool Suffixed = HasGlobalVariableSuffix(FileName, &Stem);
  // The prefix test comes first because substr(4) throws on a shorter name. "BootOrder" fails on
  // its five remaining characters, "BootNext" on its 'N'.
  if (Stem.compare(0, 4, "Boot") != 0 || !ParseEntryDigits(Stem.substr(4), true, Number)) return false;
  *Efivarfs = Suffixed;
  return true;
}

std::string BootEntryName(UINT16 Number) { return "Boot" + EntryNumberText(Number); }

bool DecodeEntryNumbers(const std::string& Name, const std::vector<UINT8>& Data, std::vector<UINT16>* Numbers,
                        std::string* Why) {
  if (Data.size() % sizeof(UINT16) != 0) {
    *Why = Name + " has an odd size (" + std::to_string(Data.size()) + (Data.size() == 1 ? " byte" : " bytes") +
           "), it is a list of UINT16";
    return false;
  }
  Numbers->clear();
  // The even size checked above keeps Offset + 1 in range. The low byte comes first: 01 00 0A 00
  // gives 0001 and 000A; empty data gives an empty list and TRUE.
  for (size_t Offset = 0; Offset < Data.size(); Offset += sizeof(UINT16)) {
    Numbers->push_back((UINT16)(Data[Offset] | Data[Offset + 1] << 8));
  }
  return true;
}

bool DecodeUint16(const std::string& Name, const std::vector<UINT8>& Data, UINT16* Value, std::string* Why) {
  if (Data.size() != sizeof(UINT16)) {
    *Why = Name + " holds " + std::to_string(Data.size()) + (Data.size() == 1 ? " byte" : " bytes") +
           ", it is one UINT16";
    return false;
  }
  *Value = (UINT16)(Data[0] | Data[1] << 8);
  return true;
}
