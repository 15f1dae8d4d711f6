// The print engine's records: g (EFI_GUID), t (EFI_TIME) and r (EFI_STATUS). Each text is
// printed by the engine itself, ASCII into the scratch buffer, and laid out like an ASCII
// string argument, so width, precision and alignment apply to it.
#include "support/Print.h"
#include "support/PrintConvert.h"
#include "support/StatusText.h"

namespace {

const CHAR8 kGuidFormat[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
const CHAR8 kTimeFormat[] = "%02d/%02d/%04d  %02d:%02d";
const CHAR8 kStatusFormat[] = "%08X";
const CHAR8 kNullGuid[] = "<null guid>";
const CHAR8 kNullTime[] = "<null time>";

UINT64 ReadLittleEndian(const UINT8* Bytes, UINTN Size) {
  UINT64 Value = 0;
  for (UINTN Index = Size; Index != 0; --Index) Value = Value << 8 | Bytes[Index - 1];
  return Value;
}

// Each writes the text of a record (or a status value) into Scratch, or names a fixed text,
// and returns it with its Length. The records are read bytewise because they may sit
// unaligned inside a packed node.
typedef const CHAR8* (*RECORD_TEXT)(UINT64 Slot, CHAR8* Scratch, UINTN* Length);

const CHAR8* GuidText(UINT64 Slot, CHAR8* Scratch, UINTN* Length) {
  const UINT8* Guid = (const UINT8*)(UINTN)Slot;
  const UINT8* Data4 = Guid + 8;
  *Length = FormatWithFlags(Scratch, PRINT_SCRATCH_SIZE, 0, kGuidFormat, ReadLittleEndian(Guid, 4),
                            ReadLittleEndian(Guid + 4, 2), ReadLittleEndian(Guid + 6, 2), (UINT64)Data4[0],
                            (UINT64)Data4[1], (UINT64)Data4[2], (UINT64)Data4[3], (UINT64)Data4[4], (UINT64)Data4[5],
                            (UINT64)Data4[6], (UINT64)Data4[7]);
  return Scratch;
}

// EFI_TIME: Year (2 bytes), Month, Day, Hour, Minute.
const CHAR8* TimeText(UINT64 Slot, CHAR8* Scratch, UINTN* Length) {
  const UINT8* Time = (const UINT8*)(UINTN)Slot;
  *Length = FormatWithFlags(Scratch, PRINT_SCRATCH_SIZE, 0, kTimeFormat, (UINT64)Time[2], (UINT64)Time[3],
                            ReadLittleEndian(Time, 2), (UINT64)Time[4], (UINT64)Time[5]);
  return Scratch;
}

// A known warning or error by name, any other status as eight hexadecimal digits.
const CHAR8* StatusText(UINT64 Status, CHAR8* Scratch, UINTN* Length) {
  const CHAR8* Known = KnownStatusText(Status);
  if (Known == NULL) {
    *Length = FormatWithFlags(Scratch, PRINT_SCRATCH_SIZE, 0, kStatusFormat, Status);
    return Scratch;
  }
  *Length = AsciiBoundedLength(Known);
  return Known;
}

struct RECORD_CONVERSION {
  CHAR16 Conversion;
  const CHAR8* NullText;  // the text of a NULL record; a status is a value, never NULL
  RECORD_TEXT Text;
};

const RECORD_CONVERSION kRecordConversions[] = {
    {'g', kNullGuid, GuidText},
    {'t', kNullTime, TimeText},
    {'r', NULL,      StatusText},
};

}  // namespace

// Conversion is one of the table's.
VOID ConvertRecord(PRINT_FIELD* Field, const PRINT_DIRECTIVE* Directive, UINT64 Slot, UINT8* Scratch) {
  const RECORD_CONVERSION* Row = kRecordConversions;
  while (Row->Conversion != Directive->Conversion) ++Row;
  const CHAR8* Text = Row->NullText;
  UINTN Length = 0;
  if (Slot == 0 && Text != NULL) {
    Length = AsciiBoundedLength(Text);
  } else {
    Text = Row->Text(Slot, (CHAR8*)Scratch, &Length);
  }
  SetTextField(Field, Directive, Text, Length, FALSE);
}
