// SPDX-License-Identifier: LGPL-2.1-or-later
// WavSourceFilter: the tool's own source of PCM for the encoder graph.
#include "tools/scrivane-encode/input/WavSourceFilter.h"

#include <algorithm>
#include <new>

#include "platform/WmContract.h"

namespace scrivane_encode {

namespace {

// The source is created by the tool itself, never through COM, so its class ID only names it.
// {5C2B7E4A-3F61-4D8E-9A10-7B2D6C4E8F01}
const CLSID kWavSourceClassId = {
    0x5c2b7e4a, 0x3f61, 0x4d8e, {0x9a, 0x10, 0x7b, 0x2d, 0x6c, 0x4e, 0x8f, 0x01}};

} // namespace

WavOutputPin::WavOutputPin(WavSourceFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("WAV output", filter, lock, phr, WIDE("Output")), source_(filter) {}

WavOutputPin::~WavOutputPin() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

HRESULT WavOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    const WavReader& reader = source_->Reader();
    return SetWaveAudioType(type, MEDIASUBTYPE_PCM, &reader.Format().Format, reader.FormatSize());
}

HRESULT WavOutputPin::CheckMediaType(const CMediaType* type) {
    CMediaType ours;
    HRESULT hr = GetMediaType(0, &ours);
    if (FAILED(hr)) {
        return hr;
    }
    return *type == ours ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT WavOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const WAVEFORMATEX& format = source_->Reader().Format().Format;
    const LONG frame = format.nBlockAlign;
    // Few, large reads and deliveries: a second of audio each, and no more than a mebibyte, whatever the
    // format.
    constexpr DWORD kMostBufferBytes = 1 << 20;
    const DWORD perSecond = format.nAvgBytesPerSec; // the packed structure's field, read once
    LONG bytes = LONG(std::min(perSecond, kMostBufferBytes));
    bytes -= bytes % frame;
    if (bytes < frame) {
        bytes = frame;
    }
    if (request->cBuffers < 4) {
        request->cBuffers = 4;
    }
    if (request->cbBuffer < bytes) {
        request->cbBuffer = bytes;
    }
    if (request->cbAlign < 1) {
        request->cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return actual.cbBuffer < frame ? E_FAIL : S_OK;
}

HRESULT WavOutputPin::Active() {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    if (thread_.joinable()) {
        thread_.join(); // the previous run's stream, already ended
    }
    thread_ = std::thread([this] { Stream(); });
    return S_OK;
}

HRESULT WavOutputPin::Inactive() {
    // Decommitting wakes a thread that waits for a buffer; it then sees the stop and ends.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (thread_.joinable()) {
        thread_.join();
    }
    return hr;
}

void WavOutputPin::Stream() {
    while (DeliverNext()) {
    }
}

bool WavOutputPin::DeliverNext() {
    ComPtr<IMediaSample> sample;
    if (FAILED(GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0))) {
        return false; // decommitted: the graph is stopping
    }
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    WavReader& reader = source_->Reader();
    const size_t got = reader.Read(buffer, size_t(sample->GetSize()));
    if (got == 0) {
        sample.Reset();
        DeliverEndOfStream();
        return false;
    }
    const DWORD rate = reader.Format().Format.nSamplesPerSec;
    const uint64_t frames = got / reader.Format().Format.nBlockAlign;
    REFERENCE_TIME start = REFERENCE_TIME(framesDelivered_ * kUnitsPerSecond / rate);
    REFERENCE_TIME stop = REFERENCE_TIME((framesDelivered_ + frames) * kUnitsPerSecond / rate);
    framesDelivered_ += frames;
    sample->SetActualDataLength(LONG(got));
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    const HRESULT hr = Deliver(sample.Get());
    if (FAILED(hr)) {
        // The encoder refused the audio and has said why through its own event; tell the graph the stream
        // is over so the application stops waiting.
        source_->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    if (hr != S_OK) {
        return false;
    }
    source_->AddDelivered(got);
    return true;
}

WavSourceFilter::WavSourceFilter(WavReader* reader, HRESULT* phr)
    : CBaseFilter("WAV source", nullptr, &lock_, kWavSourceClassId, phr), reader_(reader) {
    pin_.reset(new (std::nothrow) WavOutputPin(this, &lock_, phr));
    if (!pin_ && phr) {
        *phr = E_OUTOFMEMORY;
    }
}

WavSourceFilter::~WavSourceFilter() = default;

CBasePin* WavSourceFilter::GetPin(int index) {
    return index == 0 ? pin_.get() : nullptr;
}

} // namespace scrivane_encode
