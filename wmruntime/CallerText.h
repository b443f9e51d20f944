// SPDX-License-Identifier: LGPL-2.1-or-later
// UTF-16 text as the runtime's interfaces pass it: caller strings taken in, and strings handed back into a
// caller's buffer with the SDK's size-query rule.
#pragma once

#include <string>

#include "platform/wmsdk.h"
#include "wmruntime/WideString.h"

namespace wmruntime {

// The caller's zero-terminated string, or an empty one for a null pointer.
inline WideString WideText(const WCHAR* text) {
    return text ? WideString(text) : WideString();
}

// Copies text with its terminator into buffer, whose room in characters is *length. A null buffer only
// stores the length needed; a buffer that is too small stores it and fails.
template <class Length> HRESULT CopyWideText(const WideString& text, WCHAR* buffer, Length* length) {
    if (!length) {
        return E_POINTER;
    }
    const size_t needed = text.size() + 1;
    if (needed > static_cast<Length>(-1)) {
        return E_UNEXPECTED;
    }
    const Length room = *length;
    *length = static_cast<Length>(needed);
    if (!buffer) {
        return S_OK;
    }
    if (room < needed) {
        return ASF_E_BUFFERTOOSMALL;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return S_OK;
}

} // namespace wmruntime
