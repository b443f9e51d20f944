// SPDX-License-Identifier: LGPL-2.1-or-later
// Transactions of the registry store on open keys: reads, writes and deletions.
#include "registry/RegistryTransactions.h"

namespace platform::registry {
namespace {

// Resolving the key and doing the work share one transaction, so no other process can delete the
// key in between. A failure status from either step makes the store roll back whatever both wrote.
LSTATUS RunOnKey(Transaction& transaction, const OpenKey& key, bool create, const KeyWork& work) {
    KeyId id = 0;
    LSTATUS status = ResolveKey(transaction, key, create, id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return work(transaction, id);
}

} // namespace

LSTATUS ReadKey(const OpenKey& key, const KeyWork& work) {
    return Store::Get(key.root).Read(
        [&](Transaction& transaction) -> LSTATUS { return RunOnKey(transaction, key, false, work); });
}

LSTATUS WriteKey(const OpenKey& key, bool create, const KeyWork& work) {
    return Store::Get(key.root).Write(
        [&](Transaction& transaction) -> LSTATUS { return RunOnKey(transaction, key, create, work); });
}

LSTATUS ReadKey(HKEY handle, REGSAM needed, const KeyWork& work) {
    OpenKey key;
    // A failed lookup returns here, before this call begins a transaction, and work is never run.
    LSTATUS status = LookUpKey(handle, needed, key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return ReadKey(key, work);
}

LSTATUS WriteKey(HKEY handle, REGSAM needed, bool create, const KeyWork& work) {
    OpenKey key;
    LSTATUS status = LookUpKey(handle, needed, key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return WriteKey(key, create, work);
}

LSTATUS DeleteBelow(HKEY handle, LPCSTR subKey, Deletion deletion) {
    OpenKey open;
    std::vector<std::string> path;
    LSTATUS status = LookUpKeyPath(handle, subKey, open, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    Store& store = Store::Get(open.root);
    // Write would answer ERROR_ACCESS_DENIED without calling deletion at all. Running it in a read
    // transaction, with false as its last argument, lets its own error come first.
    if (store.WritesRefused()) {
        status = store.Read(
            [&](Transaction& transaction) -> LSTATUS { return deletion(transaction, open, path, false); });
        // Even a deletion that reports success ends as ERROR_ACCESS_DENIED, since nothing may be
        // removed here.
        return status != ERROR_SUCCESS ? status : ERROR_ACCESS_DENIED;
    }
    // Write checks for refusal again, so ERROR_ACCESS_DENIED is still possible.
    return store.Write(
        [&](Transaction& transaction) -> LSTATUS { return deletion(transaction, open, path, true); });
}

} // namespace platform::registry
