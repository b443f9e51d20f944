// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/LibavFileSource.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/ComPtr.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/input/FilterFactory.h"

namespace scrivane_encode {

#ifdef _WIN32

bool HasLibavFileSource() {
    return false;
}

// Windows has no such source, so whatever the path, the result carries a status and a message but
// no source.
OpenedSource OpenLibavFileSource(const std::string& path) {
    OpenedSource opened;
    opened.status = kExitInputNotWav;
    opened.message = path + ": the input is not a WAV file";
    return opened;
}

#else

namespace {

constexpr double kUnitsPerSecond = 1e7; // media time is in 100 ns units
// Lengths a container declares are not exact to the sample; less than this short of it is no loss.
constexpr double kLengthTolerance = 0.1;

HRESULT FirstPin(IBaseFilter* filter, IPin** pin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    // Next returns S_FALSE, a success code, when there is no pin left, so the result is compared
    // with S_OK itself. The caller owns the reference it receives.
    return pins->Next(1, pin, nullptr) == S_OK ? S_OK : VFW_E_NOT_FOUND;
}

// The pin's first media type: its PCM format block.
HRESULT FirstFormat(IPin* pin, std::vector<BYTE>* format, AM_MEDIA_TYPE* type) {
    ComPtr<IEnumMediaTypes> types;
    HRESULT hr = pin->EnumMediaTypes(types.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    AM_MEDIA_TYPE* first = nullptr;
    if (types->Next(1, &first, nullptr) != S_OK || !first) {
        return VFW_E_NO_TYPES;
    }
    *type = *first;
    // Only the outer structure is freed: the copy in `type` has taken over its pbFormat block. If
    // the type is rejected below, the block still belongs to `type`, and the destructor of
    // LibavFileSource releases it.
    CoTaskMemFree(first);
    // The size check is what lets Format() view the copied bytes as a WAVEFORMATEX.
    if (!IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) || type->cbFormat < sizeof(WAVEFORMATEX)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    format->assign(type->pbFormat, type->pbFormat + type->cbFormat);
    return S_OK;
}

// Wraps one source filter and its first output pin. Load must succeed before Format or Connect is
// called, as both use what it fills in; the lengths and the clip count fall back to 0 when the
// filter lacks the interface behind them.
class LibavFileSource : public AudioSource {
public:
    explicit LibavFileSource(const std::string& path) : identity_(IdentityOfPath(path)) {}
    ~LibavFileSource() override {
        // type_ starts zeroed, so a Load that failed before reaching the media type leaves nothing
        // to free here.
        if (type_.pbFormat) {
            CoTaskMemFree(type_.pbFormat);
        }
    }

    // Creates the source and loads the file; a failure's status and sentence in `opened`.
    bool Load(const std::string& path, OpenedSource* opened) {
        HRESULT hr = CreateFilter(CLSID_LibavAudioSource, "lavsource.ax", filter_.Receive());
        if (FAILED(hr)) {
            opened->status = kExitEncoderFailed;
            opened->message = "the platform's audio file source cannot be created (" + DescribeResult(hr) + ")";
            return false;
        }
        ComPtr<IFileSourceFilter> file;
        // A failed query leaves its code in hr and skips the loading, so it is reported below as a
        // file that cannot be opened.
        if (SUCCEEDED(hr = filter_->QueryInterface(IID_IFileSourceFilter, file.ReceiveVoid()))) {
            const std::basic_string<WCHAR> name = PathForFilters(path);
            hr = file->Load(name.c_str(), nullptr);
        }
        // This code is itself a failure, so it has to be tested before the general check to get
        // its own status and message.
        if (hr == VFW_E_UNKNOWN_FILE_TYPE) {
            opened->status = kExitInputNotWav;
            opened->message = path + ": the input is not an audio file (neither WAV nor another format FFmpeg reads)";
            return false;
        }
        if (FAILED(hr)) {
            opened->status = kExitInputUnreadable;
            opened->message = "cannot open " + path + ": " + DescribeResult(hr);
            return false;
        }
        // The order matters: the format is asked of the pin that the first call obtains, and a
        // failure there skips the second.
        if (FAILED(hr = FirstPin(filter_.Get(), pin_.Receive())) ||
            FAILED(hr = FirstFormat(pin_.Get(), &format_, &type_))) {
            opened->status = kExitEncoderFailed;
            opened->message = path + ": the audio file source offers no PCM (" + DescribeResult(hr) + ")";
            return false;
        }
        // Both interfaces are optional and their results are ignored: a null pointer is tested
        // wherever one is used.
        pin_->QueryInterface(IID_IMediaSeeking, seeking_.ReceiveVoid());
        filter_->QueryInterface(IID_IClippedSamples, clipping_.ReceiveVoid());
        LONGLONG duration = 0;
        if (seeking_ && seeking_->GetDuration(&duration) == S_OK) {
            // A duration of 25,000,000 units gives 2.5 seconds. Without one, declaredSeconds_
            // stays 0, which MissingSeconds takes as unknown.
            declaredSeconds_ = double(duration) / kUnitsPerSecond;
        }
        return true;
    }

    FileIdentity Identity() const override { return identity_; }
    const WAVEFORMATEX& Format() const override { return *reinterpret_cast<const WAVEFORMATEX*>(format_.data()); }
    std::vector<std::string> Notes() const override { return {}; }
    // The source delivers at most 24 bits already.
    void DeliverAtMost24Bits() override {}

    HRESULT Connect(IGraphBuilder* graph, IPin* input) override {
        // The filter has to be in the graph before its pin can be connected. ConnectDirect then
        // joins the pins with the type read in Load and puts no other filter between them.
        const HRESULT hr = graph->AddFilter(filter_.Get(), WIDE("Audio file source"));
        return FAILED(hr) ? hr : graph->ConnectDirect(pin_.Get(), input, &type_);
    }
    const char* Name() const override { return "Audio file source"; }

    double DeclaredSeconds() const override { return declaredSeconds_; }
    double DeliveredSeconds() const override {
        LONGLONG position = 0;
        return seeking_ && SUCCEEDED(seeking_->GetCurrentPosition(&position)) ? double(position) / kUnitsPerSecond
                                                                               : 0;
    }
    // The result is kept in an atomic, so it may be stored on one thread while ReadError looks at
    // it on another.
    void StreamStopped(HRESULT failure) override { failure_ = failure; }

    std::string ReadError() const override { return FAILED(failure_.load()) ? DescribeResult(failure_) : ""; }
    double MissingSeconds() const override {
        const double missing = declaredSeconds_ - DeliveredSeconds();
        // With 180 s declared, 179.95 s delivered counts as complete, while 170 s gives 10 s
        // missing.
        return declaredSeconds_ > 0 && missing > kLengthTolerance ? missing : 0;
    }
    // The source clips float decodings on their way to 24-bit PCM, and counts them.
    uint64_t ClippedSamples() const override {
        ULONGLONG count = 0;
        return clipping_ && SUCCEEDED(clipping_->GetClippedSamples(&count)) ? count : 0;
    }

private:
    FileIdentity identity_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> pin_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IClippedSamples> clipping_;
    std::vector<BYTE> format_;
    // Owns its pbFormat block, apart from the copy in format_; Connect offers this type to the
    // input pin.
    AM_MEDIA_TYPE type_ = {};
    double declaredSeconds_ = 0;
    std::atomic<HRESULT> failure_{S_OK};
};

} // namespace

bool HasLibavFileSource() {
    return true;
}

OpenedSource OpenLibavFileSource(const std::string& path) {
    OpenedSource opened;
    auto source = std::make_unique<LibavFileSource>(path);
    // When loading fails, the source is destroyed on return and only the status and message that
    // Load wrote reach the caller.
    if (source->Load(path, &opened)) {
        opened.source = std::move(source);
    }
    return opened;
}

#endif

} // namespace scrivane_encode
