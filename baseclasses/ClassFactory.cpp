// SPDX-License-Identifier: LGPL-2.1-or-later
// The class factory of one factory-table entry, and the module's server lock count.
#include "baseclasses/ClassFactory.h"

#include <new>

#include "platform/ComGuard.h"

namespace {

volatile LONG g_serverLocks = 0;

} // namespace

CClassFactory::CClassFactory(const CFactoryTemplate* classTemplate)
    : CBaseObject("class factory"), m_pTemplate(classTemplate) {}

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID riid, void** object) {
    return QueryOwn(riid, IID_IClassFactory, object);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // An aggregated object can only be handed to its outer object through its own IUnknown.
    if (outer && !IsEqualIID(riid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    CUnknown* created = nullptr;
    // A constructor's own allocations (names, tables) throw even under new (std::nothrow).
    const HRESULT constructed = GuardedCall([&] {
        created = m_pTemplate->CreateInstance(outer, &hr);
        return S_OK;
    });
    if (FAILED(constructed)) {
        return constructed;
    }
    if (!created) {
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete created;
        return hr;
    }
    // The reference held across the query keeps the object alive, and frees it if the query fails.
    created->NonDelegatingAddRef();
    hr = created->NonDelegatingQueryInterface(riid, object);
    created->NonDelegatingRelease();
    return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&g_serverLocks);
    } else {
        InterlockedDecrement(&g_serverLocks);
    }
    return S_OK;
}

LONG CClassFactory::LocksHeld() {
    return InterlockedCompareExchange(&g_serverLocks, 0, 0);
}
