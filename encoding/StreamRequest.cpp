// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's request to the runtime: settings to open parameters, open parameters to the stream request.
#include "encoding/StreamRequest.h"

#include "conversion/ForcedFormat.h"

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

RunFormats PlanRunFormats(bool ownConversion, const OutputFormatOverride* override, const WAVEFORMATEX& input) {
    RunFormats plan = {};
    plan.writerInput = input;
    if (ownConversion) {
        if (override && input.nChannels <= 2 && OverrideDiffers(&plan.writerInput, override)) {
            ApplyOverride(&plan.writerInput, override);
            plan.converts = true;
        }
        plan.encoded = plan.writerInput;
        return plan;
    }
    plan.encoded = plan.writerInput;
    if (!override) {
        return plan;
    }
    // The writer converts to the override's flagged values; an unflagged one is the input's, as in the
    // filter's own conversion.
    ApplyOverride(&plan.encoded, override);
    if (plan.encoded.nChannels - input.nChannels == 1 && (input.nChannels == 5 || input.nChannels == 7)) {
        plan.insertsLfe = true;
        plan.writerInput.nChannels = static_cast<WORD>(input.nChannels + 1);
    }
    return plan;
}

StreamRequest MakeStreamRequest(const OpenParameters& params) {
    const DWORD vbr = params.vbrQuality != 0 ? 1 : 0;
    StreamRequest request = {};
    request.rateSelector = vbr == 1 ? (params.vbrQuality | kQualityRateMarker) : params.bitRate;
    request.formatTag = params.formatTag;
    request.sampleRate = params.outputSampleRate;
    request.channels = params.outputChannels;
    request.bitsPerSample = params.outputBits;
    request.bufferWindow = params.bufferWindow != 0 ? params.bufferWindow : kDefaultBufferWindow;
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
