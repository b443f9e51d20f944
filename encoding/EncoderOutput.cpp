// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder output: the writer's open sequence, one sample per buffer, and the end of the file.
#include "encoding/EncoderOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "encoding/ProfileBuilder.h"
#include "encoding/RuntimeAccess.h"
#include "encoding/StreamRequest.h"
#include "platform/audio.h"

namespace {

const int kMaxRetries = 300;
const DWORD kRetryDelayMilliseconds = 100;

// Room behind the media type for the writer's current input format.
const DWORD kFormatRoom = 1042;

const DWORD kDrmFlags = 11;
const DWORD kDrmLevel = 150;

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measured);
    va_end(measured);
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    va_end(arguments);
    text.resize(text.size() - 1);
    return text;
}

const char* CodecName(DWORD formatTag) {
    switch (formatTag) {
    case WAVE_FORMAT_WMAUDIO3:
        return "Windows Media Audio Professional";
    case WAVE_FORMAT_WMAUDIO_LOSSLESS:
        return "Windows Media Audio Lossless";
    default:
        return "Windows Media Audio";
    }
}

// "44100 Hz, 2 channels, 16 bits"
std::string FormatText(DWORD rate, DWORD channels, DWORD bits) {
    return Printed("%lu Hz, %lu channel%s, %lu bits", static_cast<unsigned long>(rate),
                   static_cast<unsigned long>(channels), channels == 1 ? "" : "s",
                   static_cast<unsigned long>(bits));
}

std::string ProfileFailure(HRESULT hr, const OpenParameters& params) {
    if (hr != NS_E_AUDIO_CODEC_NOT_INSTALLED) {
        return Printed("the Windows Media runtime could not make the encoding profile (0x%08lX)",
                       static_cast<unsigned long>(hr));
    }
    const std::string rate =
        params.vbrQuality != 0 ? Printed("quality %lu", static_cast<unsigned long>(params.vbrQuality & 0xFF))
                               : Printed("%lu bits per second", static_cast<unsigned long>(params.bitRate));
    return Printed("the Windows Media runtime offers no %s format for %s at %s%s",
                   CodecName(params.formatTag),
                   FormatText(params.outputSampleRate, params.outputChannels, params.outputBits).c_str(),
                   rate.c_str(), params.passes == 2 ? " in two passes" : "");
}

// Why the writer could not create the file: what the runtime's answer means for the file named.
std::string FileOpenFailure(HRESULT hr, const char* fileName) {
    struct Meaning {
        HRESULT result;
        const char* sentence; // %s: the file name
    };
    const Meaning meanings[] = {
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "the folder of %s does not exist"},
        {E_ACCESSDENIED, "%s cannot be written: access is denied"},
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "%s cannot be written: access is denied"},
        {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), "%s is being written by another run"},
        {HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME),
         "%s is a symbolic link, and no output is written through a link"},
        {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), "%s appeared while the run was creating it"},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "there is no space left for %s"},
        {HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), "%s cannot be created: its name is longer than the file "
                                                         "system takes"},
    };
    for (const Meaning& meaning : meanings) {
        if (meaning.result == hr) {
            return Printed(meaning.sentence, fileName);
        }
    }
    return Printed("%s cannot be created (0x%08lX)", fileName, static_cast<unsigned long>(hr));
}

// Why the writer refused audio or could not finish the file, from its answer at that moment: a later look at
// the disk may find room that other writers freed since.
std::string WriteFailure(HRESULT hr) {
    if (hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL)) {
        return "there is no space left on the disk";
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)) {
        return "the file has reached the largest size the system allows it";
    }
    if (hr == E_OUTOFMEMORY) {
        return "the Windows Media runtime ran out of memory";
    }
    return Printed("the Windows Media runtime refused the audio (0x%08lX)",
                   static_cast<unsigned long>(static_cast<DWORD>(hr)));
}

void SleepBetweenRetries(DWORD milliseconds) {
    Sleep(milliseconds);
}

// The time at which the audio of totalBytes bytes ends: whole milliseconds rounded to the nearest (halves
// up), in 100 ns units. Split into quotient and remainder so the product cannot overflow.
ULONGLONG SampleTime(ULONGLONG totalBytes, DWORD bytesPerSecond) {
    if (bytesPerSecond == 0) {
        return 0;
    }
    const ULONGLONG whole = totalBytes / bytesPerSecond;
    const ULONGLONG rest = totalBytes % bytesPerSecond;
    const ULONGLONG milliseconds = whole * 1000 + (rest * 1000 + bytesPerSecond / 2) / bytesPerSecond;
    return milliseconds * kUnitsPerMillisecond;
}

