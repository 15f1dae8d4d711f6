// Nodes made only of unsigned little-endian number fields: written with their format, one
// directive a field in the order of the field table, and read back with ParseUint, one
// parameter a field.
#pragma once
#include "devpath/NodeKind.h"
#include "devpath/NodeText.h"
#include "devpath/Params.h"
#ifdef FIRMWARE_HOST_BUILD
#include "devpath/ParamSettle.h"
#endif

struct NODE_FIELD {
  UINT8 Offset;
  UINT8 Size;  // 1, 2, 4 or 8 bytes
};
#define NODE_FIELD_OF(Record, Field) {(UINT8)__builtin_offsetof(Record, Field), (UINT8)sizeof(Record::Field)}

#define MAX_NODE_FIELDS 3

struct FIELD_NODE_FORM {
  const CHAR16* Format;  // e.g. u"Pci(0x%x,0x%x)"; %lx for a field of 8 bytes, %d for decimal
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length;  // the whole record; a shorter node is written in the generic form
  UINT8 FieldCount;
  NODE_FIELD Fields[MAX_NODE_FIELDS];  // in text order
};

VOID EFIAPI AppendFieldNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, const FIELD_NODE_FORM* Form);
// Parameters past the fields are not read; the node's other bytes stay zero.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FieldNodeFromText(CHAR16* Text, const FIELD_NODE_FORM* Form);

// Fields are read and stored byte by byte: they need not be aligned in a packed node.
static inline UINT64 LoadField(const UINT8* Bytes, NODE_FIELD Field) {
  UINT64 Value = 0;
  for (UINTN Index = Field.Size; Index > 0; --Index) Value = (Value << 8) | Bytes[Field.Offset + Index - 1];
  return Value;
}

static inline VOID StoreField(UINT8* Bytes, NODE_FIELD Field, UINT64 Value) {
  for (UINTN Index = 0; Index < Field.Size; ++Index) Bytes[Field.Offset + Index] = (UINT8)(Value >> (8 * Index));
}

// FieldNodeFromText's steps, the node made by MakeNode once the parameters are read: the
// image's one shared reader, and in the host build each kind's own, its form a constant.
template <typename MAKE_NODE>
__attribute__((always_inline)) inline EFI_DEVICE_PATH_PROTOCOL* ReadFieldNode(CHAR16* Text, const FIELD_NODE_FORM* Form,
                                                                             MAKE_NODE MakeNode) {
  CHAR16* Cursor = Text;
  UINT64 Values[MAX_NODE_FIELDS] = {0, 0, 0};
  for (UINTN Index = 0; Index < Form->FieldCount; ++Index) Values[Index] = NextUintParam(&Cursor);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNode();
  if (Node == NULL) return NULL;
  for (UINTN Index = 0; Index < Form->FieldCount; ++Index) {
    StoreField((UINT8*)Node, Form->Fields[Index], Values[Index]);
  }
  return Node;
}

// AppendFieldNode's steps: the image's one shared writer, and in the host build each kind's
// own, its form a constant, so that each field is read with its size known.
__attribute__((always_inline)) inline VOID WriteFieldNode(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                                                          const FIELD_NODE_FORM* Form) {
  if (!NodeHoldsOrAppendGeneric(Buffer, Node, Form->Length)) return;
  UINT64 Values[MAX_NODE_FIELDS] = {0, 0, 0};
  for (UINTN Index = 0; Index < Form->FieldCount; ++Index) {
    Values[Index] = LoadField((const UINT8*)Node, Form->Fields[Index]);
  }
  // The format reads one argument a field; the values past them are not read.
  AppendText(Buffer, Form->Format, Values[0], Values[1], Values[2]);
}

// The two converters of a field node kind, made from its form by its family's row.
template <const FIELD_NODE_FORM* Form>
VOID EFIAPI FieldToText(TEXT_BUFFER* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
#ifdef FIRMWARE_HOST_BUILD
  WriteFieldNode(Buffer, Node, Form);
#else
  AppendFieldNode(Buffer, Node, Form);
#endif
}

template <const FIELD_NODE_FORM* Form>
EFI_DEVICE_PATH_PROTOCOL* EFIAPI FieldFromText(CHAR16* Text) {
#ifdef FIRMWARE_HOST_BUILD
  return ReadFieldNode(Text, Form, []() __attribute__((always_inline)) {
    return NewConstantNode<Form->Length>(Form->Type, Form->SubType);
  });
#else
  return FieldNodeFromText(Text, Form);
#endif
}

// A field node kind's row: its node and keyword rows, its converters made from the form,
// which holds the type and subtype.
template <const FIELD_NODE_FORM* Form>
constexpr NODE_KIND FieldKind(UINT8 NodeRow, UINT8 KeywordRow, const CHAR16* Keyword) {
  return {NodeRow, {Form->Type, Form->SubType, FieldToText<Form>}, KeywordRow, {Keyword, FieldFromText<Form>}};
}

#ifdef FIRMWARE_HOST_BUILD
// Every field is written as a number, so a text settles when each of its parameters is
// left out or a whole number of its field's value, and it has no more than the fields.
BOOLEAN SettleFieldNode(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                        SETTLE_CURSOR* Params, const FIELD_NODE_FORM* Form);

template <const FIELD_NODE_FORM* Form>
BOOLEAN FieldSettle(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Keyword, UINTN KeywordLength,
                    SETTLE_CURSOR* Params) {
  return SettleFieldNode(Node, Keyword, KeywordLength, Params, Form);
}

// A field node kind's settler row.
template <const FIELD_NODE_FORM* Form>
constexpr NODE_SETTLE_ROW FieldSettleRow() {
  return {Form->Type, Form->SubType, FieldSettle<Form>};
}
#endif
