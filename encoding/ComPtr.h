// A minimal owning pointer to a COM interface: one reference held, released on reset and destruction.
#pragma once

#include <utility>

#include "platform/com.h"

template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer(other.Detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            pointer = other.Detach();
        }
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const { return pointer; }
    T* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

    // For out-parameters: whatever was held is released first.
    T** Receive() {
        Reset();
        return &pointer;
    }

    // Gives the reference to the caller.
    T* Detach() { return std::exchange(pointer, nullptr); }

    void Reset() {
        if (T* old = std::exchange(pointer, nullptr)) {
            old->Release();
        }
    }

    // QueryInterface for another interface of the same object.
    template <class U> HRESULT As(REFIID iid, ComPtr<U>& result) const {
        return pointer->QueryInterface(iid, reinterpret_cast<void**>(result.Receive()));
    }

private:
    T* pointer = nullptr;
};
