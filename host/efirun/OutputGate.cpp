#include "host/efirun/OutputGate.h"

#include <cerrno>
#include <cstdio>

#include "host/efirun/RunGuard.h"
#include "host/efirun/SystemCallFilter.h"

// Text written while image code runs comes from efirun's code reached by a jump from the
// image (a service or the guard's handler may write): it is not let out, and the run stops
// as one whose control left the image.
ssize_t GatedWrite(int Descriptor, const VOID* Bytes, size_t Size) {
  if (ImageCodeRunning()) {
    StopEscapedControl("wrote output");
    return -1;  // not reached: the run stopped
  }
  long Result = EfirunWrite(Descriptor, Bytes, Size);
  if (Result < 0) {
    errno = (int)-Result;
    return -1;
  }
  return (ssize_t)Result;
}

namespace {

ssize_t WriteGated(void* Cookie, const char* Bytes, size_t Size) {
  int Descriptor = (int)(intptr_t)Cookie;
  size_t Written = 0;
  while (Written < Size) {
    ssize_t Result = GatedWrite(Descriptor, Bytes + Written, Size - Written);
    if (Result < 0 && errno == EINTR) continue;
    if (Result <= 0) return Written != 0 ? (ssize_t)Written : -1;
    Written += (size_t)Result;
  }
  return (ssize_t)Written;
}

FILE* GatedStream(int Descriptor) {
  cookie_io_functions_t Functions = {};
  Functions.write = WriteGated;
  FILE* Stream = fopencookie((void*)(intptr_t)Descriptor, "w", Functions);
  if (Stream != NULL) setvbuf(Stream, NULL, _IONBF, 0);
  return Stream;
}

}  // namespace

bool GateOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* Out = GatedStream(1);
  FILE* Err = GatedStream(2);
  if (Out == NULL || Err == NULL) return false;
  stdout = Out;
  stderr = Err;
  return true;
}

// The C library's stream keeps its unwritten text between its buffer's write base and write
// pointer.
OUTPUT_MARK MarkOutput() { return OUTPUT_MARK{stdout, stdout->_IO_write_ptr}; }

bool DropOutputSince(const OUTPUT_MARK& Mark) {
  FILE* Stream = Mark.Stream;
  if (Stream != stdout || Stream->_IO_write_ptr == Mark.End) return false;
  // A buffer written out or set up meanwhile has nothing of before the call left to keep.
  bool Kept = Mark.End != NULL && Mark.End >= Stream->_IO_write_base && Mark.End <= Stream->_IO_write_ptr;
  Stream->_IO_write_ptr = Kept ? Mark.End : Stream->_IO_write_base;
  return true;
}
