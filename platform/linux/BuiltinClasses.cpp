// The platform's own COM classes, which CoCreateInstance finds before the registry.
#include "platform/linux/BuiltinClasses.h"

#include "platform/linux/FilterGraph.h"
#include "platform/linux/FilterMapper.h"
#include "platform/linux/MultiLanguage.h"
#include "platform/linux/dshow.h"
#include "platform/linux/mlang.h"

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
