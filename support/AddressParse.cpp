// PLACEHOLDER until the support library lands.
#include "support/AddressParse.h"
EFI_STATUS ParseHexBytes(const CHAR16*, UINTN, UINT8*, UINTN) { return EFI_UNSUPPORTED; }
EFI_STATUS ParseGuid(const CHAR16*, EFI_GUID*) { return EFI_UNSUPPORTED; }
EFI_STATUS ParseIpv4Address(const CHAR16*, EFI_IPv4_ADDRESS*) { return EFI_UNSUPPORTED; }
EFI_STATUS ParseIpv6Address(const CHAR16*, EFI_IPv6_ADDRESS*) { return EFI_UNSUPPORTED; }
