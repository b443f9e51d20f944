// SPDX-License-Identifier: LGPL-2.1-or-later
// File Source (Async): the file opened once at Load, read with pread for every request.
#include "platform/linux/dshow/quartz/AsyncReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>

#include "platform/AnsiText.h"
#include "platform/linux/helpers/SourceTypes.h"
#include "platform/linux/helpers/paths.h"

namespace quartz {

namespace {

constexpr LONGLONG kUnitsPerByte = 10000000; // IAsyncReader's sample times: byte positions in 100 ns units

// Callers must pass errno before another call can change it. Errors without a case of their own, a
// failed read included, become ERROR_ACCESS_DENIED.
HRESULT ErrnoResult(int error) {
    switch (error) {
    case ENOENT:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
}

} // namespace

// Shared by Request and SyncReadAligned. It takes no lock: pread carries its own offset, so reads
// on several threads do not disturb each other's position.
HRESULT AsyncStream::ReadSample(IMediaSample* sample) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) {
        return hr;
    }
    // The sample's times are turned back into bytes: a start of 40960000000 is byte 4096, and a
    // stop of 81920000000 is byte 8192, which makes the length 4096.
    const LONGLONG position = start / kUnitsPerByte;
    LONGLONG length = stop / kUnitsPerByte - position;
    // The length is held against the sample's buffer size, since pread would otherwise write past
    // its end.
    if (position < 0 || length < 0 || length > sample->GetSize()) {
        return E_INVALIDARG;
    }
    const ssize_t got = pread(reader_->File(), buffer, size_t(length), off_t(position));
    if (got < 0) {
        return ErrnoResult(errno);
    }
    sample->SetActualDataLength(LONG(got));
    // The file ended early, so the stop time is pulled back to match. Asking for 8192 to 12288 in
    // a file of 10000 bytes reads 1808, and the stop becomes byte 10000 in time units.
    if (got < length) {
        REFERENCE_TIME end = (position + got) * kUnitsPerByte;
        sample->SetTime(&start, &end);
        return S_FALSE;
    }
    return S_OK;
}

// The read happens here, on the caller's thread, and only its outcome is queued. S_OK therefore
// means that the request was taken; an error from the read itself comes out of WaitForNext.
HRESULT STDMETHODCALLTYPE AsyncStream::Request(IMediaSample* sample, DWORD_PTR user) {
    if (!sample) {
        return E_POINTER;
    }
    {
        // The lock is dropped before the read, so a slow disk does not hold up WaitForNext or
        // BeginFlush.
        std::lock_guard<std::mutex> lock(queueLock_);
        if (flushing_) {
            return VFW_E_WRONG_STATE;
        }
    }
    const HRESULT result = ReadSample(sample);
    std::lock_guard<std::mutex> lock(queueLock_);
    // The queue holds its own reference to the sample until WaitForNext passes it on.
    done_.push_back(Done{ComPtr<IMediaSample>(sample), user, result});
    queueChanged_.notify_all();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AsyncStream::WaitForNext(DWORD milliseconds, IMediaSample** sample,
                                                   DWORD_PTR* user) {
    if (!sample || !user) {
        return E_POINTER;
    }
    *sample = nullptr;
    *user = 0;
    std::unique_lock<std::mutex> lock(queueLock_);
    const auto ready = [this] { return !done_.empty() || flushing_; };
    // INFINITE needs its own branch: as a number of milliseconds it would be a wait of about 49.7
    // days.
    if (milliseconds == INFINITE) {
        queueChanged_.wait(lock, ready);
    } else if (!queueChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return VFW_E_TIMEOUT;
    }
    // The wait also ends when a flush begins, so the queue may be empty here.
    if (done_.empty()) {
        return VFW_E_WRONG_STATE;
    }
    // Results leave in the order they were queued, and the queue's reference goes to the caller
    // along with the sample.
    Done next = std::move(done_.front());
    done_.pop_front();
    *sample = next.sample.Detach();
    *user = next.user;
    // A flush does not drop queued samples. They are still handed back, with VFW_E_WRONG_STATE in
    // place of a successful result, while a failed read keeps its own error. The caller thus gets
    // a sample to release even with a failure code.
    return flushing_ && SUCCEEDED(next.result) ? VFW_E_WRONG_STATE : next.result;
}

HRESULT STDMETHODCALLTYPE AsyncStream::SyncReadAligned(IMediaSample* sample) {
    return sample ? ReadSample(sample) : E_POINTER;
}

// Reads until the request is filled, since pread may return less than asked. At the end of the
// file it returns S_FALSE with the bytes read so far in the buffer, and a length of 0 gives S_OK
// without reading.
HRESULT STDMETHODCALLTYPE AsyncStream::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (!buffer) {
        return E_POINTER;
    }
    if (position < 0 || length < 0) {
        return E_INVALIDARG;
    }
    LONG done = 0;
    while (done < length) {
        const ssize_t got =
            pread(reader_->File(), buffer + done, size_t(length - done), off_t(position + done));
        // A signal interrupted the read before it moved a byte, so the same range is asked for
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ErrnoResult(errno);
        }
        if (got == 0) {
            return S_FALSE;
        }
        done += LONG(got);
    }
    return S_OK;
}

