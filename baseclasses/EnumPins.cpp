// SPDX-License-Identifier: LGPL-2.1-or-later
// CEnumPins: the filter's pins, one reference each.
#include "baseclasses/EnumPins.h"

#include <new>

#include "baseclasses/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, int position, LONG version)
    : m_pFilter(filter), m_position(position), m_version(version < 0 ? filter->GetPinVersion() : version) {
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() {
    m_pFilter->Release();
}

HRESULT STDMETHODCALLTYPE CEnumPins::QueryInterface(REFIID riid, void** object) {
    return QueryOwn(riid, IID_IEnumPins, object);
}

bool CEnumPins::OutOfSync() const {
    return m_version != m_pFilter->GetPinVersion();
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins || (!fetched && count != 1)) {
        return E_POINTER;
    }
    if (fetched) {
        *fetched = 0;
    }
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG done = 0;
    int total = m_pFilter->GetPinCount();
    while (done < count && m_position < total) {
        CBasePin* pin = m_pFilter->GetPin(m_position++);
        if (!pin) {
            continue;
        }
        pin->AddRef();
        pins[done++] = pin;
    }
    if (fetched) {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    int total = m_pFilter->GetPinCount();
    if (count > static_cast<ULONG>(total - m_position)) {
        m_position = total;
        return S_FALSE;
    }
    m_position += static_cast<int>(count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
    m_version = m_pFilter->GetPinVersion();
    m_position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** clone) {
    if (!clone) {
        return E_POINTER;
    }
    if (OutOfSync()) {
        *clone = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* copy = new (std::nothrow) CEnumPins(m_pFilter, m_position, m_version);
    if (!copy) {
        *clone = nullptr;
        return E_OUTOFMEMORY;
    }
    *clone = copy;
    return S_OK;
}
