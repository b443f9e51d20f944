// SPDX-License-Identifier: LGPL-2.1-or-later
// Driving the runtime module as the encoder does.
#include "tests/wmruntime/RuntimeClient.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/linux/helpers/paths.h"
#include "platform/win32.h"

namespace {

typedef HRESULT(WINAPI* CreateProfileManagerFunction)(IWMProfileManager** manager);
typedef HRESULT(WINAPI* CreateWriterFunction)(IUnknown* certificate, IWMWriter** writer);

FARPROC RuntimeExport(const char* name) {
    static HMODULE module = LoadLibraryA("wmvcore.dll");
    return module ? GetProcAddress(module, name) : nullptr;
}

template <class Function> Function ExportAs(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(RuntimeExport(name)));
}

} // namespace

ComPtr<IWMProfileManager> NewProfileManager() {
    ComPtr<IWMProfileManager> manager;
    if (auto create = ExportAs<CreateProfileManagerFunction>("WMCreateProfileManager")) {
        create(manager.Receive());
    }
    return manager;
}

ComPtr<IWMWriter> NewWriter() {
    ComPtr<IWMWriter> writer;
    if (auto create = ExportAs<CreateWriterFunction>("WMCreateWriter")) {
        create(nullptr, writer.Receive());
    }
    return writer;
}

std::vector<BYTE> FormatBlockOf(IWMStreamConfig* config) {
    ComPtr<IWMMediaProps> props;
    DWORD size = 0;
    if (FAILED(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(props.Receive()))) ||
        FAILED(props->GetMediaType(nullptr, &size))) {
        return {};
    }
    std::vector<WM_MEDIA_TYPE> area(size / sizeof(WM_MEDIA_TYPE) + 1);
    WM_MEDIA_TYPE* type = area.data();
    if (FAILED(props->GetMediaType(type, &size)) || type->formattype != WMFORMAT_WaveFormatEx) {
        return {};
    }
    return std::vector<BYTE>(type->pbFormat, type->pbFormat + type->cbFormat);
}

ComPtr<IWMStreamConfig> FindFormat(IWMProfileManager* manager, const FormatRequest& request) {
    ComPtr<IWMCodecInfo3> codecs;
    if (FAILED(manager->QueryInterface(IID_IWMCodecInfo3, reinterpret_cast<void**>(codecs.Receive())))) {
        return {};
    }
    const BOOL variable = request.variable;
    codecs->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, 0, g_wszVBREnabled, WMT_TYPE_BOOL,
                                       reinterpret_cast<const BYTE*>(&variable), sizeof(variable));
    if (request.variable) {
        codecs->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, 0, g_wszNumPasses, WMT_TYPE_DWORD,
                                           reinterpret_cast<const BYTE*>(&request.passes),
                                           sizeof(request.passes));
    }
    DWORD count = 0;
    codecs->GetCodecFormatCount(WMMEDIATYPE_Audio, 0, &count);
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IWMStreamConfig> config;
        if (FAILED(codecs->GetCodecFormat(WMMEDIATYPE_Audio, 0, index, config.Receive()))) {
            return {};
        }
        const std::vector<BYTE> block = FormatBlockOf(config.Get());
        WAVEFORMATEX wave;
        std::memcpy(&wave, block.data(), sizeof(wave));
        const DWORD selector = request.variable ? 0x7FFFFF00u | request.rate : 0;
        const long apart =
            request.variable ? 0
                             : static_cast<long>(wave.nAvgBytesPerSec) * 8 - static_cast<long>(request.rate);
        const bool rateMatches =
            request.variable ? wave.nAvgBytesPerSec == selector : apart > -250 && apart < 250;
        if (rateMatches && wave.nSamplesPerSec == request.sampleRate && wave.nChannels == request.channels) {
            return config;
        }
    }
    return {};
}

