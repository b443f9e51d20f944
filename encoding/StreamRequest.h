// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's request to the runtime, derived in one place: the open parameters that the encoder settings
// give a run, and the stream request (ProfileBuilder.h) that the encoder output hands the profile builder.
// scrivane-encode asks the runtime the same question before a run.
#pragma once

#include "encoding/EncoderOutput.h"
#include "encoding/ProfileBuilder.h"
#include "platform/WmContract.h"
#include "platform/audio.h"
#include "scrivane/IEncoderConfig.h"

// The codec format tag of EncoderSettings::codec: WAVE_FORMAT_WMAUDIO3 for ENCODER_CODEC_WMA_PRO,
// WAVE_FORMAT_WMAUDIO_LOSSLESS for ENCODER_CODEC_WMA_LOSSLESS, WAVE_FORMAT_WMAUDIO2 for any other value.
DWORD FormatTagOfCodec(DWORD codec);

// Fills the open parameters that come from the settings: format tag, bit rate, VBR quality, passes (2 when
// passMode is 1, else 1), DRM switch, and buffer window (0 becomes kDefaultBufferWindow). The settings are
// read as the filter keeps them, in the 36-byte form.
void SetSettingsParameters(const EncoderSettings& settings, OpenParameters* params);

// The formats of a run, planned at its start from the settings' mode, the override in force (merged and
// checked, as the filter stores it; null for none) and the input: what the writer is given and what it
// encodes to. The run control follows the plan; scrivane-encode asks it before it builds a graph.
struct RunFormats {
    WAVEFORMATEX writerInput; // the input, after the filter's own conversion or with the LFE channel added
    WAVEFORMATEX encoded;     // the encoded stream's rate, width and channels
    bool converts;            // own-conversion mode: the filter's converter makes writerInput of the input
    bool insertsLfe;          // writer mode: the filter adds the LFE channel of a 5.1 or 7.1 layout
};
// In own-conversion mode the filter converts the flagged values of the override, and only for at most two
// input channels; the writer encodes what it is given. Otherwise the writer converts to the override's
// values as they stand, and the filter only adds the LFE channel that 5.1 and 7.1 layouts have and 5- and
// 7-channel inputs lack. Only the WAVEFORMATEX proper of the input is read.
RunFormats PlanRunFormats(bool ownConversion, const OutputFormatOverride* override, const WAVEFORMATEX& input);

// The request of a run opened with these parameters: the encoded format is the output one.
StreamRequest MakeStreamRequest(const OpenParameters& params);

// The request of a run under these settings that encodes to `encoded` (its rate, channels and width).
StreamRequest MakeStreamRequest(const EncoderSettings& settings, const WAVEFORMATEX& encoded);