// The whole file can be read from the start, so both numbers are the same.
HRESULT STDMETHODCALLTYPE AsyncStream::Length(LONGLONG* total, LONGLONG* available) {
    if (!total || !available) {
        return E_POINTER;
    }
    *total = *available = reader_->Size();
    return S_OK;
}

// From here until EndFlush, Request turns new samples away. Waiting threads are woken, because an
// empty queue will not fill any more.
HRESULT STDMETHODCALLTYPE AsyncStream::BeginFlush() {
    std::lock_guard<std::mutex> lock(queueLock_);
    flushing_ = true;
    queueChanged_.notify_all();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AsyncStream::EndFlush() {
    std::lock_guard<std::mutex> lock(queueLock_);
    flushing_ = false;
    return S_OK;
}

AsyncOutputPin::AsyncOutputPin(AsyncReaderFilter* filter, CCritSec* lock, HRESULT* phr)
    : CAsyncOutputPin("async output", filter, lock, phr, WIDE("Output")), reader_(filter),
      stream_(this, filter) {}

// Null until a file is loaded, as the type is known only then.
const CMediaType* AsyncOutputPin::StreamType() const {
    return reader_->Loaded() ? &reader_->StreamType() : nullptr;
}

// Connecting is refused before Load, when there is no type to agree on with the other pin.
HRESULT AsyncOutputPin::CheckConnect(IPin* pin) {
    if (!reader_->Loaded()) {
        return E_UNEXPECTED;
    }
    return CBasePin::CheckConnect(pin);
}

// The constructor reports failures through `*phr`, so a returned filter is usable only if that
// holds a success code.
CUnknown* WINAPI AsyncReaderFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) AsyncReaderFilter(outer, phr);
    if (!filter) {
        *phr = E_OUTOFMEMORY;
    }
    return filter;
}

AsyncReaderFilter::AsyncReaderFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("File Source (Async)", outer, &lock_, CLSID_AsyncReader, phr) {
    // The pin works under the filter's own lock. The allocation does not throw, so the null check
    // below turns a lack of memory into an error code.
    pin_.reset(new (std::nothrow) AsyncOutputPin(this, &lock_, phr));
    if (!pin_) {
        *phr = E_OUTOFMEMORY;
    }
}

AsyncReaderFilter::~AsyncReaderFilter() = default;

HRESULT STDMETHODCALLTYPE AsyncReaderFilter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    // Only IFileSourceFilter is added here; other interfaces are left to the base class.
    if (IsEqualIID(riid, IID_IFileSourceFilter)) {
        if (!object) {
            return E_POINTER;
        }
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

CBasePin* AsyncReaderFilter::GetPin(int index) {
    // The filter has a single pin, so an index other than 0 gives null.
    return index == 0 ? pin_.get() : nullptr;
}

// A filter loads one file in its life; a second call gives E_UNEXPECTED. The file and type are
// prepared in locals and stored at the end, with `file_` last, because its being open is what
// marks the filter as loaded. After a failure Load can be called again.
HRESULT STDMETHODCALLTYPE AsyncReaderFilter::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) {
    if (!fileName) {
        return E_POINTER;
    }
    CAutoLock lock(&lock_);
    if (file_.IsOpen()) {
        return E_UNEXPECTED;
    }
    const std::string host = platform::HostPathFromWindows(AnsiFromWide(fileName).c_str());
    if (host.empty()) {
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    platform::FileDescriptor file(open(host.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!file.IsOpen() || fstat(file.Get(), &status) != 0) {
        return ErrnoResult(errno);
    }
    // open with O_RDONLY also succeeds on a directory, so the kind of file has to be checked
    // separately.
    if (!S_ISREG(status.st_mode)) {
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    CMediaType streamType(&MEDIATYPE_Stream);
    // A type given by the caller is taken as it is. Otherwise the file is examined, and if nothing
    // matches the type stays a plain MEDIATYPE_Stream.
    if (type) {
        streamType.SetType(&type->majortype);
        streamType.SetSubtype(&type->subtype);
    } else {
        platform::SourceType found;
        if (platform::FindSourceType(host, &found)) {
            streamType.SetType(&found.majorType);
            streamType.SetSubtype(&found.subtype);
        }
    }
    // An exception must not cross the COM interface, so running out of memory while copying the
    // name becomes a result code.
    try {
        name_ = fileName;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    type_ = streamType;
    size_ = LONGLONG(status.st_size);
    file_ = std::move(file);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AsyncReaderFilter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
    if (!fileName) {
        return E_POINTER;
    }
    CAutoLock lock(&lock_);
    *fileName = nullptr;
    if (!file_.IsOpen()) {
        return E_FAIL;
    }
    // The count includes the terminating null: a name of five characters takes (5 + 1) * 2 = 12
    // bytes. The caller frees the copy with CoTaskMemFree.
    const size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*fileName) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*fileName, name_.c_str(), bytes);
    if (type) {
        const HRESULT hr = CopyMediaType(type, &type_);
        if (FAILED(hr)) {
            // On failure the caller is given neither output, so the name copied above is freed and
            // the pointer cleared.
            CoTaskMemFree(*fileName);
            *fileName = nullptr;
            return hr;
        }
    }
    return S_OK;
}

} // namespace quartz
