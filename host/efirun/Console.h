// The console output the system table gives the image, so that a driver under development
// can print. OutputString prints the text on stdout, each line prefixed with the image's
// name; the other functions keep one mode of 80 columns and 25 rows. A text is read only
// where the image may read, as every pointer a service takes, and control characters are
// shown as \xNN, a lone surrogate as \uNNNN.
#pragma once
#include "host/efirun/Firmware.h"

#define CONSOLE_COLUMNS 80
#define CONSOLE_ROWS 25

// Puts the console into Firmware's system table; ImageName prefixes every line. One
// console at a time, as one firmware.
VOID StartConsole(FIRMWARE* Firmware, const char* ImageName);
// Prints the line the image left unfinished, if any: before a fault line, and at the end.
VOID FlushConsole();
VOID StopConsole();
