// Nodes made only of number fields, both directions, driven by their field tables.
#include "devpath/FieldNode.h"

#include "devpath/NodeText.h"
#include "devpath/Params.h"

namespace {

}  // namespace

VOID EFIAPI AppendFieldNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, const FIELD_NODE_FORM* Form) {
  WriteFieldNode(Buffer, Node, Form);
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