ComPtr<IWMProfile> BuildProfile(const ProfileRequest& request, IWMProfileManager* given) {
    ComPtr<IWMProfileManager> own = given ? ComPtr<IWMProfileManager>() : NewProfileManager();
    IWMProfileManager* manager = given ? given : own.Get();
    ComPtr<IWMProfile> profile;
    if (!manager || FAILED(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Receive())) ||
        FAILED(profile->SetName(u"Custom Profile"))) {
        return {};
    }
    ComPtr<IWMStreamConfig> format = FindFormat(manager, request.format);
    if (!format) {
        return {};
    }
    ComPtr<IWMMediaProps> formatProps;
    format->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(formatProps.Receive()));
    DWORD size = 0;
    formatProps->GetMediaType(nullptr, &size);
    std::vector<WM_MEDIA_TYPE> area(size / sizeof(WM_MEDIA_TYPE) + 1);
    formatProps->GetMediaType(area.data(), &size);
    DWORD bitrate = 0;
    format->GetBitrate(&bitrate);

    ComPtr<IWMStreamConfig> stream;
    ComPtr<IWMStreamConfig3> language;
    ComPtr<IWMMediaProps> streamProps;
    ComPtr<IWMPropertyVault> vault;
    BOOL variable = request.format.variable;
    if (FAILED(profile->CreateNewStream(WMMEDIATYPE_Audio, stream.Receive())) ||
        FAILED(stream->QueryInterface(IID_IWMStreamConfig3, reinterpret_cast<void**>(language.Receive()))) ||
        FAILED(language->SetLanguage(const_cast<LPWSTR>(request.language.c_str()))) ||
        FAILED(stream->SetStreamNumber(1)) || FAILED(stream->SetStreamName(u"Audio Stream")) ||
        FAILED(stream->SetConnectionName(u"Audio")) || FAILED(stream->SetBitrate(bitrate)) ||
        FAILED(stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(streamProps.Receive()))) ||
        FAILED(streamProps->SetMediaType(area.data())) ||
        FAILED(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(vault.Receive()))) ||
        FAILED(vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&variable), 4)) ||
        FAILED(stream->SetBufferWindow(request.bufferWindow)) || FAILED(profile->AddStream(stream.Get()))) {
        return {};
    }
    return profile;
}

