// The entry point never calls the device-path library, so the linker would drop it. The
// image keeps it on purpose, and names it: each public entry point and table is exported
// by name from the image's export directory, so a loader finds the library in the .efi
// alone. An export is a root for the linker, and everything the tables and walkers reach
// comes with it. The decorated names tie each export to its declaration: a changed
// signature no longer links.
#include "devpath/DevicePath.h"
#include "devpath/Walkers.h"
#include "support/Print.h"

#define IMAGE_EXPORT(Name, Decorated) __pragma(comment(linker, "/export:" #Name "=" Decorated))
#define IMAGE_EXPORT_DATA(Name, Decorated) __pragma(comment(linker, "/export:" #Name "=" Decorated ",DATA"))

IMAGE_EXPORT(DeviceNodeToText, "?DeviceNodeToText@@YAPEA_SPEBUEFI_DEVICE_PATH_PROTOCOL@@EE@Z")
IMAGE_EXPORT(DevicePathToText, "?DevicePathToText@@YAPEA_SPEBUEFI_DEVICE_PATH_PROTOCOL@@_KEE@Z")
IMAGE_EXPORT(DevicePathToTextWithError,
             "?DevicePathToTextWithError@@YAPEA_SPEBUEFI_DEVICE_PATH_PROTOCOL@@_KEEPEAUDEVICE_PATH_ERROR@@@Z")
IMAGE_EXPORT(TextToDeviceNode, "?TextToDeviceNode@@YAPEAUEFI_DEVICE_PATH_PROTOCOL@@PEB_S@Z")
IMAGE_EXPORT(TextToDeviceNodeWithError,
             "?TextToDeviceNodeWithError@@YAPEAUEFI_DEVICE_PATH_PROTOCOL@@PEB_SPEAUDEVICE_PATH_ERROR@@@Z")
IMAGE_EXPORT(TextToDevicePath, "?TextToDevicePath@@YAPEAUEFI_DEVICE_PATH_PROTOCOL@@PEB_S@Z")
IMAGE_EXPORT(TextToDevicePathWithError,
             "?TextToDevicePathWithError@@YAPEAUEFI_DEVICE_PATH_PROTOCOL@@PEB_SPEAUDEVICE_PATH_ERROR@@@Z")
IMAGE_EXPORT(FormatUnicode, "?FormatUnicode@@YA_KPEA_S_KPEB_SZZ")
IMAGE_EXPORT(FormatWithFlags, "?FormatWithFlags@@YA_KPEAX_K1PEBXZZ")
IMAGE_EXPORT_DATA(NodeToTextTable, "?NodeToTextTable@@3QBUNODE_TO_TEXT_ROW@@B")
IMAGE_EXPORT_DATA(TextToNodeTable, "?TextToNodeTable@@3QBUTEXT_TO_NODE_ROW@@B")
IMAGE_EXPORT_DATA(NodeTypeNameTable, "?NodeTypeNameTable@@3QBUNODE_TYPE_NAME_ROW@@B")
IMAGE_EXPORT_DATA(EndDevicePath, "?EndDevicePath@@3UEFI_DEVICE_PATH_PROTOCOL@@B")
