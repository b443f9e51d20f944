// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/WavFileSource.h"

#include <new>

#include "platform/ComPtr.h"
#include "tools/scrivane-encode/input/InputStream.h"
#include "tools/scrivane-encode/input/WavReader.h"
#include "tools/scrivane-encode/input/WavSourceFilter.h"
#include "tools/scrivane-encode/output/StopSignals.h"

namespace scrivane_encode {

namespace {

// For a status other than Ok: the default branch is meant for NotWav and Malformed, which share
// one exit status, and Ok would land there too.
ExitStatus StatusFor(WavStatus status) {
    switch (status) {
    case WavStatus::Unreadable:
        return kExitInputUnreadable;
    case WavStatus::Unsupported:
        return kExitFormatRefused;
    default:
        return kExitInputNotWav;
    }
}

// Owns the chain of stream, reader and filter, each of which uses the one before it. The reader
// holds a reference to the InputStream object itself, which stays at its address when the
// unique_ptr moves in here.
class WavFileSource : public AudioSource {
public:
    WavFileSource(std::unique_ptr<InputStream> stream, std::unique_ptr<WavReader> reader)
        : stream_(std::move(stream)), reader_(std::move(reader)) {}
    ~WavFileSource() override { filter_.Reset(); } // before the reader it reads

    FileIdentity Identity() const override { return stream_->Identity(); }
    const WAVEFORMATEX& Format() const override { return reader_->Format().Format; }
    std::vector<std::string> Notes() const override { return reader_->Notes(); }
    void DeliverAtMost24Bits() override { reader_->DeliverAtMost24Bits(); }

    HRESULT Connect(IGraphBuilder* graph, IPin* input) override {
        HRESULT created = S_OK;
        filterObject_ = new (std::nothrow) WavSourceFilter(reader_.get(), &created);
        // Stored before `created` is looked at, so that an early return leaves the object in
        // filter_ for the destructor to release.
        filter_.Assign(filterObject_);
        if (!filterObject_) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = created;
        // The constructor's own result is tested first; a filter that failed to build is not added
        // to the graph.
        if (FAILED(hr) || FAILED(hr = graph->AddFilter(filter_.Get(), WIDE("WAV source")))) {
            return hr;
        }
        CMediaType type;
        filterObject_->OutputPin()->GetMediaType(0, &type);
        // ConnectDirect joins the two pins with exactly this type and puts no converter between
        // them, so `input` has to accept the format the reader delivers.
        return graph->ConnectDirect(filterObject_->OutputPin(), input, &type);
    }
    const char* Name() const override { return "WAV source"; }

    double DeclaredSeconds() const override { return reader_->DeclaredSeconds(); }
    // Counts delivered bytes, not file bytes, against the delivered format's rate: 352800 bytes at
    // 176400 bytes per second are 2 seconds. Until Connect has made the filter the answer is 0.
    double DeliveredSeconds() const override {
        return filterObject_ ? double(filterObject_->BytesDelivered()) / Format().nAvgBytesPerSec : 0;
    }
    // The WAV source reports a failed read through its reader.
    void StreamStopped(HRESULT) override {}

    std::string ReadError() const override { return reader_->ReadError(); }
    double MissingSeconds() const override { return reader_->MissingSeconds(); }
    uint64_t ClippedSamples() const override { return reader_->ClippedSamples(); }

private:
    // Declared before reader_, because members are destroyed in reverse order and the reader must
    // go before the stream it refers to.
    std::unique_ptr<InputStream> stream_;
    std::unique_ptr<WavReader> reader_;
    ComPtr<IBaseFilter> filter_;
    WavSourceFilter* filterObject_ = nullptr; // the object behind filter_
};

} // namespace

OpenedSource OpenWavFileSource(const std::string& path) {
    OpenedSource opened;
    std::string error;
    std::unique_ptr<InputStream> stream = InputStream::Open(path, &error);
    if (!stream) {
        opened.status = kExitInputUnreadable;
        opened.message = "cannot open " + path + ": " + error;
        return opened;
    }
    return OpenWavStream(std::move(stream), path);
}

// Shared by files and standard input. On failure `source` stays empty, `status` and `message` say
// why, and the stream is closed with its owner on return.
OpenedSource OpenWavStream(std::unique_ptr<InputStream> stream, const std::string& path) {
    OpenedSource opened;
    std::string error;
    auto reader = std::make_unique<WavReader>(*stream);
    const WavStatus status = reader->Open(&error);
    // Asked before the parse result, because a stop can end the reads early and the header would
    // then look cut off. The user is told of the stop and not of a broken file.
    if (StopRequested()) {
        opened.status = StopStatus();
        opened.message = std::string(StopReason()) + " before any audio arrived; nothing was written";
    } else if (status != WavStatus::Ok) {
        opened.status = StatusFor(status);
        opened.message = path + ": " + error;
    } else {
        // The header is parsed by now, so Format and Notes can be used at once, before Connect.
        opened.source = std::make_unique<WavFileSource>(std::move(stream), std::move(reader));
    }
    return opened;
}

} // namespace scrivane_encode
