// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseObject's module-wide object count and CUnknown's non-delegating IUnknown.
#include "baseclasses/Unknown.h"

namespace {

volatile LONG g_objectsActive = 0;

} // namespace

CBaseObject::CBaseObject(LPCSTR name) : m_pName(name) {
    InterlockedIncrement(&g_objectsActive);
}

CBaseObject::~CBaseObject() {
    InterlockedDecrement(&g_objectsActive);
}

LONG CBaseObject::ObjectsActive() {
    return InterlockedCompareExchange(&g_objectsActive, 0, 0);
}

CUnknown::CUnknown(LPCSTR name, LPUNKNOWN outer)
    : CBaseObject(name), m_cRef(0), m_nonDelegating(*this), m_pUnknown(outer ? outer : &m_nonDelegating) {}

CUnknown::CUnknown(LPCSTR name, LPUNKNOWN outer, HRESULT* /*phr*/) : CUnknown(name, outer) {}

CUnknown::~CUnknown() = default;

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(&m_nonDelegating, object);
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        // A destructor that hands out and releases references to itself must not come back here.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = unknown;
    unknown->AddRef();
    return S_OK;
}
