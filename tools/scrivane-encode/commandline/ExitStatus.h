// SPDX-License-Identifier: LGPL-2.1-or-later
// The exit statuses of scrivane-encode: one for every kind of failure, so scripts can tell them apart. Every
// status but 0 means something went wrong or audio is missing; where audio was kept, the output says so.
#pragma once

namespace scrivane_encode {

enum ExitStatus {
    kExitOk = 0,
    kExitUsage = 2,           // the command line is wrong
    kExitInputUnreadable = 3, // the input cannot be opened or read
    kExitInputNotWav = 4,     // not an audio file the tool reads, or a broken one
    kExitFormatRefused = 5,   // a WAV format the encoder does not take
    kExitNoCodecFormat = 6,   // the runtime offers no codec format (or codec, or pass count) for the request
    kExitOutputNotCreatable = 7, // the output cannot be created, is not a regular file, or is the input
    kExitWriteFailed = 8,        // the encoder failed while writing; nothing is kept
    kExitRuntimeMissing = 9,     // the Windows Media runtime cannot be loaded
    kExitEncoderFailed = 10,     // the filter or the graph failed otherwise
    kExitOutputExists = 11,      // the output exists and is kept: no -y, or -n, or the answer was no
    kExitAudioMissing = 12,      // the input ended before its declared length or failed to read; what
                                 // arrived is encoded and kept
    kExitHungUp = 129,           // SIGHUP; what was encoded is finished and kept
    kExitInterrupted = 130,      // SIGINT or Ctrl-C; what was encoded is finished and kept
    kExitTerminated = 143,       // SIGTERM; what was encoded is finished and kept
};

} // namespace scrivane_encode
