/*
 * Implements the text output functions the image calls through ConOut, with all state in the one
 * Console record that StartConsole fills. OutputString has ReadText check and copy the UTF-16
 * text, then Print turns it into UTF-8 and gathers it in Console.Line until a line feed lets
 * EndLine write it out. A line may thus be built from several calls, and FlushConsole writes what
 * is left of it. The other functions only check their arguments or update the mode record; none of
 * them prints.
 */
#include "host/efirun/Console.h"

#include <cstdio>
#include <string>

#include "host/efirun/ImageMemory.h"
#include "host/efirun/ImageCall.h"
#include "host/efirun/RunGuard.h"

namespace {

// Longer texts are taken for a missing terminator, as the firmware's text routines take them.
constexpr UINTN kMaxText = 1000000;
constexpr INT32 kDefaultAttribute = 0x07;  // light grey on black

// The protocol record and its mode are the image's to read and write, so they lie in the
// firmware's tables, apart from these records of efirun's.
struct CONSOLE {
  // The services also compare This with this address, so a copy of the record made by the image is
  // refused.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Protocol;
  SIMPLE_TEXT_OUTPUT_MODE* Mode;
  // ReadText and SimQueryMode need it to check pointers; it is NULL after StopConsole.
  FIRMWARE* Firmware;
  std::string Name;
  std::string Line;   // the text since the last line end, as UTF-8
  bool LineStarted;   // something was printed since the last line end
};
CONSOLE Console;

// The characters of String up to its NUL, each checked to be the image's to read. The
// whole text is checked before anything is allocated: a refusal leaves the service by a
// jump that runs no destructor.
std::u16string ReadText(const IMAGE_CALLER& Caller, const char* Service, const CHAR16* String) {
  UINTN Length = 0;
  for (;; ++Length) {
    // Each character is checked before it is read, so a text that runs off the end of the image's
    // memory is refused at the first character outside it.
    if (!ImageMayUse(*Console.Firmware, Caller, String + Length, sizeof *String, MEMORY_READ)) {
      RefusePointer(Caller, Service, "a String that is not all in the image's memory");
    }
    if (String[Length] == 0) break;
    // The NUL test comes first, so a text of exactly 1000000 characters still passes and one more
    // character is refused.
    if (Length == kMaxText) RefusePointer(Caller, Service, "a String without a NUL in its first 1000000 characters");
  }
  return std::u16string(String, Length);
}

// The lead byte carries the top bits and each following byte six more. U+20AC takes the third
// branch: 0x20AC >> 12 gives E2, the middle six bits give 82 and the low six give AC. Code must
// not be a surrogate; Print filters those out first.
VOID AppendUtf8(std::string* Out, UINT32 Code) {
  if (Code < 0x80) {
    Out->push_back((char)Code);
  } else if (Code < 0x800) {
    Out->push_back((char)(0xC0 | (Code >> 6)));
    Out->push_back((char)(0x80 | (Code & 0x3F)));
  } else if (Code < 0x10000) {
    Out->push_back((char)(0xE0 | (Code >> 12)));
    Out->push_back((char)(0x80 | ((Code >> 6) & 0x3F)));
    Out->push_back((char)(0x80 | (Code & 0x3F)));
  } else {
    Out->push_back((char)(0xF0 | (Code >> 18)));
    Out->push_back((char)(0x80 | ((Code >> 12) & 0x3F)));
    Out->push_back((char)(0x80 | ((Code >> 6) & 0x3F)));
    Out->push_back((char)(0x80 | (Code & 0x3F)));
  }
}

// Line and LineStarted are reset together, so a FlushConsole right after a line end prints
// nothing.
VOID EndLine() {
  std::printf("%s: %s\n", Console.Name.c_str(), Console.Line.c_str());
  Console.Line.clear();
  Console.LineStarted = false;
}

// A line ends at LF; CR, which the firmware sends before it, moves no line.
VOID Print(const std::u16string& Text) {
  char Escape[16];
  for (UINTN Index = 0; Index < Text.size(); ++Index) {
    UINT32 Code = Text[Index];
    if (Code == u'\n') {
      EndLine();
      continue;
    }
    if (Code == u'\r') continue;
    // Set only after the LF and CR tests, so a lone CR does not leave a line for FlushConsole to
    // print.
    Console.LineStarted = true;
    // Tab is passed through as it is. An escape character, 0x1B, becomes the four characters \x1B,
    // so it cannot steer the terminal.
    if ((Code < 0x20 && Code != u'\t') || Code == 0x7F) {
      std::snprintf(Escape, sizeof Escape, "\\x%02X", (unsigned)Code);
      Console.Line += Escape;
      continue;
    }
    bool High = Code >= 0xD800 && Code < 0xDC00;
    if (High && Index + 1 < Text.size() && Text[Index + 1] >= 0xDC00 && Text[Index + 1] < 0xE000) {
      // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // ++Index consumes the low half, so the loop does not meet it again.
      AppendUtf8(&Console.Line, 0x10000 + ((Code - 0xD800) << 10) + (Text[++Index] - 0xDC00));
      continue;
    }
    // Complete pairs were handled above, so what comes here is a high half without its low half,
    // or a low half on its own.
    if (Code >= 0xD800 && Code < 0xE000) {
      std::snprintf(Escape, sizeof Escape, "\\u%04X", (unsigned)Code);
      Console.Line += Escape;
      continue;
    }
    AppendUtf8(&Console.Line, Code);
  }
}

EFI_STATUS EFIAPI SimReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN) {
  SERVICE_SCOPE Scope(ServiceCaller().ReturnAddress);
  if (This != Console.Protocol) return EFI_INVALID_PARAMETER;
  Console.Mode->Attribute = kDefaultAttribute;
  Console.Mode->CursorColumn = 0;
  Console.Mode->CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  // A NULL String is answered with a status, while a pointer outside the image's memory goes to
  // RefusePointer in ReadText.
  if (This != Console.Protocol || String == NULL) return EFI_INVALID_PARAMETER;
  // ReadText checks the whole text before Print sees it, so a refused text is not printed in part.
  Print(ReadText(Caller, "ConOut->OutputString", String));
  return EFI_SUCCESS;
}

