// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the filter graph: IEnumFilters over a snapshot of the graph's filters.
#pragma once

#include <vector>

#include "platform/ComPtr.h"
#include "platform/linux/sdk/dshow.h"

namespace platform {

// With one reference for the caller, or null when memory runs out.
IEnumFilters* CreateFilterEnumerator(std::vector<ComPtr<IBaseFilter>> filters);

} // namespace platform
