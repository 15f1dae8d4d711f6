// Parameter routines of the text-to-node converters, and the generic keywords.
#include "devpath/Params.h"

#include "support/AddressParse.h"
#include "support/Memory.h"
#include "support/NumberParse.h"

// Every parameter of every node passes this loop. The routine starts a 64-byte line, so
// the loop sits at the same place in its line whatever code comes before it: placed across
// two lines by an unrelated change elsewhere, it ran a fifth slower on long parameters.
__attribute__((aligned(64))) CHAR16* EFIAPI NextPiece(CHAR16** Cursor, CHAR16 Separator) {
  CHAR16* Piece = *Cursor;
  CHAR16* Scan = Piece;
  // Digits and letters lie above every separator the converters cut at, so one test
  // passes each of them.
  while (*Scan > Separator || (*Scan != 0 && *Scan != Separator)) ++Scan;
  if (*Scan == Separator) {
    *Scan = 0;
    ++Scan;
  }
  *Cursor = Scan;
  return Piece;
}

UINTN EFIAPI NextUintParam(CHAR16** Cursor) {
  CHAR16* Parameter = *Cursor;
  const CHAR16* End;
  UINTN Value;
  ScanNumber(Parameter, &End, &Value);
  // Anything else behind the number: the parameter is cut first, and read as ever.
  if (*End != u',' && *End != 0) return ParseUint(NextParam(Cursor));
  CHAR16* Stop = Parameter + (End - Parameter);
  // The parameter is the text up to Stop, so an over-long one reads as 0 here as well.
  if ((UINTN)(Stop - Parameter) > MAX_TEXT_LENGTH) Value = 0;
  *Cursor = Stop;
  if (*Stop == u',') {
    *Stop = 0;
    *Cursor = Stop + 1;
  }
  return Value;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI NewNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  if (Length < NODE_HEADER_LENGTH) return NULL;
  EFI_DEVICE_PATH_PROTOCOL* Node = (EFI_DEVICE_PATH_PROTOCOL*)AllocateBuffer(Length);
  if (Node == NULL) return NULL;
  ZeroBytes(Node, Length);
  Node->Type = Type;
  Node->SubType = SubType;
  Node->Length = Length;
  return Node;
}

UINT8* EFIAPI StoreAscii(UINT8* Field, const CHAR16* Text, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) Field[Index] = (UINT8)Text[Index];
  return Field + Count;
}

VOID EFIAPI StoreParsedGuid(VOID* Field, const CHAR16* Text) {
  EFI_GUID Guid = {};
  ParseGuid(Text, &Guid);
  CopyMayOverlap(Field, &Guid, sizeof(Guid));
}

// Data that would carry Length past 65535 builds no node rather than a wrapped one.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseGenericNode(UINT8 Type, CHAR16* Text) {
  CHAR16* Cursor = Text;
  CHAR16* SubTypeText = NextParam(&Cursor);
  CHAR16* DataText = NextParam(&Cursor);
  UINTN DataLength = BoundedLength(DataText, MAX_TEXT_BOUND) / 2;
  if (DataLength > MAX_NODE_DATA_LENGTH) return NULL;

  EFI_DEVICE_PATH_PROTOCOL* Node =
      NewNode(Type, (UINT8)ParseUint(SubTypeText), (UINT16)(NODE_HEADER_LENGTH + DataLength));
  if (Node == NULL) return NULL;
  // Data that is not all hexadecimal leaves the zeroed bytes in place.
  ParseHexBytes(DataText, 2 * DataLength, (UINT8*)Node + NODE_HEADER_LENGTH, DataLength);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI PathFromText(CHAR16* Text) {
  CHAR16* Cursor = Text;
  UINT8 Type = (UINT8)NextUintParam(&Cursor);
  return ParseGenericNode(Type, Cursor);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI HardwarePathFromText(CHAR16* Text) { return ParseGenericNode(HARDWARE_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AcpiPathFromText(CHAR16* Text) { return ParseGenericNode(ACPI_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MsgFromText(CHAR16* Text) { return ParseGenericNode(MESSAGING_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MediaPathFromText(CHAR16* Text) { return ParseGenericNode(MEDIA_DEVICE_PATH, Text); }
EFI_DEVICE_PATH_PROTOCOL* EFIAPI BbsPathFromText(CHAR16* Text) { return ParseGenericNode(BBS_DEVICE_PATH, Text); }
