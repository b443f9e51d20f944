// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/StreamSubtype.h"

#include <string>

#include "platform/RegistryKey.h"
#include "tools/scrivane-encode/commandline/WideText.h"

namespace scrivane_encode {

namespace {

// The registry key's name of a GUID: "{xxxxxxxx-...}", ASCII.
std::string GuidName(const GUID& guid) {
    // A GUID in braces is 38 characters, and 39 with its terminator.
    WCHAR text[40];
    std::string name;
    if (StringFromGUID2(guid, text, 40) > 0) {
        for (const WCHAR* c = text; *c; ++c) {
            name.push_back(char(*c));
        }
    }
    return name;
}

} // namespace

GUID StreamSubtypeByCheckBytes(const check_bytes::ByteReader& read) {
    const platform::ReadKey types(HKEY_CLASSES_ROOT, "Media Type\\" + GuidName(MEDIATYPE_Stream));
    // The order of the subkeys decides between several that match: the first one wins.
    for (const std::string& name : types.Subkeys()) {
        GUID subtype;
        const platform::ReadKey type(types.Get(), name);
        // The name is parsed first, so a subkey whose name CLSIDFromString rejects is skipped
        // without testing its check bytes, and `subtype` is returned only once it has been filled
        // in.
        if (SUCCEEDED(CLSIDFromString(WideFromMultiByte(CP_ACP, name).c_str(), &subtype)) &&
            check_bytes::AnyMatches(type, read)) {
            return subtype;
        }
    }
    return GUID_NULL;
}

} // namespace scrivane_encode
