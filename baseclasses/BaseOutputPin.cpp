// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseOutputPin: allocator agreement and delivery to the downstream pin.
#include "baseclasses/BaseOutputPin.h"

#include "baseclasses/MemAllocator.h"

CBaseOutputPin::CBaseOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IMemInputPin> input;
    if (FAILED(pin->QueryInterface(IID_IMemInputPin, input.ReceiveVoid()))) {
        return VFW_E_NO_TRANSPORT;
    }
    m_pInputPin = input;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    if (!m_pInputPin) {
        return VFW_E_NO_TRANSPORT;
    }
    return DecideAllocator(m_pInputPin.Get(), m_pAllocator.Receive());
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator.Reset();
    }
    m_pInputPin.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::OfferAllocator(IMemInputPin* pin, IMemAllocator* allocator,
                                       const ALLOCATOR_PROPERTIES& wanted) {
    ALLOCATOR_PROPERTIES request = wanted;
    HRESULT hr = DecideBufferSize(allocator, &request);
    if (FAILED(hr)) {
        return hr;
    }
    return pin->NotifyAllocator(allocator, FALSE);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    // The downstream pin's wishes are a starting point; a pin without any answers E_NOTIMPL.
    ALLOCATOR_PROPERTIES wanted = {};
    pin->GetAllocatorRequirements(&wanted);
    if (wanted.cbAlign == 0) {
        wanted.cbAlign = 1;
    }

    ComPtr<IMemAllocator> candidate;
    if (SUCCEEDED(pin->GetAllocator(candidate.Receive())) && candidate &&
        SUCCEEDED(OfferAllocator(pin, candidate.Get(), wanted))) {
        *allocator = candidate.Detach();
        return S_OK;
    }
    candidate.Reset();
    HRESULT hr = CreateMemoryAllocator(candidate.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    hr = OfferAllocator(pin, candidate.Get(), wanted);
    if (FAILED(hr)) {
        return hr;
    }
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Decommit();
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() {
    return E_UNEXPECTED;
}
HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() {
    return E_UNEXPECTED;
}
HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() {
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
    if (!m_pAllocator) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!m_pInputPin) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->NewSegment(start, stop, rate);
}
