// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/SystemFileSource.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/ClippedSamples.h"
#include "platform/ComPtr.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/input/FilterFactory.h"
#include "tools/scrivane-encode/input/PcmCounter.h"
#ifndef _WIN32
#include <unistd.h>

#include "tools/scrivane-encode/input/StreamRelay.h"
#include "tools/scrivane-encode/output/StopSignals.h"
#endif

namespace scrivane_encode {

namespace {

constexpr double kUnitsPerSecond = 1e7; // media time is in 100 ns units
// Lengths a container declares are not exact to the sample; less than this short of it is no loss.
constexpr double kLengthTolerance = 0.1;

HRESULT FirstOutputPin(IBaseFilter* filter, IPin** pin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(candidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            *pin = candidate.Detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

bool CannotBeOpened(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) || hr == E_ACCESSDENIED;
}

// One chain in a graph: a source filter already in it and the decoders intelligent connect finds, ending in
// the counter's integer PCM.
struct Chain {
    ComPtr<IBaseFilter> counterFilter;
    PcmCounter* counter = nullptr; // kept alive by counterFilter

    // On failure says what went wrong in `cause`.
    HRESULT Build(IGraphBuilder* graph, IBaseFilter* source, std::string* cause) {
        ComPtr<IPin> output;
        HRESULT hr = FirstOutputPin(source, output.Receive());
        if (FAILED(hr)) {
            *cause = "its source filter has no output (" + DescribeResult(hr) + ")";
            return hr;
        }
        HRESULT created = S_OK;
        counter = new (std::nothrow) PcmCounter(&created);
        counterFilter.Assign(counter);
        if (!counter || FAILED(hr = created) ||
            FAILED(hr = graph->AddFilter(counterFilter.Get(), WIDE("PCM counter")))) {
            hr = counter ? hr : E_OUTOFMEMORY;
            *cause = "the graph takes no filter (" + DescribeResult(hr) + ")";
            return hr;
        }
        if (FAILED(hr = graph->Connect(output.Get(), counter->Input()))) {
            *cause = "no filters decode it to integer PCM";
        }
        return hr;
    }
};

class SystemFileSource : public AudioSource {
public:
    explicit SystemFileSource(const std::string& path)
        : identity_(IdentityOfPath(path)), file_(PathForFilters(path)) {}
#ifndef _WIN32
    // Standard input, relayed through a pipe to the platform's source, which is made once and moves from the
    // graph that learns its format to the job's: a stream is read only once.
    explicit SystemFileSource(std::unique_ptr<StreamRelay> relay)
        : identity_(IdentityOfDescriptor(STDIN_FILENO)), relay_(std::move(relay)) {}
#endif

    // Builds the chain once in a graph of its own to learn the PCM it delivers and the length the file
    // declares; a failure's status and sentence in `opened`.
    bool Load(const std::string& path, OpenedSource* opened) {
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      graph.ReceiveVoid());
        if (FAILED(hr)) {
            opened->status = kExitEncoderFailed;
            opened->message = "the graph that reads " + path + " cannot be made (" + DescribeResult(hr) + ")";
            return false;
        }
        Chain chain;
        std::string cause;
        ComPtr<IBaseFilter> source;
        if (FAILED(hr = AddSource(graph.Get(), &source, &cause)) ||
            FAILED(hr = chain.Build(graph.Get(), source.Get(), &cause))) {
            opened->status = CannotBeOpened(hr) ? kExitInputUnreadable : kExitInputNotWav;
            opened->message =
                CannotBeOpened(hr)
                    ? "cannot open " + path + ": " + DescribeResult(hr)
                    : path + ": the input is not an audio file the system reads (" + cause + ")";
            return false;
        }
        const CMediaType& type = chain.counter->Input()->CurrentMediaType();
        format_.assign(type.Format(), type.Format() + type.FormatLength());
        ComPtr<IMediaSeeking> seeking;
        LONGLONG duration = 0;
        IPin* upstream = chain.counter->Input()->GetConnected();
        if (upstream && SUCCEEDED(upstream->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid())) &&
            seeking->GetDuration(&duration) == S_OK && duration > 0) {
            declaredSeconds_ = double(duration) / kUnitsPerSecond;
        }
#ifndef _WIN32
        // Standard input's source, free to join the job's graph.
        if (relay_) {
            graph->RemoveFilter(chain.counterFilter.Get());
            graph->RemoveFilter(source.Get());
        }
#endif
        return true;
    }

    FileIdentity Identity() const override {
        return identity_;
    }
    const WAVEFORMATEX& Format() const override {
        return *reinterpret_cast<const WAVEFORMATEX*>(format_.data());
    }
    std::vector<std::string> Notes() const override {
        return {};
    }
    // What the system's decoders deliver is theirs to choose.
    void DeliverAtMost24Bits() override {}

