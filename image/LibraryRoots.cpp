// The entry point never calls the device-path library, so the linker would drop it. The
// image keeps it on purpose, and names it: each public entry point and table is exported
// by name from the image's export directory, so a loader finds the library in the .efi
// alone. An export is a root for the linker, and everything the tables and walkers reach
// comes with it. Each root is declared IMAGE_EXPORTED (C linkage), so the name below is the
// symbol itself: a root whose declaration loses that, or a name no declaration has, does
// not link.
#include "devpath/Tables.h"
#include "devpath/Walkers.h"
#include "support/Print.h"

#define IMAGE_EXPORT(Name) __pragma(comment(linker, "/export:" #Name))
#define IMAGE_EXPORT_DATA(Name) __pragma(comment(linker, "/export:" #Name ",DATA"))

IMAGE_EXPORT(DeviceNodeToText)
IMAGE_EXPORT(DevicePathToText)
IMAGE_EXPORT(DevicePathToTextWithError)
IMAGE_EXPORT(TextToDeviceNode)
IMAGE_EXPORT(TextToDeviceNodeWithError)
IMAGE_EXPORT(TextToDevicePath)
IMAGE_EXPORT(TextToDevicePathWithError)
IMAGE_EXPORT(FormatUnicode)
IMAGE_EXPORT(FormatWithFlags)
IMAGE_EXPORT_DATA(NodeToTextTable)
IMAGE_EXPORT_DATA(TextToNodeTable)
IMAGE_EXPORT_DATA(NodeTypeNameTable)
IMAGE_EXPORT_DATA(EndDevicePath)
