// Reference counting shared by the runtime's COM classes: an object starts with the one reference that its
// creator hands out and deletes itself when the last one goes.
#pragma once

#include <atomic>

#include "platform/com.h"

namespace wmruntime {

template <class Derived> class ComObject {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

protected:
    ComObject() = default;
    ~ComObject() = default;

    ULONG AddReference() { return ++references; }

    ULONG ReleaseReference() {
        const ULONG left = --references;
        if (left == 0) {
            delete static_cast<Derived*>(this);
        }
        return left;
    }

private:
    std::atomic<ULONG> references{1};
};

// Hands the caller one reference to an interface of a new object; the creation reference is dropped either
// way, so a refused interface leaves nothing behind.
template <class Object> HRESULT HandOut(Object* created, REFIID iid, void** object) {
    if (!created) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

// The getters' common form: E_POINTER for a null out-parameter, else the value stored and S_OK.
template <class Out, class Value> HRESULT StoreResult(Out* out, const Value& value) {
    if (!out) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

} // namespace wmruntime
