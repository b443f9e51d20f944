// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/SystemFileSource.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/ClippedSamples.h"
#include "platform/ComPtr.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/input/DecodingChain.h"
#include "tools/scrivane-encode/input/FilterFactory.h"
#include "tools/scrivane-encode/output/StopSignals.h"
#ifdef _WIN32
#include "tools/scrivane-encode/input/StreamSourceFilter.h"
#include "tools/scrivane-encode/input/StreamSubtype.h"
#else
#include <unistd.h>

#include "tools/scrivane-encode/input/StreamRelay.h"
#endif

namespace scrivane_encode {

namespace {

constexpr double kUnitsPerSecond = 1e7; // media time is in 100 ns units
// Lengths a container declares are not exact to the sample; less than this short of it is no loss.
constexpr double kLengthTolerance = 0.1;

bool CannotBeOpened(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) || hr == E_ACCESSDENIED;
}

class SystemFileSource : public AudioSource {
public:
    explicit SystemFileSource(const std::string& path)
        : identity_(IdentityOfPath(path)), file_(PathForFilters(path)) {}
#ifdef _WIN32
    // Standard input, kept in a spool that a source of its own reads in each graph, offering the stream as
    // `subtype`.
    SystemFileSource(FileIdentity identity, std::shared_ptr<StreamSpool> spool, const GUID& subtype)
        : identity_(std::move(identity)), spool_(std::move(spool)), subtype_(subtype) {}
#else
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
        DecodingChain chain;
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
        const CMediaType& type = chain.counter->DeliveredType();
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
        const CMediaType& type = chain_.counter->DeliveredType();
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
#ifdef _WIN32
        if (spool_) {
            return spool_->ReadError();
        }
#else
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
    // The float samples the counter clipped, and those of a source that clips them itself on their way to
    // integers and counts them (the platform's on Linux); the system's decoders on Windows tell no one.
    uint64_t ClippedSamples() const override {
        ULONGLONG count = 0;
        const uint64_t bySource = clipping_ && SUCCEEDED(clipping_->GetClippedSamples(&count)) ? count : 0;
        return bySource + (chain_.counter ? chain_.counter->ClippedSamples() : 0);
    }

private:
    // The file's source by its contents, or standard input's, added to `graph`.
    HRESULT AddSource(IGraphBuilder* graph, ComPtr<IBaseFilter>* source, std::string* cause) {
        HRESULT hr;
#ifdef _WIN32
        if (spool_) {
            ComPtr<IBaseFilter> made;
            made.Attach(StreamSourceFilter::Create(spool_, subtype_));
            if (!made) {
                *cause = "the graph takes no filter (" + DescribeResult(E_OUTOFMEMORY) + ")";
                return E_OUTOFMEMORY;
            }
            *source = made;
            return graph->AddFilter(made.Get(), WIDE("Standard input"));
        }
#else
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
    DecodingChain chain_; // the job's
    ComPtr<IClippedSamples> clipping_;
    std::vector<BYTE> format_;
    double declaredSeconds_ = 0;
    std::atomic<HRESULT> failure_{S_OK};
#ifdef _WIN32
    std::shared_ptr<StreamSpool> spool_;
    GUID subtype_ = GUID_NULL;
#else
    std::unique_ptr<StreamRelay> relay_;
    ComPtr<IBaseFilter> streamSource_;
#endif
};

// A stop before the stream's source could read anything: nothing is written, and the status says why.
void StoppedBeforeAudio(OpenedSource* opened) {
    opened->status = StopStatus();
    opened->message = std::string(StopReason()) + " before any audio arrived; nothing was written";
}

} // namespace

#ifdef _WIN32
OpenedSource OpenSystemStreamSource(std::unique_ptr<InputStream> stream) {
    OpenedSource opened;
    const FileIdentity identity = stream->Identity();
    std::string error;
    std::shared_ptr<StreamSpool> spool = StreamSpool::Start(std::move(stream), &error);
    if (!spool) {
        opened.status = kExitInputUnreadable;
        opened.message = "cannot keep standard input: " + error;
        return opened;
    }
    // A parser takes the length the source reports when it connects for the stream's, and a pipe's is
    // known only at its end; a stop signal ends the copy, and so the wait.
    while (spool->Total() < 0) {
        spool->WaitForEnd(100);
    }
    if (StopRequested()) {
        StoppedBeforeAudio(&opened);
        return opened;
    }
    // Its check bytes, read as the stream arrives; from the end once its length is known, which it is now.
    const GUID subtype = StreamSubtypeByCheckBytes(
        [&spool](long long offset, size_t count, std::vector<unsigned char>* bytes) {
            const int64_t at = offset < 0 ? spool->Total() + offset : offset;
            bytes->resize(count);
            LONG got = 0;
            return at >= 0 && SUCCEEDED(spool->Read(at, LONG(count), bytes->data(), &got, INFINITE)) &&
                   size_t(got) == count;
        });
    auto source = std::make_unique<SystemFileSource>(identity, std::move(spool), subtype);
    if (source->Load("standard input", &opened)) {
        opened.source = std::move(source);
    }
    return opened;
}
#else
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
        StoppedBeforeAudio(&opened);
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
