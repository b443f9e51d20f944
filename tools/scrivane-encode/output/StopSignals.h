// SPDX-License-Identifier: LGPL-2.1-or-later
// The signals that stop a run (INT, TERM, HUP; Ctrl-C and Ctrl-Break on Windows): each is noted, the run
// finishes the file with the audio that arrived, and the tool exits with 128 + the signal's number. A broken
// standard output or error must not kill the tool with a temporary file left behind, so SIGPIPE is ignored
// and such writes simply fail; so is SIGXFSZ, for a file size limit.
#pragma once

#include "tools/scrivane-encode/commandline/ExitStatus.h"

namespace scrivane_encode {

// Installs the handlers; call once, before anything is written.
void InstallStopHandlers();

// Whether a stop signal arrived; readable from any thread.
bool StopRequested();

// The exit status for the signal that arrived (130, 143 or 129), kExitOk when none did.
ExitStatus StopStatus();

// "interrupted" (INT), "terminated" (TERM), "hung up" (HUP).
const char* StopReason();

} // namespace scrivane_encode
