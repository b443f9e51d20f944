// SPDX-License-Identifier: LGPL-2.1-or-later
// File Source (Async), CLSID_AsyncReader: a filter with one output pin "Output" that offers a file as a byte
// stream (MEDIATYPE_Stream, the subtype the file was loaded as) through IAsyncReader, for a parser
// downstream to pull from. IFileSourceFilter::Load names and opens the file.
//
// Threads: Load and the connection come from the application's thread; the reads (SyncRead, Request,
// WaitForNext) from the parser's streaming thread. The file is read with pread, so reads at any position
// need no lock; the queue of requests has its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "baseclasses/AsyncOutputPin.h"
#include "baseclasses/BaseFilter.h"
#include "baseclasses/MediaType.h"
#include "platform/linux/helpers/FileDescriptor.h"

namespace quartz {

class AsyncOutputPin;
class AsyncReaderFilter;

// The pin's IAsyncReader (its IUnknown is the pin's, the filter's count).
class AsyncStream : public CAsyncReaderBase {
public:
    AsyncStream(CBasePin* pin, AsyncReaderFilter* reader) : CAsyncReaderBase(pin), reader_(reader) {}

    // A sample's times are byte positions times 10^7, as the interface has them; requests are read when
    // they are made and handed back in order.
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) override;
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD milliseconds, IMediaSample** sample,
                                          DWORD_PTR* user) override;
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override;
    // S_OK, or S_FALSE when the file ends before `length` bytes.
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override;
    // While flushing, requests are refused and WaitForNext hands back what is queued, then fails.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

private:
    struct Done {
        ComPtr<IMediaSample> sample;
        DWORD_PTR user;
        HRESULT result;
    };
    HRESULT ReadSample(IMediaSample* sample);

    AsyncReaderFilter* const reader_; // no reference held
    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<Done> done_;
    bool flushing_ = false;
};

// Offers the stream type the file was loaded as.
class AsyncOutputPin : public CAsyncOutputPin {
public:
    AsyncOutputPin(AsyncReaderFilter* filter, CCritSec* lock, HRESULT* phr);

    // The file must be loaded before the pin connects.
    HRESULT CheckConnect(IPin* pin) override;

protected:
    IAsyncReader* Reader() override { return &stream_; }
    const CMediaType* StreamType() const override;

private:
    AsyncReaderFilter* const reader_; // no reference held: the filter owns the pin
    AsyncStream stream_;
};

class AsyncReaderFilter : public CBaseFilter, public IFileSourceFilter {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    ~AsyncReaderFilter() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    // IFileSourceFilter. Load opens the file once (E_UNEXPECTED for a second Load); the type's major type
    // and subtype become the pin's, MEDIATYPE_Stream with the subtype of the file's check bytes when the
    // type is null. The Win32 error of a file that does not open, as an HRESULT.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    int File() const { return file_.Get(); }
    LONGLONG Size() const { return size_; }
    const CMediaType& StreamType() const { return type_; }
    bool Loaded() const { return file_.IsOpen(); }

private:
    AsyncReaderFilter(LPUNKNOWN outer, HRESULT* phr);

    CCritSec lock_;
    std::unique_ptr<AsyncOutputPin> pin_;
    platform::FileDescriptor file_;
    LONGLONG size_ = 0;
    std::basic_string<WCHAR> name_;
    CMediaType type_;
};

} // namespace quartz
