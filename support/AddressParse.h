// Hex-byte, GUID and IP address parsing. Outputs are written only on success.
#pragma once
#include "uefi/UefiBase.h"

EFI_STATUS ParseHexBytes(const CHAR16* Text, UINTN Count, UINT8* Buffer, UINTN BufferSize);
EFI_STATUS ParseGuid(const CHAR16* Text, EFI_GUID* Guid);
EFI_STATUS ParseIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Address);
EFI_STATUS ParseIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Address);
