// A path text as the commands read it: UTF-8 in, the pasted forms of Linux boot listings
// (File(...), FvVol(...)) taken as the standard nodes, and every parameter the library did
// not store as written reported as one line.
#pragma once
#include <string>
#include <vector>

#include "host/backend/LibraryBackend.h"

// A finding of the reading at its character offset in the text as given; Line without the
// offset.
struct PATH_TEXT_FINDING {
  size_t Offset;
  std::string Line;
};

// Lines without the command's prefix; offsets count characters of the text as given.
struct PATH_TEXT_READING {
  std::vector<UINT8> Bytes;           // the path with its end node, or the one node
  std::vector<std::string> Pasted;    // a pasted form read as its standard node: always a warning
  std::vector<std::string> Warnings;  // a parameter not stored as written, or a slip (PathTextSlips.h)
  // Warnings as the reading made them, each with its offset apart from its line (a caller
  // may add more Warnings after); and where each Pasted form starts in the text.
  std::vector<PATH_TEXT_FINDING> Findings;
  std::vector<size_t> PastedAt;
};

// FALSE with the reason (naming the text by Name, when given) when the text is not UTF-8 or
// the library refuses it; a warning never fails the reading. Refusal, when given, gets the
// library's fault and its offset in the text as given (DevicePathNoFault for a text that is
// not UTF-8).
bool ReadPathText(const LIBRARY_BACKEND* Library, const std::string& Name, const std::string& Text, bool Node,
                  PATH_TEXT_READING* Reading, std::string* Why, DEVICE_PATH_ERROR* Refusal = NULL);

// Prints the lines on stderr as "devpath COMMAND: warning: ...", the parameter warnings
// without "warning: " when Strict, each after Where ("line 3: " for a line of --lines);
// TRUE when the command may go on (lenient, or no parameter warnings).
bool ReportPathTextWarnings(const char* Command, const PATH_TEXT_READING& Reading, bool Strict,
                            const std::string& Where = "");
