// The call instruction that a return address into the image follows, found by decoding
// backwards: a stop in a service or outside the image names the call that led there.
#pragma once
#include "host/efirun/PeImage.h"

// The RVA of the call of the image's code that ends at ReturnRva: a direct call (E8) or a
// call through a register or memory (FF /2). FALSE when none ends there.
bool CallBefore(const LOADED_IMAGE& Image, UINT64 ReturnRva, UINT64* CallRva);

// The same for a host address the image's call returns to; FALSE when it is not in the image.
bool CallSiteOf(const LOADED_IMAGE& Image, const VOID* ReturnAddress, UINT64* CallRva);
