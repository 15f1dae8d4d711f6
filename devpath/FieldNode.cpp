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
  return ReadFieldNode(Text, Form, [Form]() __attribute__((always_inline)) {
    return NewNode(Form->Type, Form->SubType, Form->Length);
  });
}

#ifdef FIRMWARE_HOST_BUILD
BOOLEAN SettleFieldNode(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                        SETTLE_CURSOR* Params, const FIELD_NODE_FORM* Form) {
  // A shorter node is written in the generic form; the keyword is the format's, up to "(".
  if (NodeLength(Node) < Form->Length) return FALSE;
  for (UINTN Index = 0; Index < KeywordLength; ++Index) {
    if (Form->Format[Index] != Keyword[Index]) return FALSE;
  }
  if (Form->Format[KeywordLength] != u'(') return FALSE;
  for (UINTN Index = 0; Index < Form->FieldCount; ++Index) {
    if (!SettleNumber(Params, LoadField((const UINT8*)Node, Form->Fields[Index]))) return FALSE;
  }
  return SettleRest(Params);
}
#endif