// Every character has a rendering here: the text is checked, never refused.
EFI_STATUS EFIAPI SimTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  if (This != Console.Protocol || String == NULL) return EFI_INVALID_PARAMETER;
  // Called for its checks alone; the copy is dropped.
  ReadText(Caller, "ConOut->TestString", String);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns, UINTN* Rows) {
  IMAGE_CALLER Caller = IMAGE_CALLER_HERE();
  SERVICE_SCOPE Scope(Caller.ReturnAddress);
  if (This != Console.Protocol || Columns == NULL || Rows == NULL) return EFI_INVALID_PARAMETER;
  // Both pointers are checked before either is written, and before the mode number is looked at,
  // so a bad pointer is refused for an unsupported mode too.
  for (UINTN* Out : {Columns, Rows}) {
    if (!ImageMayUse(*Console.Firmware, Caller, Out, sizeof *Out, MEMORY_WRITE)) {
      RefusePointer(Caller, "ConOut->QueryMode", "a Columns or Rows pointer outside the image's memory");
    }
  }
  if (ModeNumber != 0) return EFI_UNSUPPORTED;
  *Columns = CONSOLE_COLUMNS;
  *Rows = CONSOLE_ROWS;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  SERVICE_SCOPE Scope(ServiceCaller().ReturnAddress);
  if (This != Console.Protocol) return EFI_INVALID_PARAMETER;
  if (ModeNumber != 0) return EFI_UNSUPPORTED;
  Console.Mode->CursorColumn = 0;
  Console.Mode->CursorRow = 0;
  return EFI_SUCCESS;
}

// Colours are kept, not shown: the report stays plain text.
EFI_STATUS EFIAPI SimSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  SERVICE_SCOPE Scope(ServiceCaller().ReturnAddress);
  if (This != Console.Protocol) return EFI_INVALID_PARAMETER;
  // An attribute is a foreground in bits 0 to 3 and a background in bits 4 to 6, so 0x7F is the
  // highest: 0x1F is kept and 0x80 is unsupported.
  if (Attribute > 0x7F) return EFI_UNSUPPORTED;
  Console.Mode->Attribute = (INT32)Attribute;
  return EFI_SUCCESS;
}

// Only the kept cursor moves. Lines already printed stay, and so does an unfinished one in
// Console.Line.
EFI_STATUS EFIAPI SimClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  SERVICE_SCOPE Scope(ServiceCaller().ReturnAddress);
  if (This != Console.Protocol) return EFI_INVALID_PARAMETER;
  Console.Mode->CursorColumn = 0;
  Console.Mode->CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  SERVICE_SCOPE Scope(ServiceCaller().ReturnAddress);
  if (This != Console.Protocol) return EFI_INVALID_PARAMETER;
  // Positions count from 0, so column 79 and row 24 are the last ones accepted. Print neither
  // reads nor moves this position.
  if (Column >= CONSOLE_COLUMNS || Row >= CONSOLE_ROWS) return EFI_UNSUPPORTED;
  Console.Mode->CursorColumn = (INT32)Column;
  Console.Mode->CursorRow = (INT32)Row;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  SERVICE_SCOPE Scope(ServiceCaller().ReturnAddress);
  if (This != Console.Protocol) return EFI_INVALID_PARAMETER;
  // Any nonzero value is stored as TRUE, so the mode record holds only the two values.
  Console.Mode->CursorVisible = Visible != 0 ? TRUE : FALSE;
  return EFI_SUCCESS;
}

}  // namespace

// Firmware->Given must already be mapped, so StartFirmware comes first.
VOID StartConsole(FIRMWARE* Firmware, const char* ImageName) {
  Console.Protocol = &Firmware->Given->ConOut;
  Console.Mode = &Firmware->Given->ConOutMode;
  *Console.Protocol = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{SimReset,       SimOutputString, SimTestString,
                                                      SimQueryMode,   SimSetMode,      SimSetAttribute,
                                                      SimClearScreen, SimSetCursorPosition, SimEnableCursor,
                                                      Console.Mode};
  *Console.Mode = SIMPLE_TEXT_OUTPUT_MODE{1, 0, kDefaultAttribute, 0, 0, FALSE};
  // Must follow the assignment of the record above, which would otherwise overwrite the routed
  // entries.
  RouteConsoleThroughThunks(Console.Protocol);
  Console.Firmware = Firmware;
  // The name is copied, so ImageName need not outlive this call.
  Console.Name = ImageName;
  Console.Line.clear();
  Console.LineStarted = false;
  Firmware->Given->SystemTable.ConOut = Console.Protocol;
}

VOID FlushConsole() {
  if (Console.LineStarted) EndLine();
}

// Afterwards the services that check pointers have no firmware to check against, so the image must
// not call them until the next StartConsole.
VOID StopConsole() {
  FlushConsole();
  Console.Firmware = NULL;
}
