// SPDX-License-Identifier: LGPL-2.1-or-later
// The plan of a job: the encoder settings and output format the filter is asked for, derived from the
// user's choices and the input, and the checks that the runtime in use can do it before a graph is built.
#pragma once

#include "platform/audio.h"
#include "scrivane/IEncoderConfig.h"
#include "tools/scrivane-encode/commandline/Options.h"
#include "tools/scrivane-encode/job/JobResult.h"

namespace scrivane_encode {

// What the filter's IEncoderConfig receives and what the runtime must offer.
struct EncoderRequest {
    EncoderSettings settings;      // cbSize 36, or 24 in own-conversion mode
    OutputFormatOverride override; // flags 0: no override is set
    // What will be encoded.
    DWORD formatTag, sampleRate, channels, bitsPerSample;
};
EncoderRequest MakeEncoderRequest(const EncodingChoices& encoding, const WAVEFORMATEX& input);

// Sets what will be encoded (the request's rate, channels and width) to what the filter plans for the
// request's settings and override and this input.
void PlanEncodedFormat(const WAVEFORMATEX& input, EncoderRequest* request);

// What must hold before a graph is worth building: the runtime loads, and it offers a codec format (and the
// passes) for the request.
JobResult CheckRuntime(const EncoderRequest& request);

} // namespace scrivane_encode
