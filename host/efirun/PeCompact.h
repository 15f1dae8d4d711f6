// Moving an image's headers to the front of its file, for the image build: lld-link writes
// a DOS program of 56 bytes between the DOS header and the PE headers, which pushes the
// section table of a four-section image past the first 512-byte block of the file.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBase.h"

// Moves the PE headers of File right behind its 64-byte DOS header, dropping what stood
// between them, and moves the sections' raw data down to the first file-alignment boundary
// after the headers, with SizeOfHeaders and every PointerToRawData to match. Nothing an
// RVA addresses changes, so the image maps as before. TRUE when File was compacted or had
// nothing to gain; FALSE with a one-line reason, File unchanged, for a file that does not
// validate as an image or keeps file offsets elsewhere (a symbol table, certificates, a
// debug directory).
bool CompactPeHeaders(std::vector<UINT8>* File, std::string* Error);
