// SPDX-License-Identifier: LGPL-2.1-or-later
// CEnumMediaTypes: the pin's own types, as CreateMediaType copies.
#include "baseclasses/EnumMediaTypes.h"

#include <new>

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, int position, LONG version)
    : m_pPin(pin), m_position(position), m_version(version < 0 ? pin->GetMediaTypeVersion() : version) {
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() {
    m_pPin->Release();
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::QueryInterface(REFIID riid, void** object) {
    return QueryOwn(riid, IID_IEnumMediaTypes, object);
}

bool CEnumMediaTypes::OutOfSync() {
    return m_version != m_pPin->GetMediaTypeVersion();
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types || (!fetched && count != 1)) {
        return E_POINTER;
    }
    if (fetched) {
        *fetched = 0;
    }
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG done = 0;
    while (done < count) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_position, &type) != S_OK) {
            break;
        }
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy) {
            for (ULONG i = 0; i < done; ++i) {
                DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        ++m_position;
        types[done++] = copy;
    }
    if (fetched) {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    for (; count > 0; --count) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_position, &type) != S_OK) {
            return S_FALSE;
        }
        ++m_position;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
    m_version = m_pPin->GetMediaTypeVersion();
    m_position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** clone) {
    if (!clone) {
        return E_POINTER;
    }
    if (OutOfSync()) {
        *clone = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* copy = new (std::nothrow) CEnumMediaTypes(m_pPin, m_position, m_version);
    if (!copy) {
        *clone = nullptr;
        return E_OUTOFMEMORY;
    }
    *clone = copy;
    return S_OK;
}
