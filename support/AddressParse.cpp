#include "support/AddressParse.h"

#include "support/Arithmetic.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

namespace {

// The 8-4-4-4-12 GUID text: each group's place in the text and in the 16 bytes read in
// text order. A '-' follows every group but the last.
struct GUID_GROUP {
  UINT8 TextOffset;
  UINT8 Digits;
  UINT8 ByteOffset;
};
constexpr GUID_GROUP GUID_GROUPS[] = {
    {0, 8, 0}, {9, 4, 4}, {14, 4, 6}, {19, 4, 8}, {24, 12, 10},
};
constexpr UINTN GUID_GROUP_COUNT = ARRAY_SIZE(GUID_GROUPS);
static_assert(GUID_GROUP_COUNT == 5, "five GUID groups");

constexpr UINTN IPV6_NO_DOUBLE_COLON = 16;

// The value of a digit IsHexCharacter has accepted, without HexDigitValue's test: the
// letters (bit 6 set) carry their value minus 9 in the low four bits. ParseHexBytes reads
// every digit twice, and this keeps the second reading short.
UINTN AcceptedHexDigitValue(CHAR16 Character) { return (UINTN)(Character & 0xF) + 9 * (UINTN)(Character >> 6); }

// A run of decimal digits from Text[*Index], read no further than MAX_TEXT_BOUND. Values
// past 256 read as 256, which no part of an address accepts.
UINTN AddressNumber(const CHAR16* Text, UINTN* Index) {
  UINTN Number = 0;
  UINTN At = *Index;
  for (; At < MAX_TEXT_BOUND && IsDecimalCharacter(Text[At]); ++At) {
    Number = Smaller(Number * 10 + (UINTN)(Text[At] - u'0'), 256);
  }
  *Index = At;
  return Number;
}

}  // namespace

// Every character is checked before the first byte is stored, so a failure writes nothing.
EFI_STATUS EFIAPI ParseHexBytes(const CHAR16* Text, UINTN Count, UINT8* Buffer, UINTN BufferSize) {
  if (Text == NULL || Buffer == NULL) return EFI_INVALID_PARAMETER;
  if (Count > MAX_TEXT_LENGTH || Count % 2 != 0) return EFI_INVALID_PARAMETER;
  if (BufferSize < Count / 2) return EFI_BUFFER_TOO_SMALL;
  // The NUL is no hex digit, so the scan never passes the end of a short text.
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (!IsHexCharacter(Text[Index])) return EFI_UNSUPPORTED;
  }
  for (UINTN Index = 0; Index < Count / 2; ++Index) {
    Buffer[Index] = (UINT8)(AcceptedHexDigitValue(Text[2 * Index]) * 16 + AcceptedHexDigitValue(Text[2 * Index + 1]));
  }
  return EFI_SUCCESS;
}

// Groups are read in text order and the scan stops at the first fault, so no character
// past a NUL is read. Characters after the 36th are not read either.
EFI_STATUS EFIAPI ParseGuid(const CHAR16* Text, EFI_GUID* Guid) {
  if (Text == NULL || Guid == NULL) return EFI_INVALID_PARAMETER;
  UINT8 Bytes[16];
  for (UINTN Index = 0; Index < GUID_GROUP_COUNT; ++Index) {
    const GUID_GROUP& Group = GUID_GROUPS[Index];
    const CHAR16* Digits = Text + Group.TextOffset;
    if (ParseHexBytes(Digits, Group.Digits, Bytes + Group.ByteOffset, Group.Digits / 2) != EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    if (Index + 1 < GUID_GROUP_COUNT && Digits[Group.Digits] != u'-') return EFI_UNSUPPORTED;
  }
  EFI_GUID Result;
  Result.Data1 = (UINT32)Bytes[0] << 24 | (UINT32)Bytes[1] << 16 | (UINT32)Bytes[2] << 8 | Bytes[3];
  Result.Data2 = (UINT16)(Bytes[4] << 8 | Bytes[5]);
  Result.Data3 = (UINT16)(Bytes[6] << 8 | Bytes[7]);
  CopyMayOverlap(Result.Data4, Bytes + 8, sizeof(Result.Data4));
  *Guid = Result;
  return EFI_SUCCESS;
}

// "a.b.c.d", then any number of "/prefix" (each 0 to 32, none kept); whatever follows the
// last number is only measured: the whole text counts towards MAX_TEXT_LENGTH.
EFI_STATUS EFIAPI ParseIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Address) {
  if (Text == NULL || Address == NULL) return EFI_INVALID_PARAMETER;

  EFI_IPv4_ADDRESS Result;
  UINTN Stored = 0;
  UINTN Index = 0;
  for (;;) {
    if (Index == MAX_TEXT_BOUND) return EFI_UNSUPPORTED;
    if (!IsDecimalCharacter(Text[Index])) {
      if (Stored < 4) return EFI_UNSUPPORTED;
      break;  // a slash with no prefix after a full address
    }
    UINTN Number = AddressNumber(Text, &Index);
    if (Index == MAX_TEXT_BOUND) return EFI_UNSUPPORTED;
    if (Stored < 4) {
      if (Number > 255) return EFI_UNSUPPORTED;
      Result.Addr[Stored++] = (UINT8)Number;
      if (Stored < 4) {
        if (Text[Index] != u'.') return EFI_UNSUPPORTED;
        ++Index;
        continue;
      }
    } else if (Number > 32) {
      return EFI_UNSUPPORTED;
    }
    if (Text[Index] != u'/') break;
    ++Index;
  }
  if (LongerThanAllowed(Text, Index)) return EFI_UNSUPPORTED;
  *Address = Result;
  return EFI_SUCCESS;
}

