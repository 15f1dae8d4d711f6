/*
 * Reads hex runs, GUIDs and IPv4 and IPv6 addresses from text and writes the caller's output only
 * once the text has been accepted. ParseGuid cuts its text into five ParseHexBytes calls, while
 * the address readers collect parsed numbers in local bytes. GUID and address parsing does not
 * require the text to end after the value.
 */
#include "tests/twins/PlainAddresses.h"

#include "tests/twins/PlainNumbers.h"

namespace {

const UINTN kLongestText = 1000000;
// One past the last byte offset, so step 6 copies all 16 bytes when no double colon was seen.
const UINTN kNoDoubleColon = 16;

int HexValue(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') return Character - u'0';
  if (Character >= u'A' && Character <= u'F') return Character - u'A' + 10;
  if (Character >= u'a' && Character <= u'f') return Character - u'a' + 10;
  return -1;
}

bool IsHex(CHAR16 Character) { return HexValue(Character) >= 0; }
bool IsDecimal(CHAR16 Character) { return Character >= u'0' && Character <= u'9'; }

}  // namespace

namespace plain {

EFI_STATUS ParseHexBytes(const CHAR16* Text, UINTN Count, UINT8* Buffer, UINTN BufferSize) {
  if (Text == NULL || Buffer == NULL) return EFI_INVALID_PARAMETER;
  // Tested before the buffer size, so 5 characters into 1 byte give EFI_INVALID_PARAMETER, whereas
  // 6 into 2 give EFI_BUFFER_TOO_SMALL.
  if (Count > kLongestText || Count % 2 != 0) return EFI_INVALID_PARAMETER;
  if (BufferSize < Count / 2) return EFI_BUFFER_TOO_SMALL;
  // A NUL is no digit, so nothing past the end of a short text is read.
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (!IsHex(Text[Index])) return EFI_UNSUPPORTED;
  }
  for (UINTN Byte = 0; Byte < Count / 2; ++Byte) {
    Buffer[Byte] = (UINT8)(HexValue(Text[2 * Byte]) * 16 + HexValue(Text[2 * Byte + 1]));
  }
  return EFI_SUCCESS;
}

EFI_STATUS ParseGuid(const CHAR16* Text, EFI_GUID* Guid) {
  if (Text == NULL || Guid == NULL) return EFI_INVALID_PARAMETER;
  UINT8 Data1[4];
  UINT8 Data2[2];
  UINT8 Data3[2];
  UINT8 Data4[8];
  // Success means eight digits and no NUL among them, so reading Text[8] cannot pass the
  // terminator.
  if (ParseHexBytes(Text, 8, Data1, 4) != EFI_SUCCESS || Text[8] != u'-') return EFI_UNSUPPORTED;
  if (ParseHexBytes(Text + 9, 4, Data2, 2) != EFI_SUCCESS || Text[13] != u'-') return EFI_UNSUPPORTED;
  if (ParseHexBytes(Text + 14, 4, Data3, 2) != EFI_SUCCESS || Text[18] != u'-') return EFI_UNSUPPORTED;
  if (ParseHexBytes(Text + 19, 4, Data4, 2) != EFI_SUCCESS || Text[23] != u'-') return EFI_UNSUPPORTED;
  if (ParseHexBytes(Text + 24, 12, Data4 + 2, 6) != EFI_SUCCESS) return EFI_UNSUPPORTED;
  EFI_GUID Result;
  // The first digit pair is the most significant byte: 01020304 gives 0x01020304. Widening before
  // the shift keeps a byte of 0x80 or more out of the sign bit of int.
  Result.Data1 = (UINT32)Data1[0] << 24 | (UINT32)Data1[1] << 16 | (UINT32)Data1[2] << 8 | (UINT32)Data1[3];
  Result.Data2 = (UINT16)(Data2[0] << 8 | Data2[1]);
  Result.Data3 = (UINT16)(Data3[0] << 8 | Data3[1]);
  for (UINTN Index = 0; Index < 8; ++Index) Result.Data4[Index] = Data4[Index];
  *Guid = Result;
  return EFI_SUCCESS;
}

