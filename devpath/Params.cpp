// Parameter routines of the text-to-node converters.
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
  UINTN Value;
#ifdef FIRMWARE_HOST_BUILD
  // A common number up to the separator or the end is read and cut here, inline.
  UINTN Length;
  if (ScanCommonNumber(Parameter, &Length, &Value) && (Parameter[Length] == u',' || Parameter[Length] == 0)) {
    *Cursor = Parameter + Length;
    if (Parameter[Length] == u',') {
      Parameter[Length] = 0;
      *Cursor = Parameter + Length + 1;
    }
    return Value;
  }
#endif
  const CHAR16* End;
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
