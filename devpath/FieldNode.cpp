// Nodes made only of number fields, both directions, driven by their field tables.
#include "devpath/FieldNode.h"

#include "devpath/NodeText.h"
#include "devpath/Params.h"

namespace {

// Fields are read and written byte by byte: they need not be aligned in a packed node.
UINT64 LoadField(const UINT8* Bytes, NODE_FIELD Field) {
  UINT64 Value = 0;
  for (UINTN Index = Field.Size; Index > 0; --Index) Value = (Value << 8) | Bytes[Field.Offset + Index - 1];
  return Value;
}

VOID StoreField(UINT8* Bytes, NODE_FIELD Field, UINT64 Value) {
  for (UINTN Index = 0; Index < Field.Size; ++Index) Bytes[Field.Offset + Index] = (UINT8)(Value >> (8 * Index));
}

}  // namespace

VOID EFIAPI AppendFieldNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, const FIELD_NODE_FORM* Form) {
  if (!NodeHoldsOrAppendGeneric(Buffer, Node, Form->Length)) return;
  UINT64 Values[MAX_NODE_FIELDS] = {0, 0, 0};
  for (UINTN Index = 0; Index < Form->FieldCount; ++Index) {
    Values[Index] = LoadField((const UINT8*)Node, Form->Fields[Index]);
  }
  // The format reads one argument a field; the values past them are not read.
  AppendText(Buffer, Form->Format, Values[0], Values[1], Values[2]);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI FieldNodeFromText(CHAR16* Text, const FIELD_NODE_FORM* Form) {
  CHAR16* Cursor = Text;
  UINT64 Values[MAX_NODE_FIELDS] = {0, 0, 0};
  for (UINTN Index = 0; Index < Form->FieldCount; ++Index) Values[Index] = NextUintParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = NewNode(Form->Type, Form->SubType, Form->Length);
  if (Node == NULL) return NULL;
  for (UINTN Index = 0; Index < Form->FieldCount; ++Index) {
    StoreField((UINT8*)Node, Form->Fields[Index], Values[Index]);
  }
  return Node;
}
