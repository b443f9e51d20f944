// SPDX-License-Identifier: LGPL-2.1-or-later
// CMediaSample: one buffer of an allocator, with IMediaSample2. Its reference count belongs to whoever got
// it from GetBuffer; when the count drops to 0 the sample goes back to its allocator (ReleaseBuffer), which
// owns the sample and its memory.
#pragma once

#include "platform/dshow.h"

class CMediaSample : public IMediaSample2 {
public:
    // The buffer belongs to the allocator. The sample starts with no reference.
    CMediaSample(LPCSTR name, IMemAllocator* allocator, HRESULT* phr, BYTE* buffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // At 0 the properties are cleared and the sample goes back to the allocator.
    ULONG STDMETHODCALLTYPE Release() override;

    // IMediaSample
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    LONG STDMETHODCALLTYPE GetSize() override;
    // S_OK with both times; VFW_S_NO_STOP_TIME with the start only (stop = start + 1);
    // VFW_E_SAMPLE_TIME_NOT_SET without times.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    // A null start clears both times; a null stop keeps the start only.
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override;
    // VFW_E_BUFFER_OVERFLOW beyond the buffer's size, E_INVALIDARG below 0.
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
    // S_FALSE and null when the sample brings no new type; else a CreateMediaType copy.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
    // A null type clears the type-changed mark.
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
    // VFW_E_MEDIA_TIME_NOT_SET without media times.
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    // A null start clears the media times.
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

    // IMediaSample2: the first `size` bytes of the properties record. SetProperties needs the record up to
    // and including pMediaType; the buffer pointer and size cannot be changed.
    HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) override;
    HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) override;

    // For the allocator: points the sample at another buffer; clears the properties.
    void SetPointer(BYTE* buffer, LONG length);
    void ClearProperties();
    // For the allocator handing the sample out: one reference for the caller.
    void SetFirstReference() { m_cRef = 1; }

private:
    IMemAllocator* const m_pAllocator; // no reference held: the allocator owns the sample
    BYTE* m_pBuffer;
    LONG m_cbBuffer;
    LONG m_lActual;
    DWORD m_dwFlags; // AM_SAMPLE_* bits
    DWORD m_dwTypeSpecificFlags;
    DWORD m_dwStreamId;
    REFERENCE_TIME m_Start;
    REFERENCE_TIME m_End;
    LONGLONG m_MediaStart;
    LONGLONG m_MediaEnd;
    bool m_mediaTimesValid;
    AM_MEDIA_TYPE* m_pMediaType; // from CreateMediaType; the sample owns it
    volatile LONG m_cRef;
};
