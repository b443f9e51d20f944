// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: the platform's own COM classes (filter mapper, filter graph, multi-language object), which
// CoCreateInstance finds before it looks in the registry.
#pragma once

#include "platform/linux/sdk/combase.h"

namespace platform {

typedef HRESULT (*BuiltinCreateFunction)(IUnknown* outer, REFIID riid, void** object);

struct BuiltinClass {
    const CLSID* classId;
    BuiltinCreateFunction create;
};

// The entry for a class ID, or null when the platform has no such class.
const BuiltinClass* FindBuiltinClass(REFCLSID classId);

} // namespace platform
