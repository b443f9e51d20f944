// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the registry: a Reg* call's work on an open key, run in one transaction of its
// root's store.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "registry/RegistryKeys.h"

namespace platform::registry {

// Work on an open key, given the key's id in the store. The transaction commits when the work returns
// ERROR_SUCCESS and rolls back otherwise.
using KeyWork = std::function<LSTATUS(Transaction& transaction, KeyId id)>;

// Runs work in a read transaction once the key resolves (ResolveKey's failure otherwise, such as
// ERROR_KEY_DELETED for a key that is gone).
LSTATUS ReadKey(const OpenKey& key, const KeyWork& work);

// The same in a write transaction; with create, HKEY_CLASSES_ROOT's key is made when missing.
LSTATUS WriteKey(const OpenKey& key, bool create, const KeyWork& work);

// The same on the key behind a handle, first refused as LookUpKey refuses a handle without the right needed.
LSTATUS ReadKey(HKEY handle, REGSAM needed, const KeyWork& work);
LSTATUS WriteKey(HKEY handle, REGSAM needed, bool create, const KeyWork& work);

// A deletion at path below an open key. With change false it removes nothing and only answers what it would.
using Deletion = LSTATUS (*)(Transaction& transaction, const OpenKey& from,
                             const std::vector<std::string>& path, bool change);

// Runs a deletion at subKey below a handle in one transaction. A store that refuses writes still answers a
// missing key as such: the deletion is tried without changing anything, and a success becomes
// ERROR_ACCESS_DENIED.
LSTATUS DeleteBelow(HKEY handle, LPCSTR subKey, Deletion deletion);

} // namespace platform::registry
