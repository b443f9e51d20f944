// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's request to the runtime: settings to open parameters, open parameters to the stream request.
#include "encoding/StreamRequest.h"

namespace {

// EncoderSettings::passMode of a two-pass encode; any other value is one pass.
const DWORD kTwoPassMode = 1;

} // namespace

DWORD FormatTagOfCodec(DWORD codec) {
    switch (codec) {
    case ENCODER_CODEC_WMA_PRO:
        return WAVE_FORMAT_WMAUDIO3;
    case ENCODER_CODEC_WMA_LOSSLESS:
        return WAVE_FORMAT_WMAUDIO_LOSSLESS;
    default:
        return WAVE_FORMAT_WMAUDIO2;
    }
}

void SetSettingsParameters(const EncoderSettings& settings, OpenParameters* params) {
    params->formatTag = FormatTagOfCodec(settings.codec);
    params->bitRate = settings.bitRate;
    params->vbrQuality = settings.vbrQuality;
    params->passes = settings.passMode == kTwoPassMode ? 2 : 1;
    params->drmEnabled = settings.drmEnabled;
    params->bufferWindow = settings.bufferWindow != 0 ? settings.bufferWindow : kDefaultBufferWindow;
}

StreamRequest MakeStreamRequest(const OpenParameters& params) {
    const DWORD vbr = params.vbrQuality != 0 ? 1 : 0;
    StreamRequest request = {};
    request.stream.rateSelector = vbr == 1 ? (params.vbrQuality | kQualityRateMarker) : params.bitRate;
    request.stream.formatTag = params.formatTag;
    request.stream.sampleRate = params.outputSampleRate;
    request.stream.channels = params.outputChannels;
    request.stream.bitsPerSample = params.outputBits;
    request.stream.bufferWindow = params.bufferWindow != 0 ? params.bufferWindow : kDefaultBufferWindow;
    request.vbr = vbr;
    request.passes = params.passes;
    return request;
}

StreamRequest MakeStreamRequest(const EncoderSettings& settings, const WAVEFORMATEX& encoded) {
    OpenParameters params = {};
    SetSettingsParameters(settings, &params);
    params.outputSampleRate = encoded.nSamplesPerSec;
    params.outputChannels = encoded.nChannels;
    params.outputBits = encoded.wBitsPerSample;
    return MakeStreamRequest(params);
}
