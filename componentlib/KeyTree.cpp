// SPDX-License-Identifier: LGPL-2.1-or-later
// Deleting and copying whole registry key trees.
#include "componentlib/KeyTree.h"

#include <algorithm>
#include <memory>
#include <new>

#include "componentlib/KeyPath.h"
#include "componentlib/ScopedKey.h"

namespace componentlib {

LONG DeleteKeyTree(HKEY root, const char* keyPath) {
    if (keyPath == nullptr || keyPath[0] == '\0') {
        return ERROR_BADKEY;
    }
    {
        ScopedKey key;
        LONG error = RegOpenKeyExA(root, keyPath, 0, KEY_ALL_ACCESS, key.receive());
        if (error != ERROR_SUCCESS) {
            return error;
        }
        // Subkey 0 each time, since every deletion renumbers the rest.
        for (;;) {
            char name[KeyPath::kCapacity];
            DWORD nameLength = sizeof name;
            error = RegEnumKeyExA(key.get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
            if (error == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (error != ERROR_SUCCESS) {
                return error;
            }
            error = DeleteKeyTree(key.get(), name);
            if (error != ERROR_SUCCESS) {
                return error;
            }
        }
    }
    return RegDeleteKeyA(root, keyPath);
}

LONG DeleteEmptyKey(HKEY root, const char* keyPath) {
    DWORD subkeys = 0;
    DWORD values = 0;
    {
        ScopedKey key;
        LONG error = RegOpenKeyExA(root, keyPath, 0, KEY_READ, key.receive());
        if (error != ERROR_SUCCESS) {
            return error;
        }
        error = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                 nullptr, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS) {
            return error;
        }
    }
    return subkeys == 0 && values == 0 ? RegDeleteKeyA(root, keyPath) : ERROR_DIR_NOT_EMPTY;
}

LONG CopyKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourcePath, const char* destinationPath) {
    ScopedKey destination;
    LONG error = RegCreateKeyExA(destinationRoot, destinationPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                                 destination.receive(), nullptr);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    ScopedKey source;
    error = RegOpenKeyExA(sourceRoot, sourcePath, 0, KEY_READ, source.receive());
    if (error != ERROR_SUCCESS) {
        return error;
    }
    DWORD longestSubkey = 0;
    DWORD longestValueName = 0;
    DWORD longestData = 0;
    error = RegQueryInfoKeyA(source.get(), nullptr, nullptr, nullptr, nullptr, &longestSubkey, nullptr,
                             nullptr, &longestValueName, &longestData, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    DWORD subkeyCapacity = longestSubkey + 1;
    DWORD nameCapacity = longestValueName + 1;
    DWORD dataCapacity = std::max<DWORD>(longestData, 1);
    std::unique_ptr<char[]> subkey(new (std::nothrow) char[subkeyCapacity]);
    std::unique_ptr<char[]> name(new (std::nothrow) char[nameCapacity]);
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[dataCapacity]);
    if (subkey == nullptr || name == nullptr || data == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }

    for (DWORD index = 0;; ++index) {
        DWORD length = subkeyCapacity;
        if (RegEnumKeyExA(source.get(), index, subkey.get(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        error = CopyKeyTree(source.get(), destination.get(), subkey.get(), subkey.get());
        if (error != ERROR_SUCCESS) {
            return error;
        }
    }

    for (DWORD index = 0;; ++index) {
        DWORD nameLength = nameCapacity;
        DWORD size = dataCapacity;
        if (RegEnumValueA(source.get(), index, name.get(), &nameLength, nullptr, nullptr, data.get(),
                          &size) != ERROR_SUCCESS) {
            return ERROR_SUCCESS;
        }
        DWORD type = REG_NONE;
        size = dataCapacity;
        error = RegQueryValueExA(source.get(), name.get(), nullptr, &type, data.get(), &size);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        error = RegSetValueExA(destination.get(), name.get(), 0, type, data.get(), size);
        if (error != ERROR_SUCCESS) {
            return error;
        }
    }
}

} // namespace componentlib
