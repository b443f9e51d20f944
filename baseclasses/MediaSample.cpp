// SPDX-License-Identifier: LGPL-2.1-or-later
// CMediaSample: the properties of one allocator buffer.
#include "baseclasses/MediaSample.h"

#include <cstddef>
#include <cstring>

#include "baseclasses/MediaType.h"

CMediaSample::CMediaSample(LPCSTR /*name*/, IMemAllocator* allocator, HRESULT* phr, BYTE* buffer, LONG length)
    : m_pAllocator(allocator), m_pBuffer(buffer), m_cbBuffer(length), m_lActual(length), m_dwFlags(0),
      m_dwTypeSpecificFlags(0), m_dwStreamId(AM_STREAM_MEDIA), m_Start(0), m_End(0), m_MediaStart(0),
      m_MediaEnd(0), m_mediaTimesValid(false), m_pMediaType(nullptr), m_cRef(0) {
    if (length < 0 && phr) {
        *phr = E_INVALIDARG;
    }
}

CMediaSample::~CMediaSample() {
    DeleteMediaType(m_pMediaType);
}

HRESULT STDMETHODCALLTYPE CMediaSample::QueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMediaSample) &&
        !IsEqualIID(riid, IID_IMediaSample2)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CMediaSample::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CMediaSample::Release() {
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        ClearProperties();
        // The allocator may free this sample before the call returns: nothing of it is touched after.
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(count);
}

void CMediaSample::ClearProperties() {
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    m_lActual = m_cbBuffer;
    m_mediaTimesValid = false;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}

void CMediaSample::SetPointer(BYTE* buffer, LONG length) {
    m_pBuffer = buffer;
    m_cbBuffer = length;
    ClearProperties();
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) {
        return E_POINTER;
    }
    *buffer = m_pBuffer;
    return S_OK;
}

LONG STDMETHODCALLTYPE CMediaSample::GetSize() {
    return m_cbBuffer;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (!start || !stop) {
        return E_POINTER;
    }
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *start = m_Start;
    if (!(m_dwFlags & AM_SAMPLE_STOPVALID)) {
        *stop = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = m_End;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (!start) {
        return S_OK;
    }
    m_Start = *start;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    if (stop) {
        m_End = *stop;
        m_dwFlags |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsSyncPoint() {
    return m_dwFlags & AM_SAMPLE_SPLICEPOINT ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetSyncPoint(BOOL syncPoint) {
    m_dwFlags = syncPoint ? m_dwFlags | AM_SAMPLE_SPLICEPOINT : m_dwFlags & ~AM_SAMPLE_SPLICEPOINT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsPreroll() {
    return m_dwFlags & AM_SAMPLE_PREROLL ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetPreroll(BOOL preroll) {
    m_dwFlags = preroll ? m_dwFlags | AM_SAMPLE_PREROLL : m_dwFlags & ~AM_SAMPLE_PREROLL;
    return S_OK;
}

LONG STDMETHODCALLTYPE CMediaSample::GetActualDataLength() {
    return m_lActual;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0) {
        return E_INVALIDARG;
    }
    if (length > m_cbBuffer) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_lActual = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) {
        return E_POINTER;
    }
    *type = nullptr;
    if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType) {
        return S_FALSE;
    }
    *type = CreateMediaType(m_pMediaType);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    if (!type) {
        return S_OK;
    }
    m_pMediaType = CreateMediaType(type);
    if (!m_pMediaType) {
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsDiscontinuity() {
    return m_dwFlags & AM_SAMPLE_DATADISCONTINUITY ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    m_dwFlags =
        discontinuity ? m_dwFlags | AM_SAMPLE_DATADISCONTINUITY : m_dwFlags & ~AM_SAMPLE_DATADISCONTINUITY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    if (!start || !stop) {
        return E_POINTER;
    }
    if (!m_mediaTimesValid) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *start = m_MediaStart;
    *stop = m_MediaEnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
    if (!start) {
        m_mediaTimesValid = false;
        return S_OK;
    }
    if (!stop) {
        return E_POINTER;
    }
    m_MediaStart = *start;
    m_MediaEnd = *stop;
    m_mediaTimesValid = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetProperties(DWORD size, BYTE* properties) {
    if (!properties) {
        return E_POINTER;
    }
    AM_SAMPLE2_PROPERTIES record = {};
    record.cbData = size < sizeof(record) ? size : static_cast<DWORD>(sizeof(record));
    record.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    record.dwSampleFlags = m_dwFlags;
    record.lActual = m_lActual;
    record.tStart = m_Start;
    record.tStop = m_End;
    record.dwStreamId = m_dwStreamId;
    record.pMediaType = m_dwFlags & AM_SAMPLE_TYPECHANGED ? m_pMediaType : nullptr;
    record.pbBuffer = m_pBuffer;
    record.cbBuffer = m_cbBuffer;
    std::memcpy(properties, &record, record.cbData);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
    if (!properties) {
        return E_POINTER;
    }
    if (size < offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer)) {
        return E_INVALIDARG;
    }
    AM_SAMPLE2_PROPERTIES record = {};
    std::memcpy(&record, properties, size < sizeof(record) ? size : sizeof(record));
    if (record.lActual < 0 || record.lActual > m_cbBuffer) {
        return E_INVALIDARG;
    }
    if (record.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
        HRESULT hr = SetMediaType(record.pMediaType);
        if (FAILED(hr)) {
            return hr;
        }
    } else {
        SetMediaType(nullptr);
    }
    // SetMediaType has settled the type-changed mark.
    m_dwFlags = (record.dwSampleFlags & ~DWORD(AM_SAMPLE_TYPECHANGED)) | (m_dwFlags & AM_SAMPLE_TYPECHANGED);
    m_dwTypeSpecificFlags = record.dwTypeSpecificFlags;
    m_lActual = record.lActual;
    m_Start = record.tStart;
    m_End = record.tStop;
    m_dwStreamId = record.dwStreamId;
    return S_OK;
}