// The PCM format block of the writer's input: an 18-byte WAVEFORMATEX for one or two channels, a 40-byte
// WAVEFORMATEXTENSIBLE for more. Returns the bytes written.
DWORD WriteInputFormat(BYTE* block, const OpenParameters& params) {
    const WORD blockAlign = static_cast<WORD>((params.inputBits / 8) * params.inputChannels);
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.nChannels = static_cast<WORD>(params.inputChannels);
    format.Format.nSamplesPerSec = params.inputSampleRate;
    format.Format.nAvgBytesPerSec = blockAlign * params.inputSampleRate;
    format.Format.nBlockAlign = blockAlign;
    format.Format.wBitsPerSample = static_cast<WORD>(params.inputBits);
    if (params.inputChannels <= 2) {
        format.Format.wFormatTag = WAVE_FORMAT_PCM;
        format.Format.cbSize = 0;
        std::memcpy(block, &format, sizeof(WAVEFORMATEX));
        return sizeof(WAVEFORMATEX);
    }
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample =
        static_cast<WORD>(params.validBits != 0 ? params.validBits : params.inputBits);
    format.dwChannelMask = params.channelMask;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    std::memcpy(block, &format, sizeof(WAVEFORMATEXTENSIBLE));
    return sizeof(WAVEFORMATEXTENSIBLE);
}

// Reads input 0's current type into an area with room for a large format block and makes it the PCM type
// that WriteBuffer will hand over. The block is written into the area's own room, whatever the writer's type
// pointed at, and the type says how long it is. The area lives only for the call.
HRESULT SetInputType(IWMInputMediaProps* input, const OpenParameters& params) {
    DWORD areaSize = sizeof(WM_MEDIA_TYPE) + kFormatRoom;
    std::unique_ptr<BYTE[]> area(new (std::nothrow) BYTE[areaSize]());
    if (!area) {
        return E_OUTOFMEMORY;
    }
    WM_MEDIA_TYPE* type = reinterpret_cast<WM_MEDIA_TYPE*>(area.get());
    type->cbFormat = kFormatRoom;
    HRESULT hr = input->GetMediaType(type, &areaSize);
    if (FAILED(hr)) {
        return hr;
    }
    type->majortype = WMMEDIATYPE_Audio;
    type->subtype = WMMEDIASUBTYPE_PCM;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = (params.inputBits / 8) * params.inputChannels;
    type->formattype = WMFORMAT_WaveFormatEx;
    type->pbFormat = area.get() + sizeof(WM_MEDIA_TYPE);
    type->cbFormat = WriteInputFormat(type->pbFormat, params);
    return input->SetMediaType(type);
}

