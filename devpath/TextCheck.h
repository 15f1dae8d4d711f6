// Strict reading beside the lenient converters: for a path text, each parameter that was
// not stored as written. The converters themselves are not changed by it.
#pragma once
#include "devpath/DevicePath.h"

enum TEXT_CHECK_KIND {
  TextCheckNotAsWritten,   // stored as another value: too wide, not parsed whole, text after a number
  TextCheckIgnored,        // a parameter the node has no place for: nothing stored
  TextCheckKeywordAsFile,  // a node keyword without parentheses, stored as a file path
  TEXT_CHECK_KIND_COUNT
};

// Texts are NUL-terminated and live only during the report call.
struct TEXT_CHECK_FINDING {
  TEXT_CHECK_KIND Kind;
  UINTN Position;          // character offset of the parameter (or node) in the whole text
  const CHAR16* Keyword;   // the node's keyword; the whole node text for TextCheckKeywordAsFile
  UINTN Parameter;         // from 0
  const CHAR16* Written;   // the parameter as written
  const CHAR16* Stored;    // the stored value as the node's text writes it; "" for nothing
};

typedef VOID (*TEXT_CHECK_REPORT)(VOID* Context, const TEXT_CHECK_FINDING* Finding);

// Reports the findings of the text in text order and returns their count. A node compares
// parameter by parameter with the text the library writes for the node built from it, where
// that text has the same keyword; nodes that do not build are left to the walkers' errors.
UINTN CheckDevicePathText(const CHAR16* Text, TEXT_CHECK_REPORT Report, VOID* Context);
// The same report for the path TextToDevicePath built from Text, whose nodes stand for the
// ones the check would build again: the same findings for less work. In the host build a
// node whose kind has a settler (devpath/ParamSettle.h) is settled from its bytes, and
// written back only when the settler cannot tell.
UINTN CheckBuiltDevicePathText(const CHAR16* Text, const EFI_DEVICE_PATH_PROTOCOL* Path, TEXT_CHECK_REPORT Report,
                               VOID* Context);
// CheckBuiltDevicePathText with every node written back and compared, none settled from
// its bytes: the plain twin the tests hold the settling to.
UINTN CheckWrittenBackDevicePathText(const CHAR16* Text, const EFI_DEVICE_PATH_PROTOCOL* Path,
                                     TEXT_CHECK_REPORT Report, VOID* Context);
