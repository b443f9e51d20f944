// The filter object: creation, interface routing, the writer flag, IEncoderConfig and the run control
// handed to the pin, and the lifetime that finishes an open run. The file sink is in FileSink.cpp.
#include "filter/WriterFilterObject.h"

#include <new>

#include "filter/AudioInputPin.h"
#include "filter/WriterFilter.h"

CUnknown* WINAPI WriterFilterObject::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* object = new (std::nothrow) WriterFilterObject(outer, phr);
    if (!object) {
        *phr = E_OUTOFMEMORY;
    }
    return object;
}

WriterFilterObject::WriterFilterObject(LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(nullptr, outer), runControl(encodingLock, *this) {
    filter.reset(new (std::nothrow) WriterFilter(this, GetOwner(), &filterLock, phr));
    if (!filter) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    pin.reset(new (std::nothrow) AudioInputPin(this, filter.get(), &filterLock, &encodingLock, phr));
    if (!pin) {
        *phr = E_OUTOFMEMORY;
    }
}

WriterFilterObject::~WriterFilterObject() {
    // The graph may never have stopped the filter: the file is finished all the same.
    StopEncoding();
    pin.reset();
    filter.reset();
    positionPassThrough.reset();
    outputFileName.reset();
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    // Under the filter lock, so the pass-through and the clock are made at most once.
    CAutoLock lock(&filterLock);
    if (IsEqualIID(riid, IID_IWriterFlag)) {
        return GetInterface(static_cast<IWriterFlag*>(this), object);
    }
    if (IsEqualIID(riid, IID_IFileSinkFilter)) {
        return GetInterface(static_cast<IFileSinkFilter*>(this), object);
    }
    if (IsEqualIID(riid, IID_IEncoderConfig)) {
        return GetInterface(static_cast<IEncoderConfig*>(this), object);
    }
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IPersist)) {
        return filter->NonDelegatingQueryInterface(riid, object);
    }
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        return QueryPositionInterface(riid, object);
    }
    if (IsEqualIID(riid, IID_IReferenceClock)) {
        return pin->NonDelegatingQueryInterface(riid, object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT WriterFilterObject::QueryPositionInterface(REFIID riid, void** object) {
    if (!positionPassThrough) {
        HRESULT hr = S_OK;
        std::unique_ptr<CPosPassThru> made(
            new (std::nothrow) CPosPassThru(nullptr, GetOwner(), &hr, static_cast<IPin*>(pin.get())));
        if (!made) {
            *object = nullptr;
            return E_OUTOFMEMORY;
        }
        // A failed pass-through is not kept: the next request tries again.
        if (FAILED(hr)) {
            *object = nullptr;
            return hr;
        }
        positionPassThrough = std::move(made);
    }
    return positionPassThrough->NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetWriterFlag(DWORD value) {
    CAutoLock lock(&filterLock);
    writerFlag = static_cast<BYTE>(value & 0xFF);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetEncoderSettings(EncoderSettings* settings) {
    return runControl.SetEncoderSettings(settings);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetOutputFormatOverride(OutputFormatOverride* formatOverride) {
    return runControl.SetOutputFormatOverride(formatOverride);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::Reserved(void*) {
    return E_NOTIMPL;
}

HRESULT WriterFilterObject::StartEncoding(const WAVEFORMATEX* input) {
    // The name is read under the lock under which SetFileName replaces it.
    CAutoLock lock(&encodingLock);
    return runControl.StartEncoding(input, outputFileName.get());
}

HRESULT WriterFilterObject::WriteAudio(const BYTE* data, DWORD length) {
    return runControl.WriteAudio(data, length);
}

HRESULT WriterFilterObject::StopEncoding() {
    return runControl.StopEncoding();
}

void WriterFilterObject::NotifyEncodingEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    filter->NotifyEvent(code, param1, param2);
}
