// Bounds and saturation on UINTN values.
#pragma once
#include "uefi/UefiBase.h"

static inline UINTN Smaller(UINTN Left, UINTN Right) { return Left < Right ? Left : Right; }
static inline UINTN Larger(UINTN Left, UINTN Right) { return Left > Right ? Left : Right; }
// MAX_UINTN where the sum would wrap.
static inline UINTN AddSaturated(UINTN Left, UINTN Right) { return Right > MAX_UINTN - Left ? MAX_UINTN : Left + Right; }
