// SPDX-License-Identifier: LGPL-2.1-or-later
// Root names and the splitting of key paths.
#include "tools/scrivane-reg/RegKeyPath.h"

#include <strings.h>

namespace {

// Splits path text into a root handle and a subkey path, and extends such paths by one name.
// ParseKeyPath stores the root's full name even when the short one was given, so HKCU\A is written
// back as HKEY_CURRENT_USER\A.
struct RootName {
    const char* full;
    const char* shortName;
    HKEY root;
};

const RootName kRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
};

} // namespace

KeyPath KeyPath::Child(const std::string& name) const {
    // Directly below a root no backslash is added, since a subkey path does not begin with one.
    return KeyPath{root, rootName, subkey.empty() ? name : subkey + "\\" + name};
}

bool ParseKeyPath(const std::string& text, KeyPath& path) {
    const size_t slash = text.find('\\');
    const std::string first = text.substr(0, slash);
    for (const RootName& root : kRoots) {
        if (strcasecmp(first.c_str(), root.full) == 0 || strcasecmp(first.c_str(), root.shortName) == 0) {
            std::string subkey = slash == std::string::npos ? std::string() : text.substr(slash + 1);
            while (!subkey.empty() && subkey.back() == '\\') {
                subkey.pop_back();
            }
            path = KeyPath{root.root, root.full, subkey};
            return true;
        }
    }
    return false;
}
