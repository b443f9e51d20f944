// SPDX-License-Identifier: LGPL-2.1-or-later
// The class factory of a built-in class: CreateInstance calls the class's create function.
#include "com/BuiltinClassFactory.h"

#include "platform/ComObject.h"

namespace platform {
namespace {

class BuiltinClassFactory final : public SingleInterfaceObject<IClassFactory> {
public:
    explicit BuiltinClassFactory(BuiltinCreateFunction create) : create_(create) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        return QueryOwn(riid, IID_IClassFactory, object);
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
};

} // namespace

HRESULT CreateBuiltinClassFactory(const BuiltinClass& builtin, REFIID riid, void** object) {
    return HandOutNewObject(new (std::nothrow) BuiltinClassFactory(builtin.create), riid, object);
}

} // namespace platform
