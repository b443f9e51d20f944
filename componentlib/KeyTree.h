// SPDX-License-Identifier: LGPL-2.1-or-later
// Deleting and copying whole registry key trees. Both return a Win32 error code.
#pragma once

#include "platform/win32.h"

namespace componentlib {

// Deletes the key with every subkey below it. A null or empty path gives ERROR_BADKEY, so that a root key
// itself is never deleted.
LONG DeleteKeyTree(HKEY root, const char* keyPath);

// Deletes the key only when it has neither subkeys nor values. The shell's SHDeleteEmptyKeyA is not used:
// Wine's removes a key that still holds values.
LONG DeleteEmptyKey(HKEY root, const char* keyPath);

// Copies the source key's subkeys and values into the destination key, created as needed. The copy merges:
// same-named values are overwritten, everything else in the destination stays. A missing source leaves the
// destination key created.
LONG CopyKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourcePath, const char* destinationPath);

} // namespace componentlib
