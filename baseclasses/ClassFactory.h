// The class factory that DllGetClassObject hands out for one entry of the factory table. Its objects and
// its locks count towards DllCanUnloadNow.
#pragma once

#include "baseclasses/FactoryTemplate.h"
#include "baseclasses/Unknown.h"

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    // The template must outlive the factory (it is the module's constant table). The count starts at 0.
    explicit CClassFactory(const CFactoryTemplate* classTemplate);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // E_POINTER for a null result, E_NOINTERFACE for an outer object with any interface but IUnknown;
    // otherwise the creation function's object answers the interface, or its failure is returned.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    // The module's lock count from LockServer, from any thread.
    static LONG LocksHeld();

private:
    const CFactoryTemplate* m_pTemplate;
    volatile LONG m_cRef;
};
