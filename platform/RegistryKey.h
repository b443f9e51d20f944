// SPDX-License-Identifier: LGPL-2.1-or-later
// A registry key open for reading that closes itself, with the reads that walk a tree of keys: the names of
// its subkeys and its string values. Header-only, for the platform's own code and the tools alike.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace platform {

class ReadKey {
public:
    // Opens `path` below `parent`; Get() is null when it cannot be opened.
    ReadKey(HKEY parent, const std::string& path) {
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~ReadKey() {
        if (key_) {
            RegCloseKey(key_);
        }
    }
    ReadKey(const ReadKey&) = delete;
    ReadKey& operator=(const ReadKey&) = delete;

    HKEY Get() const { return key_; }

    // The names of its subkeys, in the registry's order.
    std::vector<std::string> Subkeys() const {
        std::vector<std::string> names;
        for (DWORD index = 0; key_; ++index) {
            char name[256];
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            names.emplace_back(name, length);
        }
        return names;
    }

    // A string value (REG_SZ) of up to 1023 bytes; empty when there is none.
    std::string String(const std::string& name) const {
        char value[1024];
        DWORD type = 0;
        DWORD size = sizeof value - 1;
        if (!key_ ||
            RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            return std::string();
        }
        value[size] = '\0';
        return value;
    }

private:
    HKEY key_ = nullptr;
};

} // namespace platform
