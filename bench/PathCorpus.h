// A fixed corpus of typical device paths: each path's text (as the library writes it with
// shortcuts allowed) and the pieces of its floor, every node's text as one format and its
// arguments, in node order.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

struct FLOOR_PIECE {
  const CHAR16* Format;
  std::vector<UINT64> Arguments;  // one 64-bit slot each, as the print engine reads them
};

struct CORPUS_PATH {
  const char* Name;
  std::u16string Text;
  std::vector<FLOOR_PIECE> Pieces;  // one per node; "," for an end-of-instance node
};

std::vector<CORPUS_PATH> PathCorpus();
