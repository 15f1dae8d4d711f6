// The library's public entry points: whole nodes, paths and texts through the two tables.
// Every result is pool memory that the caller frees with FreeBuffer, or NULL.
#pragma once
#include "devpath/DevicePath.h"
#include "devpath/PathUtil.h"

// The text of one node; a node without a table row is written in the generic form. NULL
// for a node whose Length is below 4. The node's Length bytes must be readable.
IMAGE_EXPORTED CHAR16* EFIAPI DeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                                               BOOLEAN AllowShortcuts);

// The text of the path in the Size bytes at Path: nodes joined by "/", instances by ",",
// up to the end-of-entire-path node. NULL unless every node lies inside Size bytes and an
// end node is reached.
IMAGE_EXPORTED CHAR16* EFIAPI DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size,
                                               BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
IMAGE_EXPORTED CHAR16* EFIAPI DevicePathToTextWithError(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Size,
                                                        BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                                                        DEVICE_PATH_ERROR* Error);

// One node from its text: keyword(parameters), a bare file path, or "," for the
// end-of-instance node. NULL for an unknown keyword, unbalanced parentheses, a separator
// outside parentheses, a node that cannot be built or a text over MAX_TEXT_LENGTH.
IMAGE_EXPORTED EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDeviceNode(const CHAR16* Text);
IMAGE_EXPORTED EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDeviceNodeWithError(const CHAR16* Text, DEVICE_PATH_ERROR* Error);

// A whole path from its text, ended by the end node, with an end-of-instance node for each
// "," outside parentheses. NULL on the faults of TextToDeviceNode.
IMAGE_EXPORTED EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDevicePath(const CHAR16* Text);
IMAGE_EXPORTED EFI_DEVICE_PATH_PROTOCOL* EFIAPI TextToDevicePathWithError(const CHAR16* Text, DEVICE_PATH_ERROR* Error);
