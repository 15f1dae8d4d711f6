// Converters for the xmm save check to judge, one of each shape it must tell apart. Built
// as an object of its own with the host flags; nothing links it.
#include "uefi/UefiBase.h"

typedef UINTN(EFIAPI* PLANTED_CONVERTER)(UINTN Value);

namespace {

// The asm keeps each routine a call of its own, as a helper too large to inline would be.
__attribute__((noinline)) UINTN OrdinaryStep(UINTN Value) {
  asm volatile("" : "+r"(Value));
  return Value * 3;
}

__attribute__((noinline)) UINTN EFIAPI KeptStep(UINTN Value) {
  asm volatile("" : "+r"(Value));
  return Value + 5;
}

// An EFIAPI helper that calls an ordinary routine: each call saves xmm6-15.
__attribute__((noinline)) UINTN EFIAPI SavingHelper(UINTN Value) { return OrdinaryStep(Value) + 1; }

// The same, but named as a save point: made on purpose.
__attribute__((noinline)) UINTN EFIAPI PlannedSave(UINTN Value) { return OrdinaryStep(Value) + 2; }

__attribute__((noinline)) UINTN EFIAPI KeptConverter(UINTN Value) { return KeptStep(Value) * 7; }

// Two steps down to the save, so the report must follow calls.
__attribute__((noinline)) UINTN EFIAPI DeepConverter(UINTN Value) { return KeptStep(SavingHelper(Value)) * 11; }

__attribute__((noinline)) UINTN EFIAPI PlannedConverter(UINTN Value) { return PlannedSave(Value) * 13; }

// Saves in itself.
__attribute__((noinline)) UINTN EFIAPI OrdinaryCallingConverter(UINTN Value) { return OrdinaryStep(Value) * 17; }

// Saves, but no converter reaches it: not the check's business.
__attribute__((noinline)) UINTN EFIAPI UnreachedSave(UINTN Value) { return OrdinaryStep(Value) * 19; }

}  // namespace

extern const PLANTED_CONVERTER PlantedRows[] = {KeptConverter, DeepConverter, PlannedConverter, OrdinaryCallingConverter};

// Called from outside, so the compiler keeps UnreachedSave.
UINTN EFIAPI PlantedEntry(UINTN Value) { return UnreachedSave(Value); }
