// SPDX-License-Identifier: LGPL-2.1-or-later
// The constructor of COVGlobalMemObj as callers built with the platform compiler reach it: their code takes
// the new object's address from the constructor's result, which a mingw-w64 constructor does not return.
// scrivane.def exports this adapter under the constructor's decorated name.
#include <new>

#include "scrivane/ComponentLibrary.h"

extern "C" COVGlobalMemObj* __thiscall COVGlobalMemObjPlatformConstructor(COVGlobalMemObj* self) {
    return new (self) COVGlobalMemObj();
}
