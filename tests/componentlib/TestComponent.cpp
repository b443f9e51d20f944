// SPDX-License-Identifier: LGPL-2.1-or-later
// A component module for the instantiation tests: two classes whose objects report the module's file, and
// entry points that count their calls. Built in variants without "DllGetClassObject"
// (TEST_COMPONENT_NO_CLASS_OBJECT) and without "DllCanUnloadNow" (TEST_COMPONENT_NO_CAN_UNLOAD).
#include "tests/componentlib/TestComponent.h"

using namespace componentlib_test;

namespace {

HINSTANCE module = nullptr;
TestComponentCounters counters = {};

class TestObject : public ITestObject {
public:
    TestObject() { InterlockedIncrement(&counters.liveObjects); }
    virtual ~TestObject() { InterlockedDecrement(&counters.liveObjects); }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kTestObjectInterface)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<ITestObject*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&references);
        if (left == 0) {
            delete this;
        }
        return left;
    }
    STDMETHODIMP GetModulePath(char* buffer, DWORD size) override {
        return GetModuleFileNameA(module, buffer, size) != 0 ? S_OK : E_FAIL;
    }

private:
    LONG references = 0;
};

// One factory for both classes; it lives as long as the module, so its count is not kept.
class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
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
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        TestObject* created = new TestObject;
        created->AddRef();
        HRESULT hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

#ifndef TEST_COMPONENT_NO_CLASS_OBJECT
Factory factory;
#endif

} // namespace

extern "C" DECLSPEC_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
    }
    return TRUE;
}

extern "C" DECLSPEC_EXPORT TestComponentCounters* WINAPI GetTestComponentCounters() {
    return &counters;
}

#ifndef TEST_COMPONENT_NO_CLASS_OBJECT
extern "C" DECLSPEC_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID riid, void** object) {
    InterlockedIncrement(&counters.classObjectCalls);
    *object = nullptr;
    if (!IsEqualCLSID(classId, kFirstClass) && !IsEqualCLSID(classId, kSecondClass)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(riid, object);
}
#endif

#ifndef TEST_COMPONENT_NO_CAN_UNLOAD
extern "C" DECLSPEC_EXPORT HRESULT WINAPI DllCanUnloadNow() {
    InterlockedIncrement(&counters.canUnloadNowCalls);
    // Read as the other threads write it, atomically: objects come and go while the library asks.
    return InterlockedCompareExchange(&counters.liveObjects, 0, 0) == 0 ? S_OK : S_FALSE;
}
#endif
