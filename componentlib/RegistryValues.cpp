// SPDX-License-Identifier: LGPL-2.1-or-later
// The registry value and key operations that the exports share.
#include "componentlib/RegistryValues.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "componentlib/ScopedKey.h"
#include "componentlib/TextResult.h"

namespace componentlib {

namespace {

// Registry sizes are 32-bit; a larger caller buffer is simply used up to that limit.
DWORD RegistrySize(unsigned long size) {
    return static_cast<DWORD>(std::min<unsigned long>(size, 0xFFFFFFFFul));
}

LONG OpenForWriting(HKEY root, const char* keyPath, ScopedKey& key) {
    return RegCreateKeyExA(root, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr, key.receive(), nullptr);
}

DWORD RegistryTypeOf(tagOVVALUETYPE type) {
    switch (type) {
    case OVVALUE_BINARY:
        return REG_BINARY;
    case OVVALUE_DWORD:
        return REG_DWORD;
    case OVVALUE_STRING:
        return REG_SZ;
    default:
        return REG_NONE;
    }
}

tagOVVALUETYPE ValueTypeOf(DWORD registryType) {
    switch (registryType) {
    case REG_BINARY:
        return OVVALUE_BINARY;
    case REG_DWORD:
        return OVVALUE_DWORD;
    case REG_SZ:
        return OVVALUE_STRING;
    default:
        return OVVALUE_OTHER;
    }
}

} // namespace

LONG ReadStringValue(HKEY root, const char* keyPath, const char* valueName, char* buffer, unsigned long size,
                     unsigned long* needed) {
    ScopedKey key;
    LONG error = RegOpenKeyExA(root, keyPath, 0, KEY_READ, key.receive());
    if (error != ERROR_SUCCESS) {
        return error;
    }
    DWORD type = REG_NONE;
    DWORD stored = RegistrySize(size);
    error = RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &stored);
    if (error == ERROR_MORE_DATA || (error == ERROR_SUCCESS && buffer == nullptr)) {
        // The stored size already counts the terminator; one byte more is asked for all the same.
        if (needed != nullptr) {
            *needed = static_cast<unsigned long>(stored) + 1;
        }
        return error;
    }
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return type == REG_SZ ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG WriteStringValue(HKEY root, const char* keyPath, const char* valueName, const char* text) {
    if (text == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    ScopedKey key;
    LONG error = OpenForWriting(root, keyPath, key);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return RegSetValueExA(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

LONG CreateKey(HKEY root, const char* keyPath) {
    ScopedKey key;
    return OpenForWriting(root, keyPath, key);
}

LONG DeleteValue(HKEY root, const char* keyPath, const char* valueName) {
    ScopedKey key;
    LONG error = RegOpenKeyExA(root, keyPath, 0, KEY_ALL_ACCESS, key.receive());
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return RegDeleteValueA(key.get(), valueName);
}

LONG WriteTypedValue(HKEY root, const char* keyPath, const char* valueName, tagOVVALUETYPE type,
                     const unsigned char* data, unsigned long size) {
    ScopedKey key;
    LONG error = OpenForWriting(root, keyPath, key);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return RegSetValueExA(key.get(), valueName, 0, RegistryTypeOf(type), data, RegistrySize(size));
}

LONG ReadTypedValue(HKEY root, const char* keyPath, const char* valueName, tagOVVALUETYPE* type,
                    unsigned char* buffer, unsigned long size, unsigned long* valueSize) {
    ScopedKey key;
    LONG error = RegOpenKeyExA(root, keyPath, 0, KEY_READ, key.receive());
    if (error != ERROR_SUCCESS) {
        return error;
    }
    DWORD registryType = REG_NONE;
    DWORD stored = RegistrySize(size);
    error = RegQueryValueExA(key.get(), valueName, nullptr, &registryType, buffer, &stored);
    if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
        *valueSize = stored;
    }
    if (error == ERROR_SUCCESS && buffer != nullptr && type != nullptr) {
        *type = ValueTypeOf(registryType);
    }
    return error;
}

LONG FindValueByData(HKEY root, const char* keyPath, const unsigned char* data, unsigned long dataSize,
                     char* buffer, unsigned long size, unsigned long* needed) {
    ScopedKey key;
    LONG error = RegOpenKeyExA(root, keyPath, 0, KEY_READ, key.receive());
    if (error != ERROR_SUCCESS) {
        return error;
    }
    DWORD longestName = 0;
    DWORD longestData = 0;
    error = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &longestName, &longestData, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    DWORD nameCapacity = longestName + 1;
    DWORD dataCapacity = std::max<DWORD>(longestData, 1);
    std::unique_ptr<char[]> name(new (std::nothrow) char[nameCapacity]);
    std::unique_ptr<BYTE[]> value(new (std::nothrow) BYTE[dataCapacity]);
    if (name == nullptr || value == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = nameCapacity;
        DWORD valueSize = dataCapacity;
        DWORD type = REG_NONE;
        if (RegEnumValueA(key.get(), index, name.get(), &nameLength, nullptr, &type, value.get(),
                          &valueSize) != ERROR_SUCCESS) {
            return ERROR_BADDB;
        }
        if (type == REG_BINARY && valueSize == dataSize && std::memcmp(value.get(), data, valueSize) == 0) {
            return ReturnText(name.get(), nameLength, buffer, size, needed) == OVRESULT_BUFFER_TOO_SMALL
                       ? ERROR_MORE_DATA
                       : ERROR_SUCCESS;
        }
    }
}

} // namespace componentlib
