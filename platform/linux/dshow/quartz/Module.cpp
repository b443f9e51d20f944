// SPDX-License-Identifier: LGPL-2.1-or-later
// quartz.dll's COM entry points: the factory table of the platform's own DirectShow filters. CoCreateInstance
// loads the module by name when a class of the table is asked for (dshow/BuiltinFilters.cpp); it registers
// nothing, since the mapper knows the filters from the same table.
#include "baseclasses/Module.h"
#include "platform/linux/dshow/quartz/AsyncReader.h"
#include "platform/linux/dshow/quartz/WaveParser.h"

#define QUARTZ_ENTRY_POINT(type) extern "C" DECLSPEC_EXPORT type STDAPICALLTYPE

namespace {

const CFactoryTemplate kTemplates[] = {
    {u"File Source (Async)", &CLSID_AsyncReader, quartz::AsyncReaderFilter::CreateInstance, nullptr, nullptr},
    {u"Wave Parser", &CLSID_WAVEParser, quartz::WaveParserFilter::CreateInstance, nullptr, nullptr},
};
constexpr int kTemplateCount = sizeof kTemplates / sizeof kTemplates[0];

} // namespace

QUARTZ_ENTRY_POINT(BOOL) DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    return ModuleEntryPoint(kTemplates, kTemplateCount, instance, reason);
}

QUARTZ_ENTRY_POINT(HRESULT) DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object) {
    return ModuleGetClassObject(kTemplates, kTemplateCount, classId, riid, object);
}

QUARTZ_ENTRY_POINT(HRESULT) DllCanUnloadNow() {
    return ModuleCanUnloadNow();
}
