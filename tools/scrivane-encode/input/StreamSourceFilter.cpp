// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/StreamSourceFilter.h"

#include <chrono>
#include <cstring>
#include <new>

namespace scrivane_encode {

namespace {

// Serves a shared StreamSpool through IAsyncReader, so that a parser can pull from a stream as
// from a file. The filter owns one pin, and the pin holds the reader. Synchronous reads go
// straight to the spool; Request only queues a sample, and WaitForNext does the reading for the
// oldest one. queueLock_ guards the queue but is not held during a read, and flushing_ both turns
// new requests away and cancels sample reads that are waiting.
constexpr LONGLONG kUnitsPerByte = 10000000; // IAsyncReader's sample times: byte positions in 100 ns units

// The filter is made by the tool itself, never through COM, so its class ID only names it.
// {0B6E2D54-8F1A-4C7E-9E3B-5D2A71C4F8A6}
const CLSID kStreamSourceClassId = {
    0x0b6e2d54, 0x8f1a, 0x4c7e, {0x9e, 0x3b, 0x5d, 0x2a, 0x71, 0xc4, 0xf8, 0xa6}};

} // namespace

SpoolReader::SpoolReader(CBasePin* pin, std::shared_ptr<StreamSpool> spool)
    : CAsyncReaderBase(pin), spool_(std::move(spool)) {}

HRESULT SpoolReader::ReadSample(IMediaSample* sample, DWORD milliseconds) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr) || FAILED(hr = sample->GetPointer(&buffer))) {
        return hr;
    }
    // Times become bytes by division: a start of 40960000000 and a stop of 81920000000 mean
    // position 4096 and length 4096.
    const LONGLONG position = start / kUnitsPerByte;
    const LONGLONG length = stop / kUnitsPerByte - position;
    if (position < 0 || length < 0 || length > sample->GetSize()) {
        return E_INVALIDARG;
    }
    LONG got = 0;
    hr = spool_->Read(position, LONG(length), buffer, &got, milliseconds, &flushing_);
    if (FAILED(hr)) {
        return hr;
    }
    sample->SetActualDataLength(got);
    // The stream ended inside the sample, so its stop time is pulled back to the bytes really
    // read: 100 bytes got at position 4096 give a stop of 4196 times 10^7.
    if (hr == S_FALSE) {
        REFERENCE_TIME end = (position + got) * kUnitsPerByte;
        sample->SetTime(&start, &end);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE SpoolReader::Request(IMediaSample* sample, DWORD_PTR user) {
    if (!sample) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(queueLock_);
    if (flushing_) {
        return VFW_E_WRONG_STATE;
    }
    pending_.push_back(Pending{ComPtr<IMediaSample>(sample), user});
    queueChanged_.notify_all();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SpoolReader::WaitForNext(DWORD milliseconds, IMediaSample** sample,
                                                   DWORD_PTR* user) {
    if (!sample || !user) {
        return E_POINTER;
    }
    *sample = nullptr;
    *user = 0;
    // Taken before the lock, so that time spent on the lock and on an empty queue counts against
    // the caller's limit.
    const auto started = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(queueLock_);
    const auto ready = [this] { return !pending_.empty() || flushing_; };
    if (milliseconds == INFINITE) {
        queueChanged_.wait(hold, ready);
    } else if (!queueChanged_.wait_for(hold, std::chrono::milliseconds(milliseconds), ready)) {
        return VFW_E_TIMEOUT;
    }
    // Only a flush wakes the wait with nothing queued; the caller then gets the error with a null
    // sample, which tells it that no request is left.
    if (pending_.empty()) {
        return VFW_E_WRONG_STATE;
    }
    // The oldest request stays first in the queue while its bytes are awaited, so a time-out keeps it.
    IMediaSample* next = pending_.front().sample.Get();
    DWORD left = milliseconds;
    if (milliseconds != INFINITE) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // What remains for the read: of 500 ms with 120 spent waiting for a request, 380. With 0
        // left the read still succeeds if the bytes are already there.
        left = spent.count() >= milliseconds ? 0 : DWORD(milliseconds - spent.count());
    }
    // The read may wait long for the stream; holding the lock meanwhile would block Request and
    // keep BeginFlush from setting the flag that cancels it.
    hold.unlock();
    const HRESULT result = flushing_ ? VFW_E_WRONG_STATE : ReadSample(next, left);
    hold.lock();
    if (result == VFW_E_TIMEOUT) {
        return result;
    }
    // Any result but a time-out finishes the request, failures and flushes included, so the caller
    // gets its sample and user value back with the error.
    Pending done = std::move(pending_.front());
    pending_.pop_front();
    *sample = done.sample.Detach();
    *user = done.user;
    return result;
}

HRESULT STDMETHODCALLTYPE SpoolReader::SyncReadAligned(IMediaSample* sample) {
    return sample ? ReadSample(sample, INFINITE) : E_POINTER;
}

HRESULT STDMETHODCALLTYPE SpoolReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (!buffer) {
        return length == 0 ? S_OK : E_POINTER;
    }
    LONG got = 0;
    // No cancel flag is passed, so a flush does not end this read; it waits until the bytes arrive
    // or the stream ends.
    const HRESULT hr = spool_->Read(position, length, buffer, &got, INFINITE);
    if (hr == S_FALSE) {
        std::memset(buffer + got, 0, size_t(length - got));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE SpoolReader::Length(LONGLONG* total, LONGLONG* available) {
    if (!total || !available) {
        return E_POINTER;
    }
    *available = spool_->Arrived();
    const int64_t known = spool_->Total();
    *total = known >= 0 ? known : *available;
    return known >= 0 ? S_OK : VFW_S_ESTIMATED;
}

HRESULT STDMETHODCALLTYPE SpoolReader::BeginFlush() {
    std::lock_guard<std::mutex> hold(queueLock_);
    // Set under the lock so that a waiter cannot test the flag, miss the change and then sleep
    // through the notification. A read already waiting in the spool sees it at its next look.
    flushing_ = true;
    queueChanged_.notify_all();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SpoolReader::EndFlush() {
    std::lock_guard<std::mutex> hold(queueLock_);
    // The queue is left alone: a request not collected during the flush is read like any other
    // afterwards.
    flushing_ = false;
    return S_OK;
}

StreamSourcePin::StreamSourcePin(StreamSourceFilter* filter, CCritSec* lock, HRESULT* phr,
                                 std::shared_ptr<StreamSpool> spool, const GUID& subtype)
    : CAsyncOutputPin("stream source output", filter, lock, phr, WIDE("Output")), type_(&MEDIATYPE_Stream),
      reader_(this, std::move(spool)) {
    type_.SetSubtype(&subtype);
}

StreamSourceFilter* StreamSourceFilter::Create(std::shared_ptr<StreamSpool> spool, const GUID& subtype) {
    HRESULT hr = S_OK;
    auto* filter = new (std::nothrow) StreamSourceFilter(&hr, std::move(spool), subtype);
    if (!filter) {
        return nullptr;
    }
    // The reference is taken before the checks, so a half-made filter is given up through Release
    // like a finished one.
    filter->AddRef();
    if (FAILED(hr) || !filter->pin_) {
        filter->Release();
        return nullptr;
    }
    return filter;
}

StreamSourceFilter::StreamSourceFilter(HRESULT* phr, std::shared_ptr<StreamSpool> spool, const GUID& subtype)
    : CBaseFilter("Standard input", nullptr, &lock_, kStreamSourceClassId, phr) {
    pin_.reset(new (std::nothrow) StreamSourcePin(this, &lock_, phr, std::move(spool), subtype));
}

CBasePin* StreamSourceFilter::GetPin(int index) {
    return index == 0 ? pin_.get() : nullptr;
}

} // namespace scrivane_encode
