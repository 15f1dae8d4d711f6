// The output of a process that runs an image apart: stdout and stderr become streams whose
// every write leaves through EfirunWrite, and only while efirun's own code has control.
#pragma once

// Replaces stdout and stderr, both unbuffered, so that no text of efirun's code reached
// from the image waits in a buffer for a later write; FALSE when a stream cannot be made.
bool GateOutput();
