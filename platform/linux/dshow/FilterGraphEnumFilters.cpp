// SPDX-License-Identifier: LGPL-2.1-or-later
// IEnumFilters over the filters a graph held when the enumeration began.
#include "dshow/FilterGraphEnumFilters.h"

#include <new>

#include "dshow/VectorEnumerator.h"

namespace platform {
namespace {

// A graph holds no null filters, so every copy succeeds.
IBaseFilter* CopyFilter(const ComPtr<IBaseFilter>& filter) {
    return filter.CopyOut();
}

} // namespace

IEnumFilters* CreateFilterEnumerator(std::vector<ComPtr<IBaseFilter>> filters) {
    return new (std::nothrow) VectorEnumerator<IEnumFilters, IBaseFilter, ComPtr<IBaseFilter>>(
        IID_IEnumFilters, CopyFilter, std::move(filters));
}

} // namespace platform
