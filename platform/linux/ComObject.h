// Linux-only, private to the platform library: the IUnknown that the platform's own COM objects share, a
// thread-safe reference count with deletion at the last Release.
#pragma once

#include <atomic>

#include "platform/linux/combase.h"

namespace platform {

// The reference counting of an object that implements Interfaces. It starts with one reference, the
// creator's, and deletes the object when the last one goes. The class answers QueryInterface itself.
template <class... Interfaces> class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs{1};
};

// An object with one interface, which answers QueryInterface for IUnknown and that interface.
template <class Interface> class SingleInterfaceObject : public ComObject<Interface> {
protected:
    // own is the IID of Interface; every other IID is E_NOINTERFACE.
    HRESULT QueryOwn(REFIID riid, const IID& own, void** object) {
        if (!object) {
            return E_POINTER;
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, own)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }
};

} // namespace platform
