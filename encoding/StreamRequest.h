// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's request to the runtime, derived in one place: the open parameters that the encoder settings
// give a run, and the stream request (AudioStreamParams with the VBR flag and the number of passes) that the
// encoder output hands the profile builder. scrivane-encode asks the runtime the same question before a run.
#pragma once

#include "encoding/EncoderOutput.h"
#include "encoding/ProfileBuilder.h"
#include "platform/audio.h"
#include "scrivane/IEncoderConfig.h"

// A quality-based variable bit rate travels as this marker OR the quality's low 8 bits, where a constant
// bit rate travels as bits per second.
constexpr DWORD kQualityRateMarker = 0x7FFFFF00;

// The buffer window of a run whose settings give 0, milliseconds.
constexpr DWORD kDefaultBufferWindow = 3000;

// The codec format tag of EncoderSettings::codec: WAVE_FORMAT_WMAUDIO3 for ENCODER_CODEC_WMA_PRO,
// WAVE_FORMAT_WMAUDIO_LOSSLESS for ENCODER_CODEC_WMA_LOSSLESS, WAVE_FORMAT_WMAUDIO2 for any other value.
DWORD FormatTagOfCodec(DWORD codec);

// Fills the open parameters that come from the settings: format tag, bit rate, VBR quality, passes (2 when
// passMode is 1, else 1), DRM switch, and buffer window (0 becomes kDefaultBufferWindow). The settings are
// read as the filter keeps them, in the 36-byte form.
void SetSettingsParameters(const EncoderSettings& settings, OpenParameters* params);

// What the profile builder is asked for.
struct StreamRequest {
    AudioStreamParams stream;
    DWORD vbr;    // 1: quality-based variable bit rate; 0: constant bit rate
    DWORD passes; // 1 or 2
};

// The request of a run opened with these parameters: the encoded format is the output one.
StreamRequest MakeStreamRequest(const OpenParameters& params);

// The request of a run under these settings that encodes to `encoded` (its rate, channels and width).
StreamRequest MakeStreamRequest(const EncoderSettings& settings, const WAVEFORMATEX& encoded);
