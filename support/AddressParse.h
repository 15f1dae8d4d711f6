// Hex-byte, GUID and IP address parsing. Outputs are written only on success. EFIAPI, as
// the number parsers, for the converters that call them.
#pragma once
#include "uefi/UefiBase.h"

EFI_STATUS EFIAPI ParseHexBytes(const CHAR16* Text, UINTN Count, UINT8* Buffer, UINTN BufferSize);
EFI_STATUS EFIAPI ParseGuid(const CHAR16* Text, EFI_GUID* Guid);
EFI_STATUS EFIAPI ParseIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Address);
EFI_STATUS EFIAPI ParseIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Address);
