// The class factory of a built-in class: CreateInstance calls the class's create function.
#include "platform/linux/BuiltinClassFactory.h"

#include <atomic>
#include <new>

namespace platform {
namespace {

class BuiltinClassFactory final : public IClassFactory {
public:
    explicit BuiltinClassFactory(BuiltinCreateFunction create) : create_(create) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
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

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        return create_(outer, riid, object);
    }
    // The platform library never unloads, so there is nothing to keep loaded.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    BuiltinCreateFunction create_;
    std::atomic<ULONG> references_{1};
};

} // namespace

HRESULT CreateBuiltinClassFactory(const BuiltinClass& builtin, REFIID riid, void** object) {
    auto* factory = new (std::nothrow) BuiltinClassFactory(builtin.create);
    if (!factory) {
        return E_OUTOFMEMORY;
    }
    const HRESULT result = factory->QueryInterface(riid, object);
    factory->Release();
    return result;
}

} // namespace platform
