// The entry point never calls the device-path library, so the linker would drop it. The
// image keeps it on purpose: this table of its public entry points is linked in with
// /include, and everything the tables and walkers reach comes with it.
#include "devpath/DevicePath.h"
#include "devpath/Walkers.h"
#include "support/AddressParse.h"
#include "support/Memory.h"
#include "support/NumberParse.h"
#include "support/Print.h"

extern "C" const void* const ImageLibraryRoots[] = {
    NodeToTextTable,
    TextToNodeTable,
    NodeTypeNameTable,
    &EndDevicePath,
    (const void*)FormatUnicode,
    (const void*)FormatWithFlags,
    (const void*)DeviceNodeToText,
    (const void*)DevicePathToText,
    (const void*)TextToDeviceNode,
    (const void*)TextToDevicePath,
};
