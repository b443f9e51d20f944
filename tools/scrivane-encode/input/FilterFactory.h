// SPDX-License-Identifier: LGPL-2.1-or-later
// Filters by their class IDs: from the registry (or the platform's own classes) when they are there, else
// from their module, found by the module search (beside this tool first), as an application that ships its
// filters does.
#pragma once

#include <string>

#include "platform/dshow.h"

namespace scrivane_encode {

HRESULT CreateFilter(REFCLSID classId, const char* module, IBaseFilter** filter);

// A file name as filters take it: a Windows path in UTF-16 (on Linux the Z:\ form of the absolute POSIX
// path). Empty when it cannot be converted.
std::basic_string<WCHAR> PathForFilters(const std::string& path);

} // namespace scrivane_encode
