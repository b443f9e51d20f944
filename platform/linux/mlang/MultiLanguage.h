// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: the platform's multi-language object (CLSID_CMultiLanguage), a built-in COM class.
#pragma once

#include "platform/linux/sdk/combase.h"

namespace platform {

// Creates the object for CoCreateInstance; it cannot be aggregated.
HRESULT CreateMultiLanguage(IUnknown* outer, REFIID riid, void** object);

} // namespace platform
