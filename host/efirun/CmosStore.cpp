#include "host/efirun/CmosStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>


namespace {

// The index port is write-only on a PC, so reading it gives the open-bus value.
UINT8 CmosRead(VOID* Context, UINT16 Port) {
  CMOS_STORE* Store = (CMOS_STORE*)Context;
  if (Port == PC_CMOS_DATA_PORT) return Store->Bytes[Store->Index];
  return 0xFF;
}

// Bit 7 of the index is the NMI mask on real hardware, not part of the address.
VOID CmosWrite(VOID* Context, UINT16 Port, UINT8 Value) {
  CMOS_STORE* Store = (CMOS_STORE*)Context;
  if (Port == PC_CMOS_INDEX_PORT) Store->Index = Value & (CMOS_SIZE - 1);
  if (Port == PC_CMOS_DATA_PORT) Store->Bytes[Store->Index] = Value;
}

std::string Describe(const char* What, const std::string& Path) {
  return std::string(What) + " " + Path + ": " + std::strerror(errno);
}

}  // namespace

HOST_PORT_DEVICE CmosPortDevice(CMOS_STORE* Store) { return HOST_PORT_DEVICE{CmosRead, CmosWrite, Store}; }

bool LoadCmos(const std::string& Path, CMOS_STORE* Store, std::string* Error) {
  CMOS_STORE Loaded = {};
  FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == NULL) {
    if (errno != ENOENT) {
      *Error = Describe("cannot open CMOS file", Path);
      return false;
    }
    *Store = Loaded;
    return true;
  }
  UINTN Read = std::fread(Loaded.Bytes, 1, CMOS_SIZE, File);
  bool Exact = Read == CMOS_SIZE && std::fgetc(File) == EOF;
  std::fclose(File);
  if (!Exact) {
    *Error = "CMOS file " + Path + " does not hold exactly 128 bytes";
    return false;
  }
  *Store = Loaded;
  return true;
}

bool SaveCmos(const std::string& Path, const CMOS_STORE& Store, std::string* Error) {
  FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == NULL) {
    *Error = Describe("cannot write CMOS file", Path);
    return false;
  }
  bool Written = std::fwrite(Store.Bytes, 1, CMOS_SIZE, File) == CMOS_SIZE;
  if (std::fclose(File) != 0) Written = false;
  if (!Written) *Error = Describe("cannot write CMOS file", Path);
  return Written;
}