EFI_STATUS ParseIpv4Address(const CHAR16* Text, EFI_IPv4_ADDRESS* Address) {
  if (Text == NULL || Address == NULL) return EFI_INVALID_PARAMETER;
  UINT8 Bytes[4];
  UINTN Stored = 0;
  const CHAR16* Position = Text;
  for (;;) {
    if (!IsDecimal(*Position)) {
      if (Stored < 4) return EFI_UNSUPPORTED;
      break;
    }
    const CHAR16* End;
    UINTN Number;
    if (ParseDecimal(Position, &End, &Number) != EFI_SUCCESS) return EFI_UNSUPPORTED;
    Position = End;
    // The first four numbers are address bytes; a later one follows a slash and is checked against
    // 32 but not stored.
    if (Stored < 4) {
      if (Number > 255) return EFI_UNSUPPORTED;
      Bytes[Stored] = (UINT8)Number;
      ++Stored;
      if (Stored < 4) {
        if (*Position != u'.') return EFI_UNSUPPORTED;
        ++Position;
        continue;
      }
    } else if (Number > 32) {
      return EFI_UNSUPPORTED;
    }
    if (*Position != u'/') break;
    ++Position;
  }
  for (UINTN Index = 0; Index < 4; ++Index) Address->Addr[Index] = Bytes[Index];
  return EFI_SUCCESS;
}

// Step 3 (the character after a double colon) applies only when step 2 read no group.
EFI_STATUS ParseIpv6Address(const CHAR16* Text, EFI_IPv6_ADDRESS* Address) {
  if (Text == NULL || Address == NULL) return EFI_INVALID_PARAMETER;
  UINT8 Local[16];
  UINTN Filled = 0;
  UINTN DoubleColon = kNoDoubleColon;
  bool PrefixExpected = false;
  const CHAR16* Position = Text;
  for (;;) {
    // Step 1.
    if (!IsHex(*Position)) {
      if (*Position != u':') return EFI_UNSUPPORTED;
      if (PrefixExpected || DoubleColon != kNoDoubleColon || Filled >= 16) return EFI_UNSUPPORTED;
      ++Position;
      DoubleColon = Filled;
      // After a group, step 4 has already passed the first colon of the pair; at the start of the
      // text both are still to be read.
      if (Filled == 0) {
        if (*Position != u':') return EFI_UNSUPPORTED;
        ++Position;
      }
    }
    // Step 2.
    bool GroupRead = false;
    if (IsHex(*Position)) {
      const CHAR16* End;
      UINTN Value;
      if (PrefixExpected) {
        if (ParseDecimal(Position, &End, &Value) != EFI_SUCCESS || End == Position || Value > 128) {
          return EFI_UNSUPPORTED;
        }
        break;
      }
      // Four characters at most keep Value within 16 bits, so fe80 splits into fe and 80 without
      // loss.
      if (ParseHex(Position, &End, &Value) != EFI_SUCCESS || End - Position > 4) return EFI_UNSUPPORTED;
      Local[Filled] = (UINT8)(Value >> 8);
      Local[Filled + 1] = (UINT8)Value;
      Filled += 2;
      Position = End;
      GroupRead = true;
    }
    // Step 3.
    if (!GroupRead && !IsHex(*Position)) {
      if (*Position == u'/' && DoubleColon != Filled) return EFI_UNSUPPORTED;
      if (*Position != u'/') break;
    }
    // Step 4.
    if (*Position == u'/') {
      PrefixExpected = true;
    } else if (*Position == u':') {
      // Stopping here with eight groups keeps step 2 from writing beyond Local.
      if (Filled == 16) break;
    } else {
      break;
    }
    ++Position;
  }
  // Step 5.
  if (Filled == 16 && DoubleColon != kNoDoubleColon) return EFI_UNSUPPORTED;
  // Fewer than eight groups need a double colon to place the zeros; its offset is then 14 or less,
  // which keeps the writes below inside Result.
  if (Filled < 16 && DoubleColon == kNoDoubleColon) return EFI_UNSUPPORTED;
  // Step 6.
  UINT8 Result[16];
  // For fe80::1, Filled is 4 and DoubleColon 2: bytes 0 and 1 are copied, 12 zeros fill 2 to 13,
  // and the group after the gap lands in 14 and 15.
  for (UINTN Index = 0; Index < DoubleColon && Index < 16; ++Index) Result[Index] = Local[Index];
  for (UINTN Index = 0; Index < 16 - Filled; ++Index) Result[DoubleColon + Index] = 0;
  for (UINTN Index = 0; Index + DoubleColon < Filled; ++Index) {
    Result[DoubleColon + 16 - Filled + Index] = Local[DoubleColon + Index];
  }
  for (UINTN Index = 0; Index < 16; ++Index) Address->Addr[Index] = Result[Index];
  return EFI_SUCCESS;
}

}  // namespace plain
