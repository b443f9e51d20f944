// SPDX-License-Identifier: LGPL-2.1-or-later
// The one guard around the body of a COM method, for every part of the system on both targets. Standard
// containers and strings allocate by throwing; an exception must not leave a COM method, so a method body
// that may allocate that way runs inside GuardedCall.
#pragma once

#include <new>

#include "platform/com.h"

// The body's result, or E_OUTOFMEMORY when an allocation inside it failed. A template, not a std::function,
// so that wrapping the body allocates nothing itself.
template <class Body> HRESULT GuardedCall(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
