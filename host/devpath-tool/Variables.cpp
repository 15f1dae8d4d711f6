#include "host/devpath-tool/Variables.h"

#include <cstdio>
#include <cstring>

#include "host/devpath-tool/ToolText.h"
#include "support/NumberParse.h"

namespace {

const size_t kAttributeWord = sizeof(UINT32);

char Lower(char Character) { return Character >= 'A' && Character <= 'Z' ? (char)(Character - 'A' + 'a') : Character; }

bool IsUpperHexDigit(char Character) {
  return (Character >= '0' && Character <= '9') || (Character >= 'A' && Character <= 'F');
}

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

bool SplitVariableFile(const std::vector<UINT8>& File, bool Efivarfs, VARIABLE* Variable, std::string* Why) {
  if (!Efivarfs) {
    *Variable = VARIABLE{false, 0, File, 0};
    return true;
  }
  if (File.size() < kAttributeWord) {
    *Why = "variable cut short: " + std::to_string(File.size()) + (File.size() == 1 ? " byte" : " bytes") +
           ", its attribute word needs " +
           std::to_string(kAttributeWord);
    return false;
  }
  UINT32 Attributes;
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
  if (!Data.empty()) std::memcpy(Out.data() + kAttributeWord, Data.data(), Data.size());
  return Out;
}

std::string VariableAttributesText(UINT32 Attributes) {
  std::string Names;
  UINT32 Rest = AddBitNames(&Names, Attributes, kVariableBits, sizeof(kVariableBits) / sizeof(kVariableBits[0]));
  if (Rest != 0) AddName(&Names, "other " + Hex32(Rest));
  return Names.empty() ? Hex32(Attributes) : Hex32(Attributes) + " (" + Names + ")";
}

bool ParseBootEntryName(const std::string& FileName, UINT16* Number, bool* Efivarfs) {
  std::string Stem = FileName;
  bool Suffixed = HasGlobalVariableSuffix(FileName, &Stem);
  if (Stem.size() != 8 || Stem.compare(0, 4, "Boot") != 0) return false;
  UINT16 Value = 0;
  for (size_t Index = 4; Index < 8; ++Index) {
    char Digit = Stem[Index];
    if (!IsUpperHexDigit(Digit)) return false;
    Value = (UINT16)(Value * 16 + HexDigitValue((CHAR16)Digit));
  }
  *Number = Value;
  *Efivarfs = Suffixed;
  return true;
}

std::string BootEntryName(UINT16 Number) {
  char Name[16];
  std::snprintf(Name, sizeof(Name), "Boot%04X", Number);
  return Name;
}

bool DecodeBootOrder(const std::vector<UINT8>& Data, std::vector<UINT16>* Order, std::string* Why) {
  if (Data.size() % sizeof(UINT16) != 0) {
    *Why = "BootOrder has an odd size (" + std::to_string(Data.size()) + " bytes), it is a list of UINT16";
    return false;
  }
  std::vector<UINT16> Out;
  for (size_t Offset = 0; Offset < Data.size(); Offset += sizeof(UINT16)) {
    Out.push_back((UINT16)(Data[Offset] | Data[Offset + 1] << 8));
  }
  *Order = Out;
  return true;
}
