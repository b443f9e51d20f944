// SPDX-License-Identifier: LGPL-2.1-or-later
// The audio input pin: acceptance, the run's opening and closing, the receive step and the clock.
#include "filter/AudioInputPin.h"

#include <cstring>
#include <new>

#include "filter/WriterFilter.h"
#include "filter/WriterFilterObject.h"
#include "platform/audio.h"

namespace {

// The part of a WAVEFORMATEX that acceptance reads (through wBitsPerSample), and the whole of it, which the
// run's start reads.
constexpr ULONG kAcceptedFormatBytes = 16;
constexpr ULONG kStartFormatBytes = sizeof(WAVEFORMATEX);

bool HasFormatBlock(const AM_MEDIA_TYPE& type) {
    return type.pbFormat != nullptr && type.cbFormat != 0;
}

} // namespace

AudioInputPin::AudioInputPin(WriterFilterObject* filterObject, WriterFilter* filter, CCritSec* filterLock,
                             CCritSec* encodingLock, HRESULT* phr)
    : CRenderedInputPin(nullptr, filter, filterLock, phr, WIDE("Input")), filterObject(filterObject),
      receiveLock(encodingLock) {}

AudioInputPin::~AudioInputPin() = default;

HRESULT STDMETHODCALLTYPE AudioInputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!IsEqualIID(riid, IID_IReferenceClock)) {
        return CRenderedInputPin::NonDelegatingQueryInterface(riid, object);
    }
    if (!object) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (!clockOwner) {
        HRESULT hr = S_OK;
        // The clock's IUnknown methods are the filter object's, as the filter's are.
        std::unique_ptr<SampleTimeClock> clock(new (std::nothrow)
                                                   SampleTimeClock(nullptr, m_pFilter->GetOwner(), &hr));
        if (!clock) {
            *object = nullptr;
            return E_OUTOFMEMORY;
        }
        if (FAILED(hr)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        clockOwner = std::move(clock);
        sampleClock.store(clockOwner.get());
    }
    return clockOwner->NonDelegatingQueryInterface(riid, object);
}

HRESULT AudioInputPin::CheckMediaType(const CMediaType* type) {
    if (!IsEqualGUID(*type->Type(), MEDIATYPE_Audio)) {
        return E_INVALIDARG;
    }
    // A block too short for the fields tested is refused rather than read beyond its end.
    if (!HasFormatBlock(*type) || type->FormatLength() < kAcceptedFormatBytes) {
        return E_INVALIDARG;
    }
    WAVEFORMATEX format = {};
    std::memcpy(&format, type->Format(), kAcceptedFormatBytes);
    if (format.wBitsPerSample < 8 || format.nChannels < 1 || format.nSamplesPerSec < 1) {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT AudioInputPin::SetMediaType(const CMediaType* type) {
    if (!HasFormatBlock(*type)) {
        return E_FAIL;
    }
    return CRenderedInputPin::SetMediaType(type);
}

HRESULT AudioInputPin::Active() {
    // The filter lock is held, so the connection type cannot change under us.
    const CMediaType& type = CurrentMediaType();
    if (!HasFormatBlock(type) || type.FormatLength() < kStartFormatBytes) {
        return E_FAIL;
    }
    const HRESULT hr = filterObject->StartEncoding(reinterpret_cast<const WAVEFORMATEX*>(type.Format()));
    if (FAILED(hr)) {
        return hr;
    }
    return CRenderedInputPin::Active();
}

HRESULT AudioInputPin::Inactive() {
    CAutoLock lock(receiveLock);
    filterObject->StopEncoding();
    if (SampleTimeClock* clock = sampleClock.load()) {
        clock->MarkIdle();
    }
    return CRenderedInputPin::Inactive();
}

HRESULT STDMETHODCALLTYPE AudioInputPin::EndOfStream() {
    CAutoLock lock(receiveLock);
    if (SampleTimeClock* clock = sampleClock.load()) {
        clock->RestartAtZero();
    }
    return CRenderedInputPin::EndOfStream();
}

HRESULT STDMETHODCALLTYPE AudioInputPin::EndFlush() {
    CAutoLock filterLock(m_pLock);
    CAutoLock lock(receiveLock);
    if (SampleTimeClock* clock = sampleClock.load()) {
        clock->MarkIdle();
    }
    CRenderedInputPin::EndFlush();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioInputPin::Receive(IMediaSample* sample) {
    if (!sample) {
        return E_POINTER;
    }
    CAutoLock lock(receiveLock);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // A sample without time stamps still carries audio: it is written, and the clock ignores it.
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) {
        data = nullptr;
    }
    const LONG length = sample->GetActualDataLength();
    if (length <= 0 || !data || (timed && stop <= start)) {
        return S_OK;
    }
    if (FAILED(filterObject->WriteAudio(data, static_cast<DWORD>(length)))) {
        filterObject->StopEncoding();
        return E_FAIL;
    }
    if (SampleTimeClock* clock = sampleClock.load()) {
        clock->AddSample(sample);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioInputPin::ReceiveCanBlock() {
    return S_FALSE;
}