    // The same chain again, in the job's graph, connected to `input` in the format the plan was made for.
    HRESULT Connect(IGraphBuilder* graph, IPin* input) override {
        std::string cause;
        ComPtr<IBaseFilter> source;
        HRESULT hr = AddSource(graph, &source, &cause);
        if (FAILED(hr) || FAILED(hr = chain_.Build(graph, source.Get(), &cause))) {
            return hr;
        }
        const CMediaType& type = chain_.counter->Input()->CurrentMediaType();
        if (type.FormatLength() != format_.size() ||
            std::memcmp(type.Format(), format_.data(), format_.size()) != 0) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        source->QueryInterface(IID_IClippedSamples, clipping_.ReceiveVoid());
        return graph->ConnectDirect(chain_.counter->Output(), input, &type);
    }
    const char* Name() const override {
        return "System source";
    }

    double DeclaredSeconds() const override {
        return declaredSeconds_;
    }
    double DeliveredSeconds() const override {
        return chain_.counter ? double(chain_.counter->BytesPassed()) / Format().nAvgBytesPerSec : 0;
    }
    void StreamStopped(HRESULT failure) override {
        failure_ = failure;
    }

    std::string ReadError() const override {
        if (FAILED(failure_.load())) {
            return DescribeResult(failure_);
        }
#ifndef _WIN32
        if (relay_) {
            return relay_->ReadError();
        }
#endif
        return "";
    }
    double MissingSeconds() const override {
        const double missing = declaredSeconds_ - DeliveredSeconds();
        return declaredSeconds_ > 0 && missing > kLengthTolerance ? missing : 0;
    }
    // A source that clips float samples on their way to integers may count them (the platform's on Linux);
    // the system's decoders on Windows tell no one.
    uint64_t ClippedSamples() const override {
        ULONGLONG count = 0;
        return clipping_ && SUCCEEDED(clipping_->GetClippedSamples(&count)) ? count : 0;
    }

private:
    // The file's source by its contents, or standard input's, added to `graph`.
    HRESULT AddSource(IGraphBuilder* graph, ComPtr<IBaseFilter>* source, std::string* cause) {
        HRESULT hr;
#ifndef _WIN32
        if (relay_) {
            if (!streamSource_ && FAILED(hr = LoadStandardInput(cause))) {
                return hr;
            }
            *source = streamSource_;
            return graph->AddFilter(streamSource_.Get(), WIDE("Standard input"));
        }
#endif
        hr = graph->AddSourceFilter(file_.c_str(), file_.c_str(), source->Receive());
        if (FAILED(hr)) {
            *cause = "no source filter takes it";
        }
        return hr;
    }

#ifndef _WIN32
    HRESULT LoadStandardInput(std::string* cause) {
        ComPtr<IBaseFilter> made;
        ComPtr<IFileSourceFilter> file;
        HRESULT hr = CreateFilter(CLSID_LibavAudioSource, "lavsource.ax", made.Receive());
        if (FAILED(hr) || FAILED(hr = made->QueryInterface(IID_IFileSourceFilter, file.ReceiveVoid()))) {
            *cause = "the platform's audio file source cannot be made (" + DescribeResult(hr) + ")";
            return hr;
        }
        if (FAILED(hr = file->Load(PathForFilters(relay_->ReaderPath()).c_str(), nullptr))) {
            *cause = "no source filter takes it";
            return hr;
        }
        // The source holds its own descriptor of the pipe now; its closing ends the relay.
        relay_->CloseReaderEnd();
        streamSource_ = made;
        return S_OK;
    }
#endif

    FileIdentity identity_;
    std::basic_string<WCHAR> file_;
    Chain chain_; // the job's
    ComPtr<IClippedSamples> clipping_;
    std::vector<BYTE> format_;
    double declaredSeconds_ = 0;
    std::atomic<HRESULT> failure_{S_OK};
#ifndef _WIN32
    std::unique_ptr<StreamRelay> relay_;
    ComPtr<IBaseFilter> streamSource_;
#endif
};

} // namespace

#ifndef _WIN32
OpenedSource OpenSystemStreamSource(const std::string& head) {
    OpenedSource opened;
    auto relay = std::make_unique<StreamRelay>();
    std::string error;
    if (!relay->Start(head, &error)) {
        opened.status = kExitInputUnreadable;
        opened.message = "cannot relay standard input: " + error;
        return opened;
    }
    auto source = std::make_unique<SystemFileSource>(std::move(relay));
    if (source->Load("standard input", &opened)) {
        opened.source = std::move(source);
    } else if (StopRequested()) {
        // The stop ended the relay, and with it what the source could read of the stream.
        opened.status = StopStatus();
        opened.message = std::string(StopReason()) + " before any audio arrived; nothing was written";
    }
    return opened;
}
#endif

OpenedSource OpenSystemFileSource(const std::string& path) {
    OpenedSource opened;
    auto source = std::make_unique<SystemFileSource>(path);
    if (source->Load(path, &opened)) {
        opened.source = std::move(source);
    }
    return opened;
}

} // namespace scrivane_encode
