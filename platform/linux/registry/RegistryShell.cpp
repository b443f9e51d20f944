// SPDX-License-Identifier: LGPL-2.1-or-later
// The shell's registry helpers: SHDeleteEmptyKeyA and SHDeleteKeyA, each one transaction of the store.
#include "core/Win32Guard.h"
#include "registry/RegistryTransactions.h"
#include "platform/linux/sdk/registry.h"

using namespace platform::registry;

namespace {

void RemoveTree(Transaction& transaction, KeyId key) {
    for (KeyId subkey : transaction.Subkeys(key)) {
        RemoveTree(transaction, subkey);
    }
    transaction.RemoveKey(key);
}

LSTATUS DeleteEmptyKey(Transaction& transaction, const OpenKey& open, const std::vector<std::string>& path,
                       bool change) {
    KeyId target;
    LSTATUS status = FindKey(transaction, open, path, target);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (transaction.HasSubkeys(target) || transaction.HasValues(target)) {
        return ERROR_KEY_HAS_CHILDREN;
    }
    if ((open.predefined && path.empty()) || target == kRootKey) {
        return ERROR_ACCESS_DENIED;
    }
    if (change) {
        transaction.RemoveKey(target);
    }
    return ERROR_SUCCESS;
}

// With a subkey, that subkey's whole tree goes; without one, everything below the key and its values go and
// the key itself stays.
LSTATUS DeleteTree(Transaction& transaction, const OpenKey& open, const std::vector<std::string>& path,
                   bool change) {
    KeyId target;
    LSTATUS status = FindKey(transaction, open, path, target);
    if (status != ERROR_SUCCESS || !change) {
        return status;
    }
    if (!path.empty()) {
        RemoveTree(transaction, target);
        return ERROR_SUCCESS;
    }
    for (KeyId subkey : transaction.Subkeys(target)) {
        RemoveTree(transaction, subkey);
    }
    transaction.RemoveValues(target);
    transaction.Touch(target);
    return ERROR_SUCCESS;
}

} // namespace

extern "C" {

DWORD WINAPI SHDeleteEmptyKeyA(HKEY key, LPCSTR subKey) {
    return platform::GuardedStatus<DWORD>(
        [&]() -> DWORD { return DeleteBelow(key, subKey, DeleteEmptyKey); });
}

DWORD WINAPI SHDeleteKeyA(HKEY key, LPCSTR subKey) {
    return platform::GuardedStatus<DWORD>([&]() -> DWORD { return DeleteBelow(key, subKey, DeleteTree); });
}

} // extern "C"
