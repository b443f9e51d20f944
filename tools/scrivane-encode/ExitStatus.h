// The exit statuses of scrivane-encode: one for every kind of failure, so scripts can tell them apart.
#pragma once

namespace scrivane_encode {

enum ExitStatus {
    kExitOk = 0,
    kExitUsage = 2,              // the command line is wrong
    kExitInputUnreadable = 3,    // the input cannot be opened or read
    kExitInputNotWav = 4,        // not a WAV file, or a broken one
    kExitFormatRefused = 5,      // a WAV format the encoder does not take
    kExitNoCodecFormat = 6,      // the runtime offers no codec format for the request
    kExitOutputNotCreatable = 7, // the output file cannot be created
    kExitWriteFailed = 8,        // the encoder failed while writing
    kExitRuntimeMissing = 9,     // the Windows Media runtime cannot be loaded
    kExitEncoderFailed = 10,     // the filter or the graph failed otherwise
    kExitInterrupted = 130,      // stopped by Ctrl-C; what was encoded is finished and kept
};

} // namespace scrivane_encode