// Groups go into Groups[0..Filled) high byte first; DoubleColon is the byte index where
// "::" stood (IPV6_NO_DOUBLE_COLON when none). Filled stays even and at most 16: a group
// is read only at the top after a separator with Filled below 16, or after a double
// colon, which itself needs Filled below 16.
EFI_STATUS EFIAPI ParseIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Address) {
  if (Text == NULL || Address == NULL) return EFI_INVALID_PARAMETER;

  UINT8 Groups[16];
  UINTN Filled = 0;
  UINTN DoubleColon = IPV6_NO_DOUBLE_COLON;
  BOOLEAN PrefixExpected = FALSE;
  BOOLEAN Measured = FALSE;
  const CHAR16* Cursor = Text;
  for (;;) {
    if (!IsHexCharacter(*Cursor)) {
      // The second colon of "::"; the first was taken as the separator after a group.
      if (*Cursor != u':' || PrefixExpected || DoubleColon != IPV6_NO_DOUBLE_COLON || Filled >= 16) {
        return EFI_UNSUPPORTED;
      }
      ++Cursor;
      DoubleColon = Filled;
      if (Filled == 0) {
        if (*Cursor != u':') return EFI_UNSUPPORTED;  // ":1" is a lone colon
        ++Cursor;
      }
    }

    if (IsHexCharacter(*Cursor)) {
      // What follows the first number is measured once: every later suffix is shorter.
      if (!Measured && BoundedLength(Cursor, MAX_TEXT_BOUND) > MAX_TEXT_LENGTH) return EFI_UNSUPPORTED;
      Measured = TRUE;
      const CHAR16* End;
      UINTN Value;
      if (PrefixExpected) {
        // Range-tested only; nothing after the prefix is read.
        if (ScanDecimal(Cursor, &End, &Value) != EFI_SUCCESS || End == Cursor || Value > 128) {
          return EFI_UNSUPPORTED;
        }
        break;
      }
      // A group may carry a 0x prefix within its four characters ("0x1::").
      if (ScanHex(Cursor, &End, &Value) != EFI_SUCCESS || End - Cursor > 4) return EFI_UNSUPPORTED;
      Groups[Filled] = (UINT8)(Value >> 8);
      Groups[Filled + 1] = (UINT8)Value;
      Filled += 2;
      Cursor = End;
    } else if (*Cursor != u'/') {
      // Right after a double colon: only a slash goes on, anything else ends the address.
      break;
    }

    if (*Cursor == u'/') {
      PrefixExpected = TRUE;
    } else if (*Cursor != u':' || Filled == 16) {
      break;  // what follows the eighth group's colon is not read
    }
    ++Cursor;
  }

  // A double colon stands for at least one group, and without one all eight are needed.
  if (Filled == 16 && DoubleColon != IPV6_NO_DOUBLE_COLON) return EFI_UNSUPPORTED;
  if (Filled < 16 && DoubleColon == IPV6_NO_DOUBLE_COLON) return EFI_UNSUPPORTED;

  EFI_IPv6_ADDRESS Result;
  CopyMayOverlap(Result.Addr, Groups, DoubleColon);
  ZeroBytes(Result.Addr + DoubleColon, 16 - Filled);
  CopyMayOverlap(Result.Addr + DoubleColon + 16 - Filled, Groups + DoubleColon, Filled - DoubleColon);
  *Address = Result;
  return EFI_SUCCESS;
}
