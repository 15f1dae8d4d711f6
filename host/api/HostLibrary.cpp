#include "host/api/HostLibrary.h"

#include "host/platform/HostPlatform.h"

const LIBRARY_BACKEND* HostLibrary() {
  // A static's initialisation runs once, and every other thread waits for it to finish.
  static const LIBRARY_BACKEND* const Library = [] {
    HostInstallBootServices();
    return HostLibraryBackend();
  }();
  return Library;
}