HRESULT SetDwordAttribute(IWMHeaderInfo* header, LPCWSTR name, WMT_ATTR_DATATYPE type, DWORD value) {
    return header->SetAttribute(0, name, type, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Marks the whole file (stream 0) for DRM. The flags attribute is best effort.
HRESULT SetDrmAttributes(IWMWriter* writer, DWORD drmSwitch) {
    ComPtr<IWMHeaderInfo> header;
    HRESULT hr = writer->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(header.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    hr = SetDwordAttribute(header.Get(), g_wszWMUse_DRM, WMT_TYPE_BOOL, drmSwitch);
    if (FAILED(hr)) {
        return hr;
    }
    SetDwordAttribute(header.Get(), g_wszWMDRM_Flags, WMT_TYPE_DWORD, kDrmFlags);
    return SetDwordAttribute(header.Get(), g_wszWMDRM_Level, WMT_TYPE_DWORD, kDrmLevel);
}

// The application's descriptive attributes. Without any, the writer's header is not asked for.
HRESULT SetDescriptiveAttributes(IWMWriter* writer, const HeaderAttributes* attributes) {
    if (!attributes || attributes->Empty()) {
        return S_OK;
    }
    ComPtr<IWMHeaderInfo> header;
    const HRESULT hr = writer->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(header.Receive()));
    return FAILED(hr) ? hr : attributes->GiveTo(header.Get());
}

} // namespace

EncoderOutput::EncoderOutput() : retryWait(SleepBetweenRetries) {}

// A run still open is the owner's to close; here the writer only goes.
EncoderOutput::~EncoderOutput() = default;

int EncoderOutput::ClearError() {
    errorState = kNoError;
    writeFailureCause.clear();
    return 1;
}

int EncoderOutput::FailOpen(DWORD error, std::string cause) {
    errorState = error;
    failureCause = std::move(cause);
    writer.Reset();
    totalBytes = 0;
    return 0;
}

int EncoderOutput::OpenOutput(const OpenParameters& params) {
    bytesPerSecond = (params.inputBits / 8) * params.inputChannels * params.inputSampleRate;
    writer.Reset();
    errorState = kNoError;
    failureCause.clear();
    writeFailureCause.clear();
    totalBytes = 0; // every run times from its own first buffer
    fileName = params.fileName ? params.fileName : "";

    const StreamRequest request = MakeStreamRequest(params);

    HRESULT hr = CreateWriter(writer.Receive());
    if (FAILED(hr)) {
        return FailOpen(kWriterFailed,
                        Printed("the Windows Media runtime (wmvcore.dll) gave no writer (0x%08lX)",
                                static_cast<unsigned long>(hr)));
    }
    {
        ComPtr<IWMProfile> profile;
        hr = ProfileBuilder::BuildProfile(profile.Receive(), &request, GetSystemDefaultLCID());
        if (FAILED(hr)) {
            return FailOpen(kOpenFailed, ProfileFailure(hr, params));
        }
        hr = writer->SetProfile(profile.Get());
        if (FAILED(hr)) {
            return FailOpen(kOpenFailed, Printed("the Windows Media writer refused the profile (0x%08lX)",
                                                 static_cast<unsigned long>(hr)));
        }
    }
    DWORD inputCount = 0;
    ComPtr<IWMInputMediaProps> input;
    if (FAILED(writer->GetInputCount(&inputCount)) || FAILED(writer->GetInputProps(0, input.Receive()))) {
        return FailOpen(kOpenFailed, "the Windows Media writer has no audio input");
    }

    hr = SetInputType(input.Get(), params);
    if (SUCCEEDED(hr)) {
        hr = writer->SetInputProps(0, input.Get());
    }
    if (FAILED(hr)) {
        return FailOpen(
            hr == E_OUTOFMEMORY ? kWriterFailed : kOpenFailed,
            Printed("the Windows Media writer does not take PCM of %s (0x%08lX)",
                    FormatText(params.inputSampleRate, params.inputChannels, params.inputBits).c_str(),
                    static_cast<unsigned long>(hr)));
    }

    if (params.drmEnabled != 0 && FAILED(SetDrmAttributes(writer.Get(), params.drmEnabled))) {
        return FailOpen(kOpenFailed, "the Windows Media writer refused the DRM attributes");
    }
    hr = SetDescriptiveAttributes(writer.Get(), params.attributes);
    if (FAILED(hr)) {
        return FailOpen(kOpenFailed, Printed("the Windows Media writer refused a header attribute (0x%08lX)",
                                             static_cast<unsigned long>(hr)));
    }

    const int wideLength = MultiByteToWideChar(CP_ACP, 0, fileName.c_str(), -1, nullptr, 0);
    std::basic_string<WCHAR> wideName(wideLength > 0 ? static_cast<size_t>(wideLength) : 1, 0);
    if (wideLength <= 0 ||
        MultiByteToWideChar(CP_ACP, 0, fileName.c_str(), -1, &wideName[0], wideLength) != wideLength ||
        FAILED(writer->SetOutputFilename(wideName.c_str()))) {
        return FailOpen(kOpenFailed,
                        Printed("the Windows Media writer refused the file name %s", fileName.c_str()));
    }
    if (params.place) {
        std::string cause;
        if (FAILED(params.place->Prepare(&cause))) {
            return FailOpen(kOpenFailed, std::move(cause));
        }
    }
    const bool existedBefore = GetFileAttributesA(fileName.c_str()) != INVALID_FILE_ATTRIBUTES;
    hr = writer->BeginWriting();
    if (FAILED(hr)) {
        FailOpen(kOpenFailed, FileOpenFailure(hr, fileName.c_str()));
        if (params.place) {
            params.place->Abandon();
        }
        // A writer that failed to begin may have left a file of its own behind; a failed run leaves nothing,
        // and what was there before (another run's file, a link) is not this run's to remove.
        if (!existedBefore && GetFileAttributesA(fileName.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(fileName.c_str());
        }
        return 0;
    }
    return 1;
}

int EncoderOutput::WriteBuffer(const BYTE* data, DWORD length) {
    if (errorState != kNoError || !writer) {
        return 0;
    }
    totalBytes += length;
    const ULONGLONG time = SampleTime(totalBytes, bytesPerSecond);

    ComPtr<INSSBuffer> sample;
    HRESULT hr = writer->AllocateSample(length, sample.Receive());
    if (FAILED(hr)) {
        return FailWrite(hr);
    }
    BYTE* room = nullptr;
    hr = sample->GetBuffer(&room);
    if (FAILED(hr)) {
        return FailWrite(hr);
    }
    if (length != 0) {
        std::memcpy(room, data, length);
    }
    // The writer answers NS_E_LATE_OPERATION while it is not ready for the sample.
    hr = writer->WriteSample(0, time, 0, sample.Get());
    // Only the first answer decides whether to wait: once retrying, every failure earns the next try.
    if (hr == NS_E_LATE_OPERATION) {
        for (int retry = 0; retry < kMaxRetries && FAILED(hr); ++retry) {
            retryWait(kRetryDelayMilliseconds);
            hr = writer->WriteSample(0, time, 0, sample.Get());
        }
    }
    if (FAILED(hr)) {
        return FailWrite(hr);
    }
    return 1;
}

int EncoderOutput::FailWrite(HRESULT result) {
    if (errorState != kWriteFailed) {
        writeFailureCause = WriteFailure(result);
    }
    errorState = kWriteFailed;
    return 0;
}

void EncoderOutput::CloseOutput() {
    if (writer) {
        const HRESULT flushed = writer->Flush();
        const HRESULT ended = writer->EndWriting();
        if (FAILED(flushed) || FAILED(ended)) {
            FailWrite(FAILED(flushed) ? flushed : ended);
        }
    }
    writer.Reset();
    totalBytes = 0;
}
