// SPDX-License-Identifier: LGPL-2.1-or-later
// Registry key paths as the tool writes and reads them: a root's full name, then the subkey path.
#pragma once

#include <string>

#include "platform/win32.h"

struct KeyPath {
    HKEY root;
    std::string rootName; // HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT
    std::string subkey;   // empty for the root itself

    std::string Text() const { return subkey.empty() ? rootName : rootName + "\\" + subkey; }
    KeyPath Child(const std::string& name) const;
};

// Parses "ROOT\sub\key"; the root by its full name or its short form (HKLM, HKCU, HKCR), in any case.
// False for an unknown root.
bool ParseKeyPath(const std::string& text, KeyPath& path);
