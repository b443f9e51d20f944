// SPDX-License-Identifier: LGPL-2.1-or-later
// StreamSourceFilter: standard input as a file source offers a file, for the system's parsers to pull from:
// one output pin "Output" of MEDIATYPE_Stream (with the subtype the stream's check bytes name) whose
// IAsyncReader reads a StreamSpool. Length tells what arrived so far against the total, an estimate
// (VFW_S_ESTIMATED) while the stream's length is unknown; a read of bytes that have not arrived waits for
// them; the end of the stream ends every read there (S_FALSE, short). Each graph gets a filter of its own
// over the same spool, which the filters share.
//
// Threads: the connection comes from the application's thread; the reads (SyncRead, Request, WaitForNext)
// from the parser's threads. Requests wait in a queue of their own and are read in WaitForNext, so Request
// never waits for the stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "baseclasses/AsyncOutputPin.h"
#include "baseclasses/BaseFilter.h"
#include "baseclasses/MediaType.h"
#include "platform/ComPtr.h"
#include "tools/scrivane-encode/input/StreamSpool.h"

namespace scrivane_encode {

class StreamSourceFilter;

// The pin's IAsyncReader (its IUnknown is the pin's).
class SpoolReader : public CAsyncReaderBase {
public:
    SpoolReader(CBasePin* pin, std::shared_ptr<StreamSpool> spool);

    // A sample's times are byte positions times 10^7, as the interface has them.
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) override;
    // Reads the oldest request once its bytes arrived; VFW_E_TIMEOUT leaves it queued. While flushing every
    // request comes back with VFW_E_WRONG_STATE.
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD milliseconds, IMediaSample** sample,
                                          DWORD_PTR* user) override;
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override;
    // S_OK, or S_FALSE when the stream ends before `length` bytes (the rest of the buffer is zeroed).
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    // S_OK with the stream's length once it is known, else VFW_S_ESTIMATED with what arrived as the total.
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

private:
    struct Pending {
        ComPtr<IMediaSample> sample;
        DWORD_PTR user;
    };
    // Reads the bytes a sample's times name into it, waiting up to `milliseconds`.
    HRESULT ReadSample(IMediaSample* sample, DWORD milliseconds);

    const std::shared_ptr<StreamSpool> spool_;
    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<Pending> pending_; // under queueLock_
    std::atomic<bool> flushing_{false};
};

// Offers MEDIATYPE_Stream with the subtype it was made with.
class StreamSourcePin : public CAsyncOutputPin {
public:
    StreamSourcePin(StreamSourceFilter* filter, CCritSec* lock, HRESULT* phr,
                    std::shared_ptr<StreamSpool> spool, const GUID& subtype);

protected:
    IAsyncReader* Reader() override { return &reader_; }
    const CMediaType* StreamType() const override { return &type_; }

private:
    CMediaType type_;
    SpoolReader reader_;
};

class StreamSourceFilter : public CBaseFilter {
public:
    // A new filter with one reference for the caller, or null when memory runs out.
    static StreamSourceFilter* Create(std::shared_ptr<StreamSpool> spool, const GUID& subtype);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

private:
    StreamSourceFilter(HRESULT* phr, std::shared_ptr<StreamSpool> spool, const GUID& subtype);

    CCritSec lock_;
    std::unique_ptr<StreamSourcePin> pin_;
};

} // namespace scrivane_encode
