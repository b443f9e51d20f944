// SPDX-License-Identifier: LGPL-2.1-or-later
// CBasePin: the connection protocol, the connection's media type and the pin's identity.
#include "baseclasses/BasePin.h"

#include <new>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/EnumMediaTypes.h"

CBasePin::CBasePin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* /*phr*/, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_name(pinName ? pinName : std::basic_string<WCHAR>()), m_dir(direction),
      m_pLock(lock), m_pFilter(filter), m_tStart(0), m_tStop(INT64_MAX), m_dRate(1.0), m_pQSink(nullptr),
      m_typeVersion(1) {}

CBasePin::~CBasePin() = default;

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IPin)) {
        *object = static_cast<IPin*>(this);
    } else if (IsEqualIID(riid, IID_IQualityControl)) {
        *object = static_cast<IQualityControl*>(this);
    } else {
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() {
    return m_pFilter->AddRef();
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

bool CBasePin::IsStopped() const {
    return m_pFilter->IsStopped();
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) {
        return E_POINTER;
    }
    // The connecting side proposes the types and the allocator: that is always the output pin.
    if (m_dir != PINDIR_OUTPUT) {
        return VFW_E_INVALID_DIRECTION;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    CMediaType partial;
    if (type) {
        HRESULT hr = partial.Set(*type);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (type && !partial.IsPartiallySpecified()) {
        return AttemptConnection(receivePin, &partial);
    }
    // The receiving pin's preferences first, then ours.
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    IPin* sides[] = {receivePin, this};
    for (IPin* side : sides) {
        ComPtr<IEnumMediaTypes> types;
        if (FAILED(side->EnumMediaTypes(types.Receive())) || !types) {
            continue;
        }
        HRESULT hr = TryMediaTypes(receivePin, &partial, types.Get());
        if (SUCCEEDED(hr)) {
            return hr;
        }
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) {
            result = hr;
        }
    }
    return result;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) {
            return result;
        }
        CMediaType candidate;
        HRESULT hr = candidate.Set(*next);
        DeleteMediaType(next);
        if (FAILED(hr)) {
            return hr;
        }
        if (!candidate.MatchesPartial(partial)) {
            continue;
        }
        hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr)) {
            return hr;
        }
    }
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = AcceptMediaType(type);
    if (hr != S_OK) {
        BreakConnect();
        return hr;
    }
    m_Connected.Assign(receivePin);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(this, type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) {
                return S_OK;
            }
            receivePin->Disconnect();
        }
    }
    m_Connected.Reset();
    m_mt.Reset();
    BreakConnect();
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered;
    hr = offered.Set(*type);
    if (SUCCEEDED(hr)) {
        hr = AcceptMediaType(&offered);
    }
    if (SUCCEEDED(hr)) {
        m_Connected.Assign(connector);
        hr = SetMediaType(&offered);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(connector);
        }
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        m_Connected.Reset();
        m_mt.Reset();
    }
    BreakConnect();
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
    if (!m_Connected) {
        return S_FALSE;
    }
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    m_Connected.Reset();
    m_mt.Reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *pin = m_Connected.CopyOut();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        *type = AM_MEDIA_TYPE();
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &m_mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) {
        return E_POINTER;
    }
    info->pFilter = m_pFilter;
    m_pFilter->AddRef();
    size_t length = m_name.copy(info->achName, MAX_PIN_NAME - 1);
    info->achName[length] = 0;
    info->dir = m_dir;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) {
        return E_POINTER;
    }
    *direction = m_dir;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
    if (!id) {
        return E_POINTER;
    }
    size_t bytes = (m_name.size() + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) {
        return E_OUTOFMEMORY;
    }
    m_name.copy(*id, m_name.size());
    (*id)[m_name.size()] = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) {
        return E_POINTER;
    }
    CMediaType offered;
    if (FAILED(offered.Set(*type))) {
        return E_OUTOFMEMORY;
    }
    return AcceptMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) {
        return E_POINTER;
    }
    auto* enumerator = new (std::nothrow) CEnumMediaTypes(this);
    if (!enumerator) {
        *types = nullptr;
        return E_OUTOFMEMORY;
    }
    *types = enumerator;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter* /*self*/, Quality /*quality*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* sink) {
    CAutoLock lock(m_pLock);
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION direction;
    HRESULT hr = pin->QueryDirection(&direction);
    if (FAILED(hr)) {
        return hr;
    }
    return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*receivePin*/) {
    return S_OK;
}

HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

HRESULT CBasePin::Active() {
    return S_OK;
}

HRESULT CBasePin::Inactive() {
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*start*/) {
    return S_OK;
}

HRESULT CBasePin::AcceptMediaType(const CMediaType* type) {
    const HRESULT hr = CheckMediaType(type);
    if (hr == S_OK) {
        return S_OK;
    }
    return SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    return m_mt.Set(*type);
}

HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*type*/) {
    return VFW_S_NO_MORE_ITEMS;
}

LONG CBasePin::GetMediaTypeVersion() {
    return m_typeVersion;
}

void CBasePin::IncrementTypeVersion() {
    InterlockedIncrement(&m_typeVersion);
}
