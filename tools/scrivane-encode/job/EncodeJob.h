// One encoding job of scrivane-encode: checks what can be checked before the graph runs (the runtime, a codec
// format for the request, the output target or standard output), builds the graph of our WAV source and the
// filter with the header tags set, runs it to the end of the audio (or a failure or a stop signal), and keeps
// or removes the output.
#pragma once

#include <string>
#include <vector>

#include "scrivane/IEncoderConfig.h"
#include "tools/scrivane-encode/commandline/ExitStatus.h"
#include "tools/scrivane-encode/output/FileIdentity.h"
#include "tools/scrivane-encode/commandline/Options.h"
#include "tools/scrivane-encode/input/WavReader.h"

namespace scrivane_encode {

struct JobResult {
    ExitStatus status = kExitOk;
    std::string message;            // one sentence for a failure or a loss; empty on success
    std::vector<std::string> notes; // remarks the user should see (a downmix, clipped samples, ...)
    bool kept = false;              // the output holds the encoded audio
    double audioSeconds = 0;
    uint64_t outputBytes = 0;
};

// Runs the job; the reader is open on the file `input` names. COM is initialised by the caller.
JobResult RunEncodeJob(const Options& options, WavReader& reader, const FileIdentity& input);

// "scrivane-encode: INPUT: NOTE\n" for each note, so that the notes of a batch name their file; empty when
// quiet.
std::string NoteLines(const Options& options, const std::vector<std::string>& notes);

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
