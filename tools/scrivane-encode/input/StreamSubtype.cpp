// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/StreamSubtype.h"

#include <string>

#include "tools/scrivane-encode/commandline/WideText.h"

namespace scrivane_encode {

namespace {

class ScopedKey {
public:
    ScopedKey(HKEY parent, const std::string& path) {
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~ScopedKey() {
        if (key_) {
            RegCloseKey(key_);
        }
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A string value, empty when there is none.
std::string StringValue(HKEY key, const std::string& name) {
    char value[1024];
    DWORD type = 0;
    DWORD size = sizeof value - 1;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::string();
    }
    value[size] = '\0';
    return value;
}

// The registry key's name of a GUID: "{xxxxxxxx-...}", ASCII.
std::string GuidName(const GUID& guid) {
    WCHAR text[40];
    std::string name;
    if (StringFromGUID2(guid, text, 40) > 0) {
        for (const WCHAR* c = text; *c; ++c) {
            name.push_back(char(*c));
        }
    }
    return name;
}

} // namespace

GUID StreamSubtypeByCheckBytes(const check_bytes::ByteReader& read) {
    ScopedKey types(HKEY_CLASSES_ROOT, "Media Type\\" + GuidName(MEDIATYPE_Stream));
    if (!types.Get()) {
        return GUID_NULL;
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(types.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return GUID_NULL;
        }
        GUID subtype;
        if (FAILED(CLSIDFromString(WideFromMultiByte(CP_ACP, std::string(name, length)).c_str(), &subtype))) {
            continue;
        }
        ScopedKey type(types.Get(), std::string(name, length));
        for (int pattern = 0; type.Get(); ++pattern) {
            const std::string checkBytes = StringValue(type.Get(), std::to_string(pattern));
            if (checkBytes.empty()) {
                break;
            }
            if (check_bytes::Matches(checkBytes, read)) {
                return subtype;
            }
        }
    }
}

} // namespace scrivane_encode
