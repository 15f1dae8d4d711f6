#include "host/bootconfig/Json.h"

#include <cstdio>
#include <vector>

#include "host/devpath-tool/SafeText.h"
#include "host/devpath-tool/ToolText.h"

namespace {

void AppendUnitEscape(std::string* Out, UINT32 Unit) {
  char Escape[16];
  std::snprintf(Escape, sizeof(Escape), "\\u%04X", (unsigned)Unit);
  *Out += Escape;
}

void AppendPoint(std::string* Out, UINT32 Point) {
  switch (Point) {
    case '"':
      *Out += "\\\"";
      return;
    case '\\':
      *Out += "\\\\";
      return;
    case '\n':
      *Out += "\\n";
      return;
    case '\t':
      *Out += "\\t";
      return;
    case '\r':
      *Out += "\\r";
      return;
    default:
      break;
  }
  if (!IsUnsafeCodePoint(Point)) {
    AppendUtf8(Out, Point);
  } else if (Point >= 0x10000) {
    AppendUnitEscape(Out, 0xD800 + ((Point - 0x10000) >> 10));
    AppendUnitEscape(Out, 0xDC00 + ((Point - 0x10000) & 0x3FF));
  } else {
    AppendUnitEscape(Out, Point);
  }
}

}  // namespace

std::string JsonString(const std::u16string& Text) {
  std::string Out = "\"";
  for (size_t Index = 0; Index < Text.size();) {
    UINT32 Point = 0;
    Index += DecodeUtf16(Text.data(), Text.size(), Index, &Point);
    AppendPoint(&Out, Point);
  }
  return Out + "\"";
}

std::string JsonUtf8String(const std::string& Utf8) {
  std::string Out = "\"";
  for (size_t Index = 0; Index < Utf8.size();) {
    UINT32 Point = 0xFFFD;
    size_t Length = DecodeUtf8(Utf8, Index, &Point);
    AppendPoint(&Out, Length == 0 ? 0xFFFD : Point);
    // A byte that decodes to nothing still advances by one; otherwise the loop would never end.
    Index += Length == 0 ? 1 : Length;
  }
  return Out + "\"";
}

std::string JsonBool(bool Value) { return Value ? "true" : "false"; }
