// SPDX-License-Identifier: LGPL-2.1-or-later
// The Reg* functions over the root stores, with Windows' results: access checked per handle, ERROR_MORE_DATA
// with the stored size, ERROR_KEY_DELETED for a handle whose key is gone, and a key with subkeys never
// deleted.
#include <optional>

#include "core/Win32Guard.h"
#include "registry/RegistryBuffers.h"
#include "registry/RegistryTransactions.h"
#include "platform/linux/sdk/registry.h"

using namespace platform::registry;

namespace {

// Serves the ANSI registry calls as short transactions on one store per root. A typical call
// checks its pointers, turns the HKEY into an OpenKey, runs a lambda over a Transaction through
// ReadKey or WriteKey, and fills the caller's buffers only after that has succeeded, from records
// the lambda copied out. Opening and creating share LookUpParent and OpenHandle and end in
// AddKeyHandle, whose handle RegCloseKey gives back. No state is kept here: it lives in the handle
// table and the stores. The two functions at the end let other code begin and end a transaction on
// a root's store.
constexpr REGSAM kMaximumAllowed = 0x02000000;

// A null name and an empty one reach the store as the same name, that of the key's default value.
// The test also keeps std::string from being built from a null pointer.
std::string ValueName(LPCSTR name) {
    return name ? name : "";
}

// Where opening or making a key starts: the result checked and cleared, then the key behind the handle and
// the subkey path below it.
LSTATUS LookUpParent(HKEY key, LPCSTR subKey, PHKEY result, OpenKey& parent, std::vector<std::string>& path) {
    // The result is cleared before the lookup, so a failed open leaves null there. The starting
    // handle came by value, so a caller may pass the same variable for both.
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    return LookUpKeyPath(key, subKey, parent, path);
}

// Finds the key inside a read and makes the handle after it. A missing key is reported before any
// rights are weighed, and RegCreateKeyExA relies on that to tell a key it must make from one it
// may not open.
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
    // A store that refuses writes can still be opened for reading: MAXIMUM_ALLOWED has shrunk to
    // KEY_READ in GrantedAccess and passes, while an explicit KEY_SET_VALUE is still in granted
    // and is refused.
    if (refused && (granted & kWriteRights)) {
        return ERROR_ACCESS_DENIED;
    }
    *result = AddKeyHandle(OpenKey{parent.root, id, granted, false});
    return ERROR_SUCCESS;
}

// Makes the keys of path that are missing below parent; only the key asked for gets the class, the keys made
// on the way have none.
LSTATUS CreatePath(const OpenKey& parent, const std::vector<std::string>& path, LPCSTR className, KeyId& id,
                   bool& created) {
    return WriteKey(parent, true, [&](Transaction& transaction, KeyId at) -> LSTATUS {
        // Each component is looked up again inside the write, since another writer may have made
        // some after the caller's own lookup failed. With path A, B, C and only A present, A is
        // stepped into, B is added without a class and C is added with className.
        for (size_t i = 0; i < path.size(); ++i) {
            if (std::optional<KeyId> next = transaction.FindSubkey(at, path[i])) {
                at = *next;
                continue;
            }
            at = transaction.AddSubkey(at, path[i], i + 1 == path.size() && className ? className : "");
            created = true;
        }
        // Set only once the whole path exists; for an empty path it is the starting key itself,
        // and created stays as the caller set it.
        id = at;
        return ERROR_SUCCESS;
    });
}

// A root is never deleted, nor a key that still has subkeys.
LSTATUS DeleteLeafKey(Transaction& transaction, const OpenKey& open, const std::vector<std::string>& path,
                      bool change) {
    // With change false the same checks run and the same status comes back, but nothing is
    // removed.
    KeyId target;
    LSTATUS status = FindKey(transaction, open, path, target);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // The first test covers HKEY_CLASSES_ROOT, which resolves to an ordinary key and not to
    // kRootKey. The second covers a handle opened on a root with an empty subkey, which is not
    // marked predefined.
    if ((open.predefined && path.empty()) || target == kRootKey || transaction.HasSubkeys(target)) {
        return ERROR_ACCESS_DENIED;
    }
    if (change) {
        transaction.RemoveKey(target);
    }
    return ERROR_SUCCESS;
}

} // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        OpenKey parent;
        std::vector<std::string> path;
        LSTATUS status = LookUpParent(key, subKey, result, parent, path);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        return OpenHandle(parent, path, desired, result);
    });
}

LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        if (!result) {
            return ERROR_INVALID_PARAMETER;
        }
        // Without a subkey Windows hands back the same handle rather than a new one.
        if (!subKey || !*subKey) {
            *result = key;
            // No second handle is made, so a caller that closes the result has closed its own key
            // as well.
            return ERROR_SUCCESS;
        }
        // Asking for the maximum lets the open succeed on a store that refuses writes, with
        // reading rights only.
        return RegOpenKeyExA(key, subKey, 0, kMaximumAllowed, result);
    });
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR className, DWORD, REGSAM desired,
                               const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        OpenKey parent;
        std::vector<std::string> path;
        LSTATUS status = LookUpParent(key, subKey, result, parent, path);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // Opening an existing key needs no right on the parent; making one needs KEY_CREATE_SUB_KEY on it.
        status = OpenHandle(parent, path, desired, result);
        // Only a missing key leads on to creation; a deleted parent, a refused right or a store
        // error ends the call here with its own status.
        if (status != ERROR_FILE_NOT_FOUND) {
            if (status == ERROR_SUCCESS) {
                SetIfGiven(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
            }
            return status;
        }
        // The rights are those granted when the parent was opened. A predefined root whose store
        // refuses writes lacks this one, so creation stops here before a write is tried.
        if (!(parent.access & KEY_CREATE_SUB_KEY)) {
            return ERROR_ACCESS_DENIED;
        }
        KeyId id = 0;
        bool created = false;
        status = CreatePath(parent, path, className, id, created);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        *result = AddKeyHandle(OpenKey{parent.root, id, GrantedAccess(desired, false), false});
        // The key can have been made by someone else between the failed open and the write.
        // CreatePath then only finds it, created stays false, and the caller is told that it
        // opened an existing key.
        SetIfGiven(disposition, static_cast<DWORD>(created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY));
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kMaximumAllowed, nullptr,
                               result, nullptr);
    });
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        // Predefined roots are not in the handle table, so RemoveKeyHandle would report them as
        // not open. Closing one succeeds and releases nothing.
        if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT ||
            key == HKEY_USERS) {
            return ERROR_SUCCESS;
        }
        return RemoveKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        if ((data && !dataSize) || reserved) {
            return ERROR_INVALID_PARAMETER;
        }
        // Holds a copy that outlives the lambda, so the caller's buffers are filled after the read
        // is over.
        std::optional<ValueRecord> value;
        LSTATUS status = ReadKey(key, KEY_QUERY_VALUE, [&](Transaction& transaction, KeyId id) -> LSTATUS {
            value = transaction.FindValue(id, ValueName(valueName));
            return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The type is stored before the size check, so it is also reported with ERROR_MORE_DATA.
        // For a 10-byte value and a 4-byte buffer the caller gets the type, a size of 10 and
        // untouched data; with null data it gets the type, the size and ERROR_SUCCESS.
        SetIfGiven(type, value->type);
        status = CheckDataRoom(*value, data, dataSize);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        StoreData(*value, data, dataSize);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                              DWORD dataSize) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        // Null data is accepted only together with a size of 0.
        if (!data && dataSize) {
            return ERROR_NOACCESS;
        }
        return WriteKey(key, KEY_SET_VALUE, true, [&](Transaction& transaction, KeyId id) -> LSTATUS {
            transaction.SetValue(id, ValueName(valueName), type, data, dataSize);
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        return WriteKey(key, KEY_SET_VALUE, false, [&](Transaction& transaction, KeyId id) -> LSTATUS {
            // Removing a value that is not there is an error for the caller, not a silent success.
            return transaction.RemoveValue(id, ValueName(valueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        // Only null is refused. DeleteLeafKey takes an empty path to mean the open key itself,
        // which it removes if that is neither a root nor has subkeys.
        if (!subKey) {
            return ERROR_INVALID_PARAMETER;
        }
        return DeleteBelow(key, subKey, DeleteLeafKey);
    });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                             LPSTR className, LPDWORD classLength, LPFILETIME lastWriteTime) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        if (!name || !nameLength || reserved) {
            return ERROR_INVALID_PARAMETER;
        }
        std::optional<KeyRecord> subkey;
        LSTATUS status =
            ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Transaction& transaction, KeyId id) -> LSTATUS {
                // No position is kept between calls: index is looked up afresh each time, so a
                // subkey added or removed during a caller's loop can shift the ones after it. An
                // index past the end gives ERROR_NO_MORE_ITEMS, which ends such a loop.
                subkey = transaction.SubkeyAt(id, index);
                return subkey ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
            });
        if (status != ERROR_SUCCESS) {
            return status;
        }
        const bool wantClass = className && classLength;
        // Both buffers are checked before either is written, so ERROR_MORE_DATA leaves names and
        // lengths as they were. A 7-byte name needs a length of at least 8 and is then reported as
        // 7.
        if (!NameFits(subkey->name, *nameLength) ||
            (wantClass && !NameFits(subkey->className, *classLength))) {
            return ERROR_MORE_DATA;
        }
        StoreName(subkey->name, name, nameLength);
        if (wantClass) {
            StoreName(subkey->className, className, classLength);
        } else {
            // Without a class buffer the length alone is still reported when asked for.
            SetIfGiven(classLength, static_cast<DWORD>(subkey->className.size()));
        }
        SetIfGiven(lastWriteTime, subkey->modified);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        // The length here is this function's own copy, so the caller gets the terminated name but
        // not its length.
        return RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    });
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength,
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        if (!valueName || !valueNameLength || reserved || (data && !dataSize)) {
            return ERROR_INVALID_PARAMETER;
        }
        std::optional<ValueRecord> value;
        LSTATUS status = ReadKey(key, KEY_QUERY_VALUE, [&](Transaction& transaction, KeyId id) -> LSTATUS {
            value = transaction.ValueAt(id, index);
            return value ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
        });
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // Stored before the size checks, so the type is known even when a buffer turns out too
        // small.
        SetIfGiven(type, value->type);
        if (!NameFits(value->name, *valueNameLength)) {
            // As Windows does, the name is cut to the buffer and the data size still reported.
            StoreCutName(value->name, valueName, *valueNameLength);
            StoreData(*value, nullptr, dataSize);
            return ERROR_MORE_DATA;
        }
        // Checked before the name is stored: when only the data is too small, the caller gets the
        // type and the needed size, but neither the name nor its length changes.
        status = CheckDataRoom(*value, data, dataSize);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        StoreName(value->name, valueName, valueNameLength);
        StoreData(*value, data, dataSize);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved,
                                LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                LPDWORD securityDescriptor, LPFILETIME lastWriteTime) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        if (reserved || (className && !classLength)) {
            return ERROR_INVALID_PARAMETER;
        }
        KeyStatistics statistics{};
        std::string ownClass;
        // Counts and class come from the same read, so they describe one state of the key.
        LSTATUS status = ReadKey(key, KEY_QUERY_VALUE, [&](Transaction& transaction, KeyId id) -> LSTATUS {
            statistics = transaction.Statistics(id);
            if (std::optional<KeyRecord> record = transaction.Key(id)) {
                ownClass = record->className;
            }
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The counts are stored before the class is looked at, so a class buffer that is too small
        // does not cost the caller the rest.
        SetIfGiven(subKeys, statistics.subkeys);
        SetIfGiven(maxSubKeyLength, statistics.maxSubkeyName);
        SetIfGiven(maxClassLength, statistics.maxClassName);
        SetIfGiven(values, statistics.values);
        SetIfGiven(maxValueNameLength, statistics.maxValueName);
        SetIfGiven(maxValueLength, statistics.maxValueData);
        SetIfGiven(securityDescriptor, DWORD{0}); // the store keeps no security descriptors
        SetIfGiven(lastWriteTime, statistics.modified);
        if (!className) {
            SetIfGiven(classLength, static_cast<DWORD>(ownClass.size()));
            return ERROR_SUCCESS;
        }
        if (!NameFits(ownClass, *classLength)) {
            // As Windows does, the class is cut to the buffer and the length of what was kept reported.
            StoreCutName(ownClass, className, *classLength);
            // A 5-byte class in a 4-byte buffer keeps 3 bytes and reports 3. A length of 0 must
            // stay 0, as subtracting from the unsigned value would wrap to its maximum.
            if (*classLength) {
                *classLength -= 1;
            }
            return ERROR_MORE_DATA;
        }
        StoreName(ownClass, className, classLength);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegFlushKey(HKEY key) {
    return platform::GuardedStatus<LSTATUS>([&]() -> LSTATUS {
        OpenKey open;
        LSTATUS status = LookUpKey(key, open);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The read does nothing with the key and is run for its status alone: if it fails, that
        // status is returned and the store is not flushed.
        status = ReadKey(open, [](Transaction&, KeyId) -> LSTATUS { return ERROR_SUCCESS; });
        return status != ERROR_SUCCESS ? status : Store::Get(open.root).Flush();
    });
}

} // extern "C"

namespace platform {
namespace {

// The store behind a predefined root key; ERROR_INVALID_HANDLE for any other handle.
LSTATUS RootStore(HKEY root, Store*& store) {
    OpenKey open;
    // The order matters: open is filled only when the lookup succeeds. HKEY_LOCAL_MACHINE and
    // HKEY_CLASSES_ROOT both lead to the machine store, so a transaction begun on one is on the
    // other's store too.
    if (LookUpKey(root, open) != ERROR_SUCCESS || !open.predefined) {
        return ERROR_INVALID_HANDLE;
    }
    store = &Store::Get(open.root);
    return ERROR_SUCCESS;
}

} // namespace

// Covers one store only; changes under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER need a
// transaction on each.
LSTATUS BeginRegistryTransaction(HKEY root) {
    Store* store = nullptr;
    LSTATUS status = RootStore(root, store);
    return status != ERROR_SUCCESS ? status : store->Begin();
}

// The root must lead to the same store as the one given to BeginRegistryTransaction, since nothing
// here remembers which store was begun.
LSTATUS EndRegistryTransaction(HKEY root, bool commit) {
    Store* store = nullptr;
    LSTATUS status = RootStore(root, store);
    return status != ERROR_SUCCESS ? status : store->End(commit);
}

} // namespace platform
