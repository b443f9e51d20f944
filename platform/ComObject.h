// SPDX-License-Identifier: LGPL-2.1-or-later
// The one base of the COM objects that are not DirectShow filters, pins or their aggregated parts (those
// derive from CUnknown): the platform's own classes on Linux, the base classes' enumerators and class factory,
// and the Windows Media runtime stand-in. Header-only, for both targets: a thread-safe reference count that
// starts with the creator's reference and deletes the object at the last Release, the QueryInterface of a
// one-interface object, and the hand-over of a new object to a caller.
#pragma once

#include <atomic>

#include "platform/com.h"

// The reference counting of an object that implements Interfaces; the class answers QueryInterface itself.
template <class... Interfaces> class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references{1};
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

// Gives a newly made object (null when memory ran out) to the caller as riid. The object's own first
// reference is dropped either way, so one that lacks the interface is gone again.
template <class Object> HRESULT HandOutNewObject(Object* created, REFIID riid, void** object) {
    if (!created) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}
