// SPDX-License-Identifier: LGPL-2.1-or-later
// The module entry points over the factory table: process attach and detach, DllGetClassObject and
// DllCanUnloadNow.
#include "baseclasses/Module.h"

#include <new>

#include "baseclasses/ClassFactory.h"

namespace {

HINSTANCE g_instance = nullptr;
DWORD g_platformVersion = 0;

void CallInitRoutines(const CFactoryTemplate* templates, int count, BOOL loading) {
    for (int i = 0; i < count; ++i) {
        if (templates[i].m_lpfnInit) {
            templates[i].m_lpfnInit(loading, templates[i].m_ClsID);
        }
    }
}

} // namespace

BOOL ModuleEntryPoint(const CFactoryTemplate* templates, int count, HINSTANCE instance, DWORD reason) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        g_platformVersion = GetVersion();
        g_instance = instance;
        CallInitRoutines(templates, count, TRUE);
        break;
    case DLL_PROCESS_DETACH:
        CallInitRoutines(templates, count, FALSE);
        break;
    default:
        break;
    }
    return TRUE;
}

HRESULT ModuleGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID classId, REFIID riid,
                             void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IClassFactory) && !IsEqualIID(riid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    for (int i = 0; i < count; ++i) {
        if (!templates[i].IsClassID(classId)) {
            continue;
        }
        auto* factory = new (std::nothrow) CClassFactory(&templates[i]);
        if (!factory) {
            return E_OUTOFMEMORY;
        }
        *object = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleCanUnloadNow() {
    return CClassFactory::LocksHeld() > 0 || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

HINSTANCE ModuleInstance() {
    return g_instance;
}

DWORD ModulePlatformVersion() {
    return g_platformVersion;
}
