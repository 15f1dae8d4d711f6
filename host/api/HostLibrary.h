// The host build of the library as the API's calls use it.
#pragma once
#include "host/backend/LibraryBackend.h"

// The host library, its boot services installed on the first call from any thread. The host
// pool keeps its free lists for each thread apart, so calls in several threads share no
// pool state; DriverBootServices is written once, here, and only read after.
const LIBRARY_BACKEND* HostLibrary();