HRESULT SetPcmInput(IWMWriter* writer, const PcmInput& input) {
    ComPtr<IWMInputMediaProps> props;
    HRESULT hr = writer->GetInputProps(0, props.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    std::vector<WM_MEDIA_TYPE> area(2 + 1042 / sizeof(WM_MEDIA_TYPE));
    WM_MEDIA_TYPE* type = area.data();
    DWORD size = static_cast<DWORD>(area.size() * sizeof(WM_MEDIA_TYPE));
    hr = props->GetMediaType(type, &size);
    if (FAILED(hr)) {
        return hr;
    }
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = input.extensible ? WAVE_FORMAT_EXTENSIBLE
                               : input.isFloat  ? WAVE_FORMAT_IEEE_FLOAT
                                                : WAVE_FORMAT_PCM;
    format.Format.nChannels = input.channels;
    format.Format.nSamplesPerSec = input.sampleRate;
    format.Format.nBlockAlign = static_cast<WORD>(input.channels * input.bits / 8);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * input.sampleRate;
    format.Format.wBitsPerSample = input.bits;
    format.Format.cbSize = input.extensible ? 22 : 0;
    format.Samples.wValidBitsPerSample = input.bits;
    format.dwChannelMask = input.channelMask;
    format.SubFormat = input.isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    type->majortype = WMMEDIATYPE_Audio;
    type->subtype = WMMEDIASUBTYPE_PCM;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = format.Format.nBlockAlign;
    type->formattype = WMFORMAT_WaveFormatEx;
    type->pbFormat = reinterpret_cast<BYTE*>(type + 1);
    type->cbFormat = input.extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
    std::memcpy(type->pbFormat, &format, type->cbFormat);
    hr = props->SetMediaType(type);
    if (FAILED(hr)) {
        return hr;
    }
    return writer->SetInputProps(0, props.Get());
}

HRESULT WriteSamples(IWMWriter* writer, const std::vector<uint8_t>& pcm, size_t chunkBytes,
                     DWORD bytesPerSecond) {
    uint64_t written = 0;
    for (size_t at = 0; at < pcm.size(); at += chunkBytes) {
        const DWORD length = static_cast<DWORD>(std::min(chunkBytes, pcm.size() - at));
        ComPtr<INSSBuffer> sample;
        BYTE* buffer = nullptr;
        HRESULT hr = writer->AllocateSample(length, sample.Receive());
        if (SUCCEEDED(hr)) {
            hr = sample->GetBuffer(&buffer);
        }
        if (FAILED(hr)) {
            return hr;
        }
        std::memcpy(buffer, pcm.data() + at, length);
        written += length;
        hr = writer->WriteSample(0, written * 10000000 / bytesPerSecond, 0, sample.Get());
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT WriteFile(const std::string& path, const FileRequest& request, const std::vector<uint8_t>& pcm,
                  std::string* step, IWMWriter* givenWriter, IWMProfileManager* manager) {
    ComPtr<IWMWriter> own = givenWriter ? ComPtr<IWMWriter>() : NewWriter();
    IWMWriter* writer = givenWriter ? givenWriter : own.Get();
    ComPtr<IWMProfile> profile = BuildProfile(request.profile, manager);
    *step = "profile";
    if (!writer || !profile) {
        return E_FAIL;
    }
    HRESULT hr = writer->SetProfile(profile.Get());
    *step = "SetProfile";
    if (SUCCEEDED(hr)) {
        *step = "SetInputProps";
        hr = SetPcmInput(writer, request.input);
    }
    if (SUCCEEDED(hr) && request.drm) {
        *step = "SetAttribute";
        ComPtr<IWMHeaderInfo> header;
        const DWORD use = 1, flags = 11, level = 150;
        hr = writer->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(header.Receive()));
        if (SUCCEEDED(hr)) {
            hr = header->SetAttribute(0, g_wszWMUse_DRM, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&use),
                                      4);
        }
        if (SUCCEEDED(hr)) {
            hr = header->SetAttribute(0, g_wszWMDRM_Flags, WMT_TYPE_DWORD,
                                      reinterpret_cast<const BYTE*>(&flags), 4);
        }
        if (SUCCEEDED(hr)) {
            hr = header->SetAttribute(0, g_wszWMDRM_Level, WMT_TYPE_DWORD,
                                      reinterpret_cast<const BYTE*>(&level), 4);
        }
    }
    if (SUCCEEDED(hr)) {
        *step = "SetOutputFilename";
        const std::string windowsName = platform::WindowsPathFromHost(path);
        std::u16string wide(windowsName.begin(), windowsName.end());
        hr = writer->SetOutputFilename(wide.c_str());
    }
    if (SUCCEEDED(hr)) {
        *step = "BeginWriting";
        hr = writer->BeginWriting();
    }
    if (SUCCEEDED(hr)) {
        *step = "WriteSample";
        const DWORD bytesPerSecond =
            request.input.sampleRate * request.input.channels * (request.input.bits / 8);
        hr = WriteSamples(writer, pcm, request.chunkBytes, bytesPerSecond);
        const HRESULT flushed = writer->Flush();
        const HRESULT ended = writer->EndWriting();
        if (SUCCEEDED(hr)) {
            *step = "Flush";
            hr = flushed;
        }
        if (SUCCEEDED(hr)) {
            *step = "EndWriting";
            hr = ended;
        }
    }
    return hr;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

// A directory of the process's own, removed with everything in it when the process exits.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        char pattern[] = "/tmp/wmruntime-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        made_ = made != nullptr;
        path_ = made ? made : "/tmp";
    }
    ~TemporaryDirectory() {
        if (made_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool made_;
};

} // namespace

const std::string& ScratchDirectory() {
    static const TemporaryDirectory directory;
    return directory.Path();
}
