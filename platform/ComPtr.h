// SPDX-License-Identifier: LGPL-2.1-or-later
// An owning pointer to a COM interface, for every part of the system on both targets: it holds one
// reference and releases it on reset and destruction. Copies take a reference of their own.
#pragma once

#include <utility>

#include "platform/com.h"

template <class T> class ComPtr {
public:
    ComPtr() = default;
    // Shares the object: takes a reference of its own.
    explicit ComPtr(T* object) : pointer(object) {
        if (pointer) {
            pointer->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.pointer) {}
    ComPtr(ComPtr&& other) noexcept : pointer(other.Detach()) {}
    ComPtr& operator=(const ComPtr& other) {
        Assign(other.pointer);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Attach(other.Detach());
        }
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const { return pointer; }
    T* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

    // Takes a reference of its own to the object and drops the one held before.
    void Assign(T* object) {
        if (object) {
            object->AddRef();
        }
        Attach(object);
    }

    // Takes over a reference that the caller owned.
    void Attach(T* object) {
        T* old = std::exchange(pointer, object);
        if (old) {
            old->Release();
        }
    }

    // For out-parameters: whatever was held is released first.
    T** Receive() {
        Reset();
        return &pointer;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    // Gives the reference to the caller.
    T* Detach() { return std::exchange(pointer, nullptr); }

    void Reset() { Attach(nullptr); }

    // Copies the pointer out with a reference for the caller (null stays null).
    T* CopyOut() const {
        if (pointer) {
            pointer->AddRef();
        }
        return pointer;
    }

    // QueryInterface for another interface of the same object.
    template <class U> HRESULT As(REFIID iid, ComPtr<U>& result) const {
        return pointer->QueryInterface(iid, result.ReceiveVoid());
    }

private:
    T* pointer = nullptr;
};

