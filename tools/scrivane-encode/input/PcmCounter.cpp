// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/PcmCounter.h"

#include <cstring>
#include <new>

#include "platform/audio.h"

namespace scrivane_encode {

namespace {

// The counter is made by the tool itself, never through COM, so its class ID only names it.
// {4F955A9C-1134-41C1-9CAF-F86134D0492D}
const CLSID kPcmCounterClassId = {
    0x4f955a9c, 0x1134, 0x41c1, {0x9c, 0xaf, 0xf8, 0x61, 0x34, 0xd0, 0x49, 0x2d}};

} // namespace

bool IsIntegerPcm(const AM_MEDIA_TYPE& type) {
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || !IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) ||
        !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX)) {
        return false;
    }
    WAVEFORMATEX format;
    std::memcpy(&format, type.pbFormat, sizeof(format));
    if (format.nChannels == 0 || format.nBlockAlign == 0 || format.nAvgBytesPerSec == 0) {
        return false;
    }
    if (format.wFormatTag == WAVE_FORMAT_PCM) {
        return true;
    }
    if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) {
        return false;
    }
    WAVEFORMATEXTENSIBLE extensible;
    std::memcpy(&extensible, type.pbFormat, sizeof(extensible));
    return IsEqualGUID(extensible.SubFormat, MEDIASUBTYPE_PCM); // the same GUID as the PCM subformat
}

PcmCounterInput::PcmCounterInput(PcmCounter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("PCM counter input", filter, lock, phr, WIDE("In")), counter_(filter) {}

HRESULT PcmCounterInput::CheckMediaType(const CMediaType* type) {
    return IsIntegerPcm(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // The graph stops its filters from the last upstream: a sample that meets this one stopped is the end
    // of the stream, not a failure the source should report.
    if (hr == VFW_E_WRONG_STATE) {
        return S_FALSE;
    }
    if (hr != S_OK) {
        return hr;
    }
    hr = counter_->Output()->Deliver(sample);
    if (hr == S_OK) {
        const LONG length = sample->GetActualDataLength();
        counter_->AddPassed(length > 0 ? uint64_t(length) : 0);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::EndOfStream() {
    return counter_->Output()->DeliverEndOfStream();
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::BeginFlush() {
    const HRESULT hr = CBaseInputPin::BeginFlush();
    return FAILED(hr) ? hr : counter_->Output()->DeliverBeginFlush();
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::EndFlush() {
    const HRESULT hr = CBaseInputPin::EndFlush();
    return FAILED(hr) ? hr : counter_->Output()->DeliverEndFlush();
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                      double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    return counter_->Output()->DeliverNewSegment(start, stop, rate);
}

PcmCounterOutput::PcmCounterOutput(PcmCounter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("PCM counter output", filter, lock, phr, WIDE("Out")), counter_(filter) {}

HRESULT PcmCounterOutput::CheckMediaType(const CMediaType* type) {
    const PcmCounterInput* input = counter_->Input();
    return input->IsConnected() && *type == input->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PcmCounterOutput::GetMediaType(int position, CMediaType* type) {
    const PcmCounterInput* input = counter_->Input();
    if (!input->IsConnected()) {
        return E_UNEXPECTED;
    }
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    *type = input->CurrentMediaType();
    return S_OK;
}

HRESULT PcmCounterOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 1;
    request->cbBuffer = 4096;
    request->cbAlign = 1;
    request->cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual = {};
    return allocator->SetProperties(request, &actual);
}

PcmCounter::PcmCounter(HRESULT* phr) : CBaseFilter("PCM counter", nullptr, &lock_, kPcmCounterClassId, phr) {
    input_.reset(new (std::nothrow) PcmCounterInput(this, &lock_, phr));
    output_.reset(new (std::nothrow) PcmCounterOutput(this, &lock_, phr));
    if ((!input_ || !output_) && phr) {
        *phr = E_OUTOFMEMORY;
    }
}

PcmCounter::~PcmCounter() = default;

CBasePin* PcmCounter::GetPin(int index) {
    return index == 0 ? static_cast<CBasePin*>(input_.get()) : index == 1 ? output_.get() : nullptr;
}

} // namespace scrivane_encode
