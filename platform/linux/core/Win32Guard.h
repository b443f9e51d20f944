// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: the guard around the body of a Win32 function of the platform. Its callers are C callers, so no
// exception may leave it: when memory runs out inside, the function fails as Windows' does, with
// ERROR_NOT_ENOUGH_MEMORY (set as the last error, or returned by the functions that return their error).
#pragma once

#include <new>

#include "platform/linux/sdk/kernel.h"

namespace platform {

// The body's result, or failed with the last error ERROR_NOT_ENOUGH_MEMORY.
template <class Result, class Body> Result GuardedWin32(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failed;
    }
}

// For the functions that return their error (the registry's): the body's result, or ERROR_NOT_ENOUGH_MEMORY.
template <class Result, class Body> Result GuardedStatus(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return static_cast<Result>(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace platform
