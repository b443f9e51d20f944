// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: the platform's own DirectShow filters (File Source (Async), WAVE parser), which live in
// modules beside the platform library (quartz.dll, as Windows keeps them in its quartz.dll). CoCreateInstance
// finds their module here when the registry names none, and the filter mapper lists them in the DirectShow
// filters category as if they were registered there (a registration of the same class ID in the registry
// wins).
#pragma once

#include <vector>

#include "dshow/FilterMapperData.h"
#include "dshow/FilterMapperMoniker.h"

namespace platform {

// The module that serves the class ("quartz.dll"), or null when the platform has no such filter.
const char* BuiltinFilterModule(REFCLSID classId);

struct BuiltinFilter {
    FilterData data;
    FilterValues values; // friendly name, class ID and merit, as a registration's values read
};

// Every built-in filter, with the data the mapper's search matches.
std::vector<BuiltinFilter> BuiltinFilters();

} // namespace platform
