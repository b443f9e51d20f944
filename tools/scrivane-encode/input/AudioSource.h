// SPDX-License-Identifier: LGPL-2.1-or-later
// The input of a job as its graph takes it: a source filter with one PCM output pin, and what the job needs
// to say of the audio afterwards. A WAV file or stream goes through the tool's own WAV reader; any other
// audio file or stream through the system's source filters, found by the graph (SystemFileSource.h): on Linux
// the platform's source on libavformat, on Windows the File Source and the parsers and decoders Windows has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow.h"
#include "tools/scrivane-encode/commandline/ExitStatus.h"
#include "tools/scrivane-encode/output/FileIdentity.h"

namespace scrivane_encode {

class AudioSource {
public:
    virtual ~AudioSource() = default;

    // The file the input is, for the output checks; unknown for a pipe.
    virtual FileIdentity Identity() const = 0;
    // The PCM the output pin delivers.
    virtual const WAVEFORMATEX& Format() const = 0;
    // Remarks on the input worth the user's hearing, known before the run.
    virtual std::vector<std::string> Notes() const = 0;
    // What the filter's own converter can take: samples of at most 24 bits. Called before the graph is built.
    virtual void DeliverAtMost24Bits() = 0;

    // Adds the source to the graph and connects its output to `input` with its own media type.
    virtual HRESULT Connect(IGraphBuilder* graph, IPin* input) = 0;
    // The source's filter name in the graph, for -v.
    virtual const char* Name() const = 0;

    // The length the input declares, 0 when it declares none; what was delivered so far (any thread).
    virtual double DeclaredSeconds() const = 0;
    virtual double DeliveredSeconds() const = 0;
    // A read that failed before the input's end, as the graph's EC_STREAM_ERROR_STOPPED tells it.
    virtual void StreamStopped(HRESULT failure) = 0;

    // After the run: why reading ended early (empty when it did not), how much of the declared length is
    // missing, and the float samples clipped on the way to integers.
    virtual std::string ReadError() const = 0;
    virtual double MissingSeconds() const = 0;
    virtual uint64_t ClippedSamples() const = 0;
};

struct OpenedSource {
    std::unique_ptr<AudioSource> source;
    ExitStatus status = kExitOk;
    std::string message; // why it did not open
};

// Opens `path` ("-" for standard input) by its contents: a RIFF/RF64/BW64 WAVE file through the WAV reader,
// anything else through the system's source filters.
OpenedSource OpenAudioSource(const std::string& path);

} // namespace scrivane_encode
