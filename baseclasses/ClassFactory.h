// SPDX-License-Identifier: LGPL-2.1-or-later
// The class factory that DllGetClassObject hands out for one entry of the factory table. Its objects and
// its locks count towards DllCanUnloadNow.
#pragma once

#include "baseclasses/FactoryTemplate.h"
#include "baseclasses/Unknown.h"
#include "platform/ComObject.h"

class CClassFactory final : public SingleInterfaceObject<IClassFactory>, public CBaseObject {
public:
    // The template must outlive the factory (it is the module's constant table). The count starts at 1,
    // the creator's.
    explicit CClassFactory(const CFactoryTemplate* classTemplate);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    // E_POINTER for a null result, E_NOINTERFACE for an outer object with any interface but IUnknown;
    // otherwise the creation function's object answers the interface, or its failure is returned.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    // The module's lock count from LockServer, from any thread.
    static LONG LocksHeld();

private:
    const CFactoryTemplate* m_pTemplate;
};
