// SPDX-License-Identifier: LGPL-2.1-or-later
// lavsource.ax: the module of the platform's audio file source. Its one class is created by its class ID;
// nothing of it goes into the registry, so it has no registration entry points.
#include "baseclasses/Module.h"
#include "platform/linux/lavsource/LibavAudioSource.h"

#define LAVSOURCE_ENTRY_POINT(type) extern "C" DECLSPEC_EXPORT type STDAPICALLTYPE

namespace {

const CFactoryTemplate kTemplates[] = {{
    WIDE("Audio File Source (libavformat)"),
    &CLSID_LibavAudioSource,
    lavsource::LibavAudioSource::CreateInstance,
    nullptr,
    nullptr,
}};
constexpr int kTemplateCount = sizeof kTemplates / sizeof kTemplates[0];

} // namespace

LAVSOURCE_ENTRY_POINT(BOOL) DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    return ModuleEntryPoint(kTemplates, kTemplateCount, instance, reason);
}

LAVSOURCE_ENTRY_POINT(HRESULT) DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object) {
    return ModuleGetClassObject(kTemplates, kTemplateCount, classId, riid, object);
}

LAVSOURCE_ENTRY_POINT(HRESULT) DllCanUnloadNow() {
    return ModuleCanUnloadNow();
}
