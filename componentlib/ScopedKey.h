// SPDX-License-Identifier: LGPL-2.1-or-later
// An open registry key that closes itself.
#pragma once

#include "platform/win32.h"

namespace componentlib {

class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey() {
        if (m_key != nullptr) {
            RegCloseKey(m_key);
        }
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    HKEY get() const { return m_key; }
    // For the out-parameter of RegOpenKeyExA and RegCreateKeyExA; the key must not be open yet.
    PHKEY receive() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace componentlib
