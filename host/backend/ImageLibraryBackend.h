// The device-path library and print engine that a CmosFlag.efi ships, loaded into this
// process and run there: its entry point runs first against simulated boot services (so
// the image records them), then every call goes to the routines the image exports by name.
// The pool given to the image keeps a record of every block, so that the backend's
// PoolFault names a leak, a double free or a free of a pointer it never gave.
#pragma once
#include <string>

#include "host/backend/LibraryBackend.h"

// The library of the image at ImagePath; NULL with a one-line reason for a file that does
// not load, lacks an export or whose entry point fails. The services the image records take
// no context, so a process loads one image: later calls return it again, and fail for
// another path. Each call into the image (the entry point too) may run CallTimeLimitSeconds
// at most, else the process ends as for a fault; 0 sets no limit and leaves SIGALRM to its
// owner (a fuzzer's timer). The limit is the first load's. The services the image calls run
// on ServiceStack when one is given, which must last as long as the process: cut from the
// caller's own stack, it is where a sanitizer expects a stop inside a service to leave
// from (ImageApart.h); without one they run on a stack mapped apart.
struct SERVICE_STACK_ROOM;
const LIBRARY_BACKEND* LoadImageLibraryBackend(const std::string& ImagePath, std::string* Error,
                                               UINT32 CallTimeLimitSeconds = 0,
                                               SERVICE_STACK_ROOM* ServiceStack = NULL);
