// SPDX-License-Identifier: LGPL-2.1-or-later
// An in-process COM server for the tests: one class whose objects answer IUnknown and IPersist, counted so
// that DllCanUnloadNow agrees to go only when none is left and the server is not locked.
#include <atomic>
#include <new>

#include "tests/platform/com/TestServer.h"

namespace {

std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

class TestObject final : public IPersist {
public:
    TestObject() { ++liveObjects; }
    ~TestObject() { --liveObjects; }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPersist)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IPersist*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    STDMETHODIMP GetClassID(CLSID* classId) override {
        if (!classId) {
            return E_POINTER;
        }
        *classId = kTestObjectClass;
        return S_OK;
    }

private:
    std::atomic<ULONG> references_{1};
};

// One static class object; its references do not keep the module loaded, LockServer does.
class TestFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* created = new (std::nothrow) TestObject;
        if (!created) {
            return E_OUTOFMEMORY;
        }
        const HRESULT result = created->QueryInterface(riid, object);
        created->Release();
        return result;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        serverLocks += lock ? 1 : -1;
        return S_OK;
    }
};

TestFactory factory;

} // namespace

extern "C" DECLSPEC_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                    void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualCLSID(clsid, kTestObjectClass)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(riid, object);
}

extern "C" DECLSPEC_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}
