// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's own COM classes, which CoCreateInstance finds before the registry.
#include "com/BuiltinClasses.h"

#include "dshow/FilterGraph.h"
#include "dshow/FilterMapper.h"
#include "mlang/MultiLanguage.h"
#include "platform/linux/sdk/dshow.h"
#include "platform/linux/sdk/mlang.h"

namespace platform {
namespace {

const BuiltinClass kBuiltinClasses[] = {
    {&CLSID_CMultiLanguage, CreateMultiLanguage},
    {&CLSID_FilterGraph, CreateFilterGraph},
    {&CLSID_FilterMapper, CreateFilterMapper},
    {&CLSID_FilterMapper2, CreateFilterMapper},
    {&CLSID_SystemClock, CreateSystemClock},
    {nullptr, nullptr},
};

} // namespace

const BuiltinClass* FindBuiltinClass(REFCLSID classId) {
    for (const BuiltinClass* entry = kBuiltinClasses; entry->classId; ++entry) {
        if (IsEqualCLSID(*entry->classId, classId)) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace platform
