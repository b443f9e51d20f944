// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the filter mapper: what EnumMatchingFilters hands out. A FilterMoniker stands for
// one registered filter; its property bag answers the filter's registry values (FriendlyName and CLSID as
// strings, DWORD values as VT_I4) as they were when the enumeration ran, and BindToObject creates the
// filter by its class ID. The enumerators hold snapshots too.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/linux/sdk/dshow.h"

namespace platform {

// The values of one filter, by name (compared without regard to case, as registry names are).
struct FilterValues {
    std::basic_string<WCHAR> displayName; // "@device:sw:{category}\{instance}"
    CLSID classId = GUID_NULL;
    std::map<std::string, std::basic_string<WCHAR>> strings; // by lower-case ANSI name
    std::map<std::string, DWORD> dwords;
};

// A moniker with one reference for the caller, or null when memory runs out for the object. Copying the
// values may throw std::bad_alloc: callers run it inside GuardedCall.
IMoniker* CreateFilterMoniker(const FilterValues& values);

// Enumerators over snapshots, with one reference for the caller, or null when memory runs out.
IEnumMoniker* CreateMonikerEnumerator(std::vector<FilterValues> filters);
IEnumRegFilters* CreateRegFilterEnumerator(std::vector<FilterValues> filters);

} // namespace platform
