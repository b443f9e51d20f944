// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to COM: the class object of a built-in class, for CoGetClassObject, and the create
// function that the built-in classes share.
#pragma once

#include <new>

#include "platform/ComObject.h"
#include "com/BuiltinClasses.h"

namespace platform {

// A new class factory for the class with one reference for the caller, asked for riid.
HRESULT CreateBuiltinClassFactory(const BuiltinClass& builtin, REFIID riid, void** object);

// The create function of a built-in class, which cannot be aggregated: a new Object, asked for riid.
template <class Object> HRESULT CreateBuiltinObject(IUnknown* outer, REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    return HandOutNewObject(new (std::nothrow) Object, riid, object);
}

} // namespace platform
