// Plain twins of the hex-byte, GUID and IP address readers, written from their documented
// steps over the plain number readers. They share no code with support/AddressParse.
#pragma once
#include "uefi/UefiBase.h"

namespace plain {

EFI_STATUS ParseHexBytes(const CHAR16* Text, UINTN Count, UINT8* Buffer, UINTN BufferSize);
EFI_STATUS ParseGuid(const CHAR16* Text, EFI_GUID* Guid);
EFI_STATUS ParseIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Address);
EFI_STATUS ParseIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Address);

}  // namespace plain
