// One encoding job of scrivane-encode: checks what can be checked before the graph runs (the runtime, a codec
// format for the request, the output location), builds the graph of our WAV source and the filter, runs it
// to the end of the audio (or a failure or Ctrl-C), and finishes or removes the output.
#pragma once

#include <string>

#include "scrivane/IEncoderConfig.h"
#include "tools/scrivane-encode/ExitStatus.h"
#include "tools/scrivane-encode/Options.h"
#include "tools/scrivane-encode/WavReader.h"

namespace scrivane_encode {

struct JobResult {
    ExitStatus status = kExitOk;
    std::string message; // one sentence for a failure; empty on success
    double audioSeconds = 0;
    uint64_t outputBytes = 0;
};

// Runs the job; the reader is open. COM is initialised by the caller.
JobResult RunEncodeJob(const Options& options, WavReader& reader);

// The encoder settings and output format the job asks the filter for, derived from the options and the
// input: what the filter's IEncoderConfig receives and what the runtime must offer.
struct EncoderRequest {
    EncoderSettings settings;      // cbSize 36, or 24 in own-conversion mode
    OutputFormatOverride override; // flags 0: no override is set
    // What will be encoded.
    DWORD formatTag, sampleRate, channels, bitsPerSample;
};
EncoderRequest MakeEncoderRequest(const Options& options, const WAVEFORMATEX& input);

} // namespace scrivane_encode
