// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the registry: what an HKEY names, the table of open key handles, and finding keys
// below a handle inside a store transaction.
#pragma once

#include <string>
#include <vector>

#include "registry/RegistryStore.h"
#include "platform/linux/sdk/registry.h"

namespace platform::registry {

// Stands for HKEY_CLASSES_ROOT's key (the machine's Software\Classes), looked up in each transaction.
constexpr KeyId kClassesRootKey = -1;

// Rights that change a key; a root whose writes are refused grants none of them.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE |
                                0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;

struct OpenKey {
    Root root;
    KeyId key;
    REGSAM access; // the rights granted when the handle was opened
    bool predefined;
};

// The key behind a handle: a predefined root (with every right, or only reading when its store refuses
// writes) or a handle from the table. ERROR_INVALID_HANDLE for anything else.
LSTATUS LookUpKey(HKEY handle, OpenKey& key);
// The same, refused with ERROR_ACCESS_DENIED unless the handle was opened with the right needed.
LSTATUS LookUpKey(HKEY handle, REGSAM needed, OpenKey& key);
// The key behind a handle and a subkey path below it, split as SplitKeyPath splits it.
LSTATUS LookUpKeyPath(HKEY handle, LPCSTR subKey, OpenKey& key, std::vector<std::string>& path);

HKEY AddKeyHandle(const OpenKey& key);
// False when the handle was not open. Closing the process's last handle on a store flushes the store.
bool RemoveKeyHandle(HKEY handle);

// The rights a handle gets for the access a caller asked for: generic rights and MAXIMUM_ALLOWED mapped to
// key rights, the WOW64 view flags dropped.
REGSAM GrantedAccess(REGSAM desired, bool writesRefused);

// The store key of an open key: ERROR_KEY_DELETED when it is gone. HKEY_CLASSES_ROOT's key is looked up, and
// made when create is true.
LSTATUS ResolveKey(Transaction& transaction, const OpenKey& key, bool create, KeyId& id);

// The key at path below an open key; ERROR_FILE_NOT_FOUND when a component is missing.
LSTATUS FindKey(Transaction& transaction, const OpenKey& from, const std::vector<std::string>& path,
                KeyId& found);

} // namespace platform::registry
