// SPDX-License-Identifier: LGPL-2.1-or-later
// The runtime's getters' common form: E_POINTER for a null out-parameter, else the value stored and S_OK.
#pragma once

#include "platform/com.h"

namespace wmruntime {

template <class Out, class Value> HRESULT StoreResult(Out* out, const Value& value) {
    if (!out) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

} // namespace wmruntime
