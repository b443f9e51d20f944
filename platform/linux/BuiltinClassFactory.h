// Linux-only, private to COM: the class object of a built-in class, for CoGetClassObject.
#pragma once

#include "platform/linux/BuiltinClasses.h"

namespace platform {

// A new class factory for the class with one reference for the caller, asked for riid.
HRESULT CreateBuiltinClassFactory(const BuiltinClass& builtin, REFIID riid, void** object);

} // namespace platform
