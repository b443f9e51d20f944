// SPDX-License-Identifier: LGPL-2.1-or-later
// Open key handles and the lookups below them.
#include "registry/RegistryKeys.h"

#include <mutex>
#include <unordered_map>

#include "registry/RegistryNames.h"

namespace platform::registry {
namespace {

// Turns HKEYs into store keys and keeps the process-wide table of open handles. Predefined roots
// are worked out on each lookup, while other handles come from the table with the rights they were
// opened with. An OpenKey holds only an id, so the key may be gone by the time it is used;
// ResolveKey checks that inside each transaction, and FindKey walks a path on from there.
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

// Key handles are multiples of four like other handles, in a range of their own so that a registry handle
// passed to CloseHandle (or a kernel handle to RegCloseKey) is refused.
struct KeyTable {
    std::mutex lock;
    std::unordered_map<UINT_PTR, OpenKey> keys;
    // Counts the open handles of each root so that RemoveKeyHandle can notice the last one; every
    // insert and erase must keep it in step.
    size_t openPerRoot[2] = {0, 0}; // by Root
    // Goes up by 4 per handle and does not step back on a close, so a closed handle's number is
    // not handed to the next key.
    UINT_PTR next = 0x40000000;
};

KeyTable& Table() {
    static KeyTable* table = new KeyTable; // never destroyed: keys may be closed during exit
    return *table;
}

bool PredefinedKey(HKEY handle, Root& root, KeyId& key) {
    if (handle == HKEY_LOCAL_MACHINE) {
        root = Root::Machine;
        key = kRootKey;
    } else if (handle == HKEY_CURRENT_USER) {
        root = Root::User;
        key = kRootKey;
    } else if (handle == HKEY_CLASSES_ROOT) {
        root = Root::Machine;
        // Shares the machine store with HKEY_LOCAL_MACHINE, but its id is a placeholder that only
        // ResolveKey can turn into a real key.
        key = kClassesRootKey;
    } else {
        return false;
    }
    return true;
}

} // namespace

LSTATUS LookUpKey(HKEY handle, OpenKey& key) {
    Root root;
    KeyId id;
    if (PredefinedKey(handle, root, id)) {
        // Rights of a root follow the store's present state at each lookup, unlike those of a
        // table handle, which stay as granted.
        key = OpenKey{root, id, GrantedAccess(kMaximumAllowed, Store::Get(root).WritesRefused()), true};
        return ERROR_SUCCESS;
    }
    KeyTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.keys.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == table.keys.end()) {
        return ERROR_INVALID_HANDLE;
    }
    key = found->second;
    return ERROR_SUCCESS;
}

LSTATUS LookUpKey(HKEY handle, REGSAM needed, OpenKey& key) {
    LSTATUS status = LookUpKey(handle, key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // One common bit is enough to pass, so needed should be a single right.
    return key.access & needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS LookUpKeyPath(HKEY handle, LPCSTR subKey, OpenKey& key, std::vector<std::string>& path) {
    LSTATUS status = LookUpKey(handle, key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return SplitKeyPath(subKey, path);
}

HKEY AddKeyHandle(const OpenKey& key) {
    KeyTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    const UINT_PTR value = table.next;
    table.next += 4;
    // Stored as not predefined whatever the caller passed, since a table handle is never a root
    // handle itself.
    table.keys.emplace(value, OpenKey{key.root, key.key, key.access, false});
    ++table.openPerRoot[static_cast<size_t>(key.root)];
    return reinterpret_cast<HKEY>(value);
}

bool RemoveKeyHandle(HKEY handle) {
    KeyTable& table = Table();
    Root root;
    bool lastOfRoot;
    {
        // The lock covers only the table and the count. It is released before the flush, so other
        // threads can use their handles while the store is written.
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.keys.find(reinterpret_cast<UINT_PTR>(handle));
        if (found == table.keys.end()) {
            return false;
        }
        root = found->second.root;
        table.keys.erase(found);
        lastOfRoot = --table.openPerRoot[static_cast<size_t>(root)] == 0;
    }
    // A process done with a store leaves nothing of its work only in the write-ahead log.
    if (lastOfRoot) {
        Store::Get(root).Flush();
    }
    return true;
}

REGSAM GrantedAccess(REGSAM desired, bool writesRefused) {
    // The generic bits are stripped first and added back as key rights: GENERIC_READ with
    // KEY_SET_VALUE gives KEY_READ with KEY_SET_VALUE.
    REGSAM granted = desired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll |
                                 kMaximumAllowed | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (desired & kGenericRead) {
        granted |= KEY_READ;
    }
    if (desired & kGenericWrite) {
        granted |= KEY_WRITE;
    }
    if (desired & kGenericExecute) {
        granted |= KEY_EXECUTE;
    }
    if (desired & kGenericAll) {
        granted |= KEY_ALL_ACCESS;
    }
    if (desired & kMaximumAllowed) {
        // Only this request adapts to a store that refuses writes. Write rights asked for by name
        // or through a generic bit stay in the result, so that OpenHandle can see and refuse them.
        granted |= writesRefused ? KEY_READ : KEY_ALL_ACCESS;
    }
    return granted;
}

LSTATUS ResolveKey(Transaction& transaction, const OpenKey& key, bool create, KeyId& id) {
    if (key.key != kClassesRootKey) {
        if (!transaction.KeyExists(key.key)) {
            return ERROR_KEY_DELETED;
        }
        id = key.key;
        return ERROR_SUCCESS;
    }
    // The transaction must be one of the machine store. If either key is missing and create is
    // false, the result is ERROR_FILE_NOT_FOUND, not ERROR_KEY_DELETED.
    KeyId at = kRootKey;
    for (const char* name : {"Software", "Classes"}) {
        std::optional<KeyId> next = transaction.FindSubkey(at, name);
        if (!next && !create) {
            return ERROR_FILE_NOT_FOUND;
        }
        at = next ? *next : transaction.AddSubkey(at, name, "");
    }
    id = at;
    return ERROR_SUCCESS;
}

LSTATUS FindKey(Transaction& transaction, const OpenKey& from, const std::vector<std::string>& path,
                KeyId& found) {
    KeyId at;
    // Looking up never creates anything, hence false. An empty path yields the open key itself,
    // and found is written only on success.
    LSTATUS status = ResolveKey(transaction, from, false, at);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    for (const std::string& name : path) {
        std::optional<KeyId> next = transaction.FindSubkey(at, name);
        if (!next) {
            return ERROR_FILE_NOT_FOUND;
        }
        at = *next;
    }
    found = at;
    return ERROR_SUCCESS;
}

} // namespace platform::registry
