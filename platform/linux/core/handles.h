// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: the table behind HANDLE values. Every kernel object (event, thread, file mapping) is a
// KernelObject; CloseHandle drops the table's reference, and the object lives while anyone still holds it.
#pragma once

#include <memory>

#include "platform/linux/sdk/types.h"

namespace platform {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Adds the object to the table and returns its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE AddHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null for a handle that is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

// Removes a handle from the table; false when it was not open.
bool RemoveHandle(HANDLE handle);

template <class T> std::shared_ptr<T> FindHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace platform
