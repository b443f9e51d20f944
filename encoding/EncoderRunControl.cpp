// SPDX-License-Identifier: LGPL-2.1-or-later
// The run control: settings records, the choice of conversion path at the start of a run, the conversion of
// each buffer on its way to the encoder output, and the end of the run.
#include "encoding/EncoderRunControl.h"

#include <cstring>
#include <new>
#include <string>

#include "encoding/StreamRequest.h"
#include "platform/AnsiText.h"
#include "platform/PathLimits.h"

namespace {

const DWORD kOverrideSize = 20;

// Channel masks of the layouts that LFE insertion makes: 5.1, and 7.1 with side channels.
const DWORD kMaskFivePointOne = 0x3F;
const DWORD kMaskSevenPointOne = 0x63F;

EncoderSettings DefaultSettings() {
    EncoderSettings settings = {};
    settings.cbSize = ENCODER_SETTINGS_SIZE;
    settings.bitRate = kDefaultBitRate;
    settings.codec = ENCODER_CODEC_WMA;
    return settings;
}

void SetInputFormat(OpenParameters& params, DWORD rate, DWORD bits, DWORD channels) {
    params.inputSampleRate = rate;
    params.inputBits = bits;
    params.inputChannels = channels;
}

void SetOutputFormat(OpenParameters& params, DWORD rate, DWORD bits, DWORD channels) {
    params.outputSampleRate = rate;
    params.outputBits = bits;
    params.outputChannels = channels;
}

std::string FormatText(const WAVEFORMATEX& format) {
    return std::to_string(format.nSamplesPerSec) + " Hz, " + std::to_string(format.nChannels) + " channel" +
           (format.nChannels == 1 ? "" : "s") + ", " + std::to_string(format.wBitsPerSample) + " bits";
}

} // namespace

EncoderRunControl::EncoderRunControl(CCritSec& encodingLock, EncodingEventSink& events)
    : encodingLock(encodingLock), events(events), settings(DefaultSettings()) {}

EncoderRunControl::~EncoderRunControl() = default;

HRESULT EncoderRunControl::SetEncoderSettings(const EncoderSettings* given) {
    CAutoLock lock(&encodingLock);
    if (given == nullptr) {
        return E_INVALIDARG;
    }
    // A record of a refused size changes nothing: the settings in force stay usable.
    EncoderSettings accepted = {};
    accepted.cbSize = ENCODER_SETTINGS_SIZE;
    switch (given->cbSize) {
    case ENCODER_SETTINGS_SHORT_SIZE:
        // Only the first 24 bytes exist; codec and buffer window stay 0, which mean 0x0161 and 3000 ms.
        accepted.vbrQuality = given->vbrQuality;
        accepted.bitRate = given->bitRate;
        accepted.passMode = given->passMode;
        accepted.drmEnabled = given->drmEnabled;
        accepted.reserved1 = given->reserved1;
        legacySettings = true;
        break;
    case ENCODER_SETTINGS_SIZE:
        accepted = *given;
        legacySettings = false;
        break;
    default:
        return E_INVALIDARG;
    }
    settings = accepted;
    return S_OK;
}

