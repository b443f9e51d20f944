// SPDX-License-Identifier: LGPL-2.1-or-later
// Export and query: walks keys with RegEnumKeyExA and RegEnumValueA and writes their .reg text.
#include "tools/scrivane-reg/Export.h"

#include <vector>

#include "tools/scrivane-reg/RegText.h"

namespace {

class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (key_ && key_ != root_) {
            RegCloseKey(key_);
        }
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    LSTATUS Open(const KeyPath& path) {
        root_ = path.root;
        if (path.subkey.empty()) {
            key_ = path.root;
            return ERROR_SUCCESS;
        }
        return RegOpenKeyExA(path.root, path.subkey.c_str(), 0, KEY_READ, &key_);
    }
    HKEY Get() const { return key_; }

private:
    HKEY root_ = nullptr;
    HKEY key_ = nullptr;
};

// Every value of a key, read again with larger buffers if the key grows meanwhile.
LSTATUS ReadValues(HKEY key, std::vector<RegValue>& values) {
    values.clear();
    DWORD maxName = 0, maxData = 0;
    LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &maxName, &maxData, nullptr, nullptr);
    for (DWORD index = 0; status == ERROR_SUCCESS;) {
        std::vector<char> name(maxName + 1);
        std::vector<BYTE> data(maxData + 1);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        status = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) {
            return ERROR_SUCCESS;
        }
        if (status == ERROR_MORE_DATA) {
            maxName = maxName * 2 + 64;
            maxData = dataSize > maxData ? dataSize : maxData * 2 + 64;
            status = ERROR_SUCCESS;
            continue;
        }
        if (status == ERROR_SUCCESS) {
            values.push_back(RegValue{std::string(name.data(), nameLength), type,
                                      std::vector<BYTE>(data.begin(), data.begin() + dataSize)});
            ++index;
        }
    }
    return status;
}

LSTATUS ReadSubkeys(HKEY key, std::vector<std::string>& names) {
    names.clear();
    for (DWORD index = 0;; ++index) {
        char name[256]; // key names are at most 255 bytes
        DWORD length = sizeof name;
        const LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
        names.emplace_back(name, length);
    }
}

bool Fail(const KeyPath& path, LSTATUS status, std::string& error) {
    error = path.Text() + ": " + DescribeStatus(status);
    return false;
}

bool AppendBlock(const KeyPath& path, HKEY key, std::string& out, std::string& error) {
    if (path.Text().find_first_of("\r\n") != std::string::npos) {
        error = path.Text() + ": a key name with a line break cannot be written as .reg text";
        return false;
    }
    std::vector<RegValue> values;
    const LSTATUS status = ReadValues(key, values);
    if (status != ERROR_SUCCESS) {
        return Fail(path, status, error);
    }
    out += "[" + path.Text() + "]\n";
    for (const RegValue& value : values) {
        std::string line, reason;
        if (!FormatValue(value, line, reason)) {
            error = path.Text() + ": value \"" + value.name + "\": " + reason;
            return false;
        }
        out += line + "\n";
    }
    out += "\n";
    return true;
}

} // namespace

std::string DescribeStatus(LSTATUS status) {
    switch (status) {
    case ERROR_FILE_NOT_FOUND:
        return "no such key";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_KEY_DELETED:
        return "the key was deleted meanwhile";
    case ERROR_REGISTRY_CORRUPT:
        return "the registry store is damaged";
    case ERROR_REGISTRY_IO_FAILED:
        return "the registry store cannot be read or written";
    default:
        return "registry error " + std::to_string(status);
    }
}

bool ExportKey(const KeyPath& path, bool recursive, std::string& out, std::string& error) {
    OpenKey key;
    LSTATUS status = key.Open(path);
    if (status != ERROR_SUCCESS) {
        return Fail(path, status, error);
    }
    if (!AppendBlock(path, key.Get(), out, error)) {
        return false;
    }
    if (!recursive) {
        return true;
    }
    std::vector<std::string> subkeys;
    status = ReadSubkeys(key.Get(), subkeys);
    if (status != ERROR_SUCCESS) {
        return Fail(path, status, error);
    }
    for (const std::string& name : subkeys) {
        if (!ExportKey(path.Child(name), true, out, error)) {
            return false;
        }
    }
    return true;
}

bool QueryKey(const KeyPath& path, std::string& out, std::string& error) {
    OpenKey key;
    LSTATUS status = key.Open(path);
    if (status != ERROR_SUCCESS) {
        return Fail(path, status, error);
    }
    if (!AppendBlock(path, key.Get(), out, error)) {
        return false;
    }
    std::vector<std::string> subkeys;
    status = ReadSubkeys(key.Get(), subkeys);
    if (status != ERROR_SUCCESS) {
        return Fail(path, status, error);
    }
    for (const std::string& name : subkeys) {
        out += path.Child(name).Text() + "\n";
    }
    return true;
}
