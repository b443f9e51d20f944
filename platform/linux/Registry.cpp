// The Reg* functions over the root stores, with Windows' results: access checked per handle, ERROR_MORE_DATA
// with the stored size, ERROR_KEY_DELETED for a handle whose key is gone, and a key with subkeys never
// deleted.
#include <cstring>
#include <optional>

#include "platform/linux/RegistryKeys.h"
#include "platform/linux/RegistryNames.h"
#include "platform/linux/registry.h"

using namespace platform::registry;

namespace {

constexpr REGSAM kMaximumAllowed = 0x02000000;

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string ValueName(LPCSTR name) {
    return name ? name : "";
}

// Copies a value's bytes into a buffer that holds them. Like Windows, a string whose stored bytes lack their
// terminator gets one when the buffer has room for it; the reported size stays the stored size.
void CopyData(const std::vector<BYTE>& data, DWORD type, LPBYTE target, DWORD capacity) {
    if (!data.empty()) {
        std::memcpy(target, data.data(), data.size());
    }
    if (IsStringType(type) && !data.empty() && data.back() != 0 && data.size() < capacity) {
        target[data.size()] = 0;
    }
}

void CopyName(const std::string& name, LPSTR target) {
    std::memcpy(target, name.c_str(), name.size() + 1);
}

LSTATUS OpenHandle(const OpenKey& parent, const std::vector<std::string>& path, REGSAM desired,
                   PHKEY result) {
    Store& store = Store::Get(parent.root);
    KeyId id = 0;
    LSTATUS status = store.Read(
        [&](Transaction& transaction) -> LSTATUS { return FindKey(transaction, parent, path, id); });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const bool refused = store.WritesRefused();
    const REGSAM granted = GrantedAccess(desired, refused);
    if (refused && (granted & kWriteRights)) {
        return ERROR_ACCESS_DENIED;
    }
    *result = AddKeyHandle(OpenKey{parent.root, id, granted, false});
    return ERROR_SUCCESS;
}

} // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey parent;
    LSTATUS status = LookUpKey(key, parent);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    std::vector<std::string> path;
    status = SplitKeyPath(subKey, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return OpenHandle(parent, path, desired, result);
}

LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    // Without a subkey Windows hands back the same handle rather than a new one.
    if (!subKey || !*subKey) {
        *result = key;
        return ERROR_SUCCESS;
    }
    return RegOpenKeyExA(key, subKey, 0, kMaximumAllowed, result);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR className, DWORD, REGSAM desired,
                               const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey parent;
    LSTATUS status = LookUpKey(key, parent);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    std::vector<std::string> path;
    status = SplitKeyPath(subKey, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Opening an existing key needs no right on the parent; making one needs KEY_CREATE_SUB_KEY on it.
    status = OpenHandle(parent, path, desired, result);
    if (status != ERROR_FILE_NOT_FOUND) {
        if (status == ERROR_SUCCESS && disposition) {
            *disposition = REG_OPENED_EXISTING_KEY;
        }
        return status;
    }
    if (!(parent.access & KEY_CREATE_SUB_KEY)) {
        return ERROR_ACCESS_DENIED;
    }
    Store& store = Store::Get(parent.root);
    KeyId id = 0;
    bool created = false;
    status = store.Write([&](Transaction& transaction) -> LSTATUS {
        LSTATUS resolved = ResolveKey(transaction, parent, true, id);
        if (resolved != ERROR_SUCCESS) {
            return resolved;
        }
        for (size_t i = 0; i < path.size(); ++i) {
            if (std::optional<KeyId> next = transaction.FindSubkey(id, path[i])) {
                id = *next;
                continue;
            }
            // Only the key asked for gets the class; the keys made on the way have none.
            id = transaction.AddSubkey(id, path[i], i + 1 == path.size() && className ? className : "");
            created = true;
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *result = AddKeyHandle(OpenKey{parent.root, id, GrantedAccess(desired, false), false});
    if (disposition) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kMaximumAllowed, nullptr, result,
                           nullptr);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT ||
        key == HKEY_USERS) {
        return ERROR_SUCCESS;
    }
    return RemoveKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
    if ((data && !dataSize) || reserved) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!(open.access & KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    std::optional<ValueRecord> value;
    status = Store::Get(open.root).Read([&](Transaction& transaction) -> LSTATUS {
        KeyId id;
        LSTATUS resolved = ResolveKey(transaction, open, false, id);
        if (resolved != ERROR_SUCCESS) {
            return resolved;
        }
        value = transaction.FindValue(id, ValueName(valueName));
        return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const DWORD size = static_cast<DWORD>(value->data.size());
    if (type) {
        *type = value->type;
    }
    if (data) {
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        CopyData(value->data, value->type, data, *dataSize);
    }
    if (dataSize) {
        *dataSize = size;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                              DWORD dataSize) {
    if (!data && dataSize) {
        return ERROR_NOACCESS;
    }
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!(open.access & KEY_SET_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    return Store::Get(open.root).Write([&](Transaction& transaction) -> LSTATUS {
        KeyId id;
        LSTATUS resolved = ResolveKey(transaction, open, true, id);
        if (resolved != ERROR_SUCCESS) {
            return resolved;
        }
        transaction.SetValue(id, ValueName(valueName), type, data, dataSize);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!(open.access & KEY_SET_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    return Store::Get(open.root).Write([&](Transaction& transaction) -> LSTATUS {
        KeyId id;
        LSTATUS resolved = ResolveKey(transaction, open, false, id);
        if (resolved != ERROR_SUCCESS) {
            return resolved;
        }
        return transaction.RemoveValue(id, ValueName(valueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    std::vector<std::string> path;
    status = SplitKeyPath(subKey, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    auto remove = [&](Transaction& transaction, bool change) -> LSTATUS {
        KeyId target;
        LSTATUS found = FindKey(transaction, open, path, target);
        if (found != ERROR_SUCCESS) {
            return found;
        }
        // A root is never deleted, nor a key that still has subkeys.
        if ((open.predefined && path.empty()) || target == kRootKey || transaction.HasSubkeys(target)) {
            return ERROR_ACCESS_DENIED;
        }
        if (change) {
            transaction.RemoveKey(target);
        }
        return ERROR_SUCCESS;
    };
    Store& store = Store::Get(open.root);
    // A store that refuses writes still tells a missing key from a refused deletion.
    if (store.WritesRefused()) {
        status = store.Read([&](Transaction& transaction) -> LSTATUS { return remove(transaction, false); });
        return status != ERROR_SUCCESS ? status : ERROR_ACCESS_DENIED;
    }
    return store.Write([&](Transaction& transaction) -> LSTATUS { return remove(transaction, true); });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                             LPSTR className, LPDWORD classLength, LPFILETIME lastWriteTime) {
    if (!name || !nameLength || reserved) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!(open.access & KEY_ENUMERATE_SUB_KEYS)) {
        return ERROR_ACCESS_DENIED;
    }
    std::optional<KeyRecord> subkey;
    status = Store::Get(open.root).Read([&](Transaction& transaction) -> LSTATUS {
        KeyId id;
        LSTATUS resolved = ResolveKey(transaction, open, false, id);
        if (resolved != ERROR_SUCCESS) {
            return resolved;
        }
        subkey = transaction.SubkeyAt(id, index);
        return subkey ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const bool wantClass = className && classLength;
    if (subkey->name.size() >= *nameLength || (wantClass && subkey->className.size() >= *classLength)) {
        return ERROR_MORE_DATA;
    }
    CopyName(subkey->name, name);
    *nameLength = static_cast<DWORD>(subkey->name.size());
    if (wantClass) {
        CopyName(subkey->className, className);
    }
    if (classLength) {
        *classLength = static_cast<DWORD>(subkey->className.size());
    }
    if (lastWriteTime) {
        *lastWriteTime = subkey->modified;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength) {
    return RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength,
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (!valueName || !valueNameLength || reserved || (data && !dataSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!(open.access & KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    std::optional<ValueRecord> value;
    status = Store::Get(open.root).Read([&](Transaction& transaction) -> LSTATUS {
        KeyId id;
        LSTATUS resolved = ResolveKey(transaction, open, false, id);
        if (resolved != ERROR_SUCCESS) {
            return resolved;
        }
        value = transaction.ValueAt(id, index);
        return value ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const DWORD size = static_cast<DWORD>(value->data.size());
    if (type) {
        *type = value->type;
    }
    if (value->name.size() >= *valueNameLength) {
        // As Windows does, the name is cut to the buffer and the data size still reported.
        if (*valueNameLength) {
            std::memcpy(valueName, value->name.data(), *valueNameLength - 1);
            valueName[*valueNameLength - 1] = 0;
        }
        if (dataSize) {
            *dataSize = size;
        }
        return ERROR_MORE_DATA;
    }
    if (data && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    CopyName(value->name, valueName);
    *valueNameLength = static_cast<DWORD>(value->name.size());
    if (data) {
        CopyData(value->data, value->type, data, *dataSize);
    }
    if (dataSize) {
        *dataSize = size;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved,
                                LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                LPDWORD securityDescriptor, LPFILETIME lastWriteTime) {
    if (reserved || (className && !classLength)) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!(open.access & KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    KeyStatistics statistics{};
    std::string ownClass;
    status = Store::Get(open.root).Read([&](Transaction& transaction) -> LSTATUS {
        KeyId id;
        LSTATUS resolved = ResolveKey(transaction, open, false, id);
        if (resolved != ERROR_SUCCESS) {
            return resolved;
        }
        statistics = transaction.Statistics(id);
        if (std::optional<KeyRecord> record = transaction.Key(id)) {
            ownClass = record->className;
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (subKeys) {
        *subKeys = statistics.subkeys;
    }
    if (maxSubKeyLength) {
        *maxSubKeyLength = statistics.maxSubkeyName;
    }
    if (maxClassLength) {
        *maxClassLength = statistics.maxClassName;
    }
    if (values) {
        *values = statistics.values;
    }
    if (maxValueNameLength) {
        *maxValueNameLength = statistics.maxValueName;
    }
    if (maxValueLength) {
        *maxValueLength = statistics.maxValueData;
    }
    if (securityDescriptor) {
        *securityDescriptor = 0; // the store keeps no security descriptors
    }
    if (lastWriteTime) {
        *lastWriteTime = statistics.modified;
    }
    if (!className) {
        if (classLength) {
            *classLength = static_cast<DWORD>(ownClass.size());
        }
        return ERROR_SUCCESS;
    }
    if (ownClass.size() >= *classLength) {
        if (*classLength) {
            std::memcpy(className, ownClass.data(), *classLength - 1);
            className[*classLength - 1] = 0;
            *classLength -= 1;
        }
        return ERROR_MORE_DATA;
    }
    CopyName(ownClass, className);
    *classLength = static_cast<DWORD>(ownClass.size());
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegFlushKey(HKEY key) {
    OpenKey open;
    LSTATUS status = LookUpKey(key, open);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    Store& store = Store::Get(open.root);
    status = store.Read([&](Transaction& transaction) -> LSTATUS {
        KeyId id;
        return ResolveKey(transaction, open, false, id);
    });
    return status != ERROR_SUCCESS ? status : store.Flush();
}

} // extern "C"