HRESULT EncoderRunControl::SetOutputFormatOverride(const OutputFormatOverride* requested) {
    CAutoLock lock(&encodingLock);
    if (requested == nullptr) {
        return E_INVALIDARG;
    }
    if (requested->cbSize != kOverrideSize) {
        return S_OK;
    }
    if (!formatOverride) {
        formatOverride.reset(new (std::nothrow) OutputFormatOverride());
        if (!formatOverride) {
            return E_OUTOFMEMORY;
        }
    }
    *formatOverride = OutputFormatOverride();
    formatOverride->cbSize = kOverrideSize;
    MergeOverride(formatOverride.get(), requested);
    if (!ValidateOverride(formatOverride.get())) {
        // Not even an earlier override survives a refused one.
        formatOverride.reset();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT EncoderRunControl::FailStart(HRESULT result, std::string cause) {
    failureCause = std::move(cause);
    return result;
}

HRESULT EncoderRunControl::StartEncoding(const WAVEFORMATEX* input, LPCWSTR outputFileName,
                                         const HeaderAttributes* attributes, OutputPlace* place) {
    CAutoLock lock(&encodingLock);
    // A run without a file to write is refused, so that no graph runs to its end with nothing written.
    const HRESULT noUsableName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    if (outputFileName == nullptr) {
        return FailStart(noUsableName, "no output file is named (IFileSinkFilter::SetFileName)");
    }
    const std::string fileName = AnsiFromWide(outputFileName);
    if ((fileName.empty() && *outputFileName != 0) || fileName.size() > kLongestPathName) {
        return FailStart(noUsableName, "the output file name does not fit " +
                                           std::to_string(kLongestPathName + 1) + " bytes in the ANSI code page");
    }
    OpenParameters params = {};
    params.fileName = fileName.c_str();
    SetSettingsParameters(settings, &params);
    params.attributes = attributes;
    params.place = place;

    if (encodingOpen) {
        return S_OK;
    }
    converterActive = false;
    lfeActive = false;
    lfeInserter.reset();
    if (input == nullptr) {
        return FailStart(E_FAIL, "the input pin has no audio format");
    }
    // Only the WAVEFORMATEX proper is read, whatever follows it.
    WAVEFORMATEX source = {};
    std::memcpy(&source, input, sizeof(WAVEFORMATEX));

    HRESULT hr = legacySettings ? ChooseOwnConversion(source, params) : ChooseWriterConversion(source, params);
    if (SUCCEEDED(hr) && output.OpenOutput(params) == 0) {
        hr = FailStart(E_FAIL, output.FailureCause());
    }
    if (FAILED(hr)) {
        lfeActive = false;
        lfeInserter.reset();
        return E_FAIL;
    }
    failureCause.clear();
    encodingOpen = true;
    return S_OK;
}

HRESULT EncoderRunControl::ChooseOwnConversion(const WAVEFORMATEX& input, OpenParameters& params) {
    const RunFormats plan = PlanRunFormats(true, formatOverride.get(), input);
    if (formatOverride && input.nChannels <= 2) {
        converter.reset();
        converterActive = plan.converts;
    }
    if (converterActive) {
        converter.reset(new (std::nothrow) FormatConverter());
        if (!converter || converter->Init(&input, &plan.writerInput) != 0) {
            return FailStart(E_FAIL, "the filter cannot convert " + FormatText(input) + " to " +
                                         FormatText(plan.writerInput));
        }
    }
    output.ClearError();
    const WAVEFORMATEX& working = plan.writerInput;
    SetInputFormat(params, working.nSamplesPerSec, working.wBitsPerSample, working.nChannels);
    SetOutputFormat(params, working.nSamplesPerSec, working.wBitsPerSample, working.nChannels);
    params.validBits = 0;
    params.channelMask = 0;
    return S_OK;
}

HRESULT EncoderRunControl::ChooseWriterConversion(const WAVEFORMATEX& input, OpenParameters& params) {
    output.ClearError();
    params.validBits = input.wBitsPerSample;
    params.channelMask = 0;
    const RunFormats plan = PlanRunFormats(false, formatOverride.get(), input);
    if (plan.insertsLfe) {
        lfeInserter.reset(new (std::nothrow) LfeInserter(input.nChannels, input.wBitsPerSample));
        if (!lfeInserter) {
            return FailStart(E_FAIL, "no memory for the LFE channel");
        }
        lfeActive = true;
        lfeInputChannels = input.nChannels;
        params.channelMask = plan.writerInput.nChannels == 6 ? kMaskFivePointOne : kMaskSevenPointOne;
    }
    const WAVEFORMATEX& given = plan.writerInput;
    const WAVEFORMATEX& encoded = plan.encoded;
    SetInputFormat(params, given.nSamplesPerSec, given.wBitsPerSample, given.nChannels);
    SetOutputFormat(params, encoded.nSamplesPerSec, encoded.wBitsPerSample, encoded.nChannels);
    return S_OK;
}

HRESULT EncoderRunControl::StopEncoding() {
    CAutoLock lock(&encodingLock);
    if (!encodingOpen) {
        return S_OK;
    }
    if (legacySettings && converter) {
        converter->Reset();
    }
    // A refused buffer has raised its event already; audio lost while the file was finished has not.
    const bool failedBefore = output.ErrorState() != EncoderOutput::kNoError;
    output.CloseOutput();
    if (!failedBefore && output.ErrorState() != EncoderOutput::kNoError) {
        events.NotifyEncodingEvent(EC_WRITE_FAILED, 0, 0);
    }
    encodingOpen = false;
    lfeActive = false;
    lfeInserter.reset();
    return S_OK;
}

std::string EncoderRunControl::WriteFailureCause() {
    CAutoLock lock(&encodingLock);
    return output.WriteFailureCause();
}

bool EncoderRunControl::GrowConversionBuffer(DWORD size) {
    if (size > conversionBufferSize) {
        conversionBuffer.reset();
        conversionBufferSize = 0;
    }
    if (!conversionBuffer) {
        conversionBuffer.reset(new (std::nothrow) BYTE[size]);
        if (!conversionBuffer) {
            return false;
        }
        conversionBufferSize = size;
    }
    return true;
}

HRESULT EncoderRunControl::HandOver(const BYTE* data, DWORD length) {
    if (output.WriteBuffer(data, length) != 0) {
        return S_OK;
    }
    events.NotifyEncodingEvent(EC_WRITE_FAILED, 0, 0);
    return E_FAIL;
}

HRESULT EncoderRunControl::WriteAudio(const BYTE* data, DWORD length) {
    CAutoLock lock(&encodingLock);
    if (!encodingOpen) {
        return S_OK;
    }
    if (converterActive) {
        const DWORD bound = converter->EstimateOutputSize(length);
        if (bound == 0 || !GrowConversionBuffer(bound)) {
            return E_FAIL;
        }
        DWORD produced = bound;
        if (converter->Convert(data, length, conversionBuffer.get(), &produced) != 0) {
            return E_FAIL;
        }
        return HandOver(conversionBuffer.get(), produced);
    }
    if (lfeActive && lfeInserter) {
        const ULONGLONG widened = static_cast<ULONGLONG>(length / lfeInputChannels) * (lfeInputChannels + 1u);
        if (widened > 0xFFFFFFFFu) {
            return E_FAIL;
        }
        const DWORD outputLength = static_cast<DWORD>(widened);
        if (!GrowConversionBuffer(outputLength)) {
            return E_FAIL;
        }
        lfeInserter->Insert(data, length, conversionBuffer.get(), outputLength, nullptr, nullptr);
        return HandOver(conversionBuffer.get(), outputLength);
    }
    return HandOver(data, length);
}
